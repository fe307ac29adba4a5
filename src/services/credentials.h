#pragma once

#include "models/wp_user.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>

// The user name and application password that authenticated requests carry.
// Never logged or shown; stored only in the protected credential store.
class Credentials
{
public:
    QString username;
    QString appPassword;

    // "Basic " + Base64 of the UTF-8 of "username:appPassword".
    QByteArray header() const;
    Json toJson() const;
    // Both entries must be texts; anything else is a FormatException.
    static Credentials fromJson(const Json &json);

    friend bool operator==(const Credentials &, const Credentials &) = default;
};

// What sign-in and registration return.
struct AuthResult
{
    WpUser user;
    Credentials credentials;
};
