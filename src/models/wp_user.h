/*
 * A value record of one site user, which QML reads through the gadget's constant properties and
 * C++ through the plain members.
 */
#pragma once

#include "utils/json.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

// A site user; in practice the signed-in one.
class WpUser
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString username MEMBER username CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText CONSTANT)
    Q_PROPERTY(QStringList roles MEMBER roles CONSTANT)
    Q_PROPERTY(bool canPublish READ canPublish CONSTANT)
    Q_PROPERTY(QString roleLabel READ roleLabel CONSTANT)

public:
    qint64 id = 0;
    QString name;
    QString username;
    std::optional<QString> avatarUrl;
    QStringList roles;

    bool canPublish() const;
    QString roleLabel() const;
    // An absent picture reads as an empty text in QML, while C++ can still tell it from an empty
    // address through the optional.
    QString avatarUrlText() const { return avatarUrl.value_or(QString()); }

    static WpUser fromJson(const Json &json);

    friend bool operator==(const WpUser &, const WpUser &) = default;
};

Q_DECLARE_METATYPE(WpUser)
