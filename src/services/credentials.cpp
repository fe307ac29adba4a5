/*
 * Converts a user name and application password into a Basic authorization value, and to and from
 * two JSON text entries; reading back throws at the first entry that is missing or not a text.
 */
#include "services/credentials.h"

QByteArray Credentials::header() const
{
    // "a" and "b" join as "a:b", which gives "Basic YTpi".
    return QByteArrayLiteral("Basic ") + (username + QLatin1Char(':') + appPassword).toUtf8().toBase64();
}

Json Credentials::toJson() const
{
    Json json = Json::object();
    json["username"] = username.toStdString();
    json["appPassword"] = appPassword.toStdString();
    return json;
}

Credentials Credentials::fromJson(const Json &json)
{
    const auto read = [&json](const char *key) {
        if (!json.is_object() || !json.contains(key) || !json.at(key).is_string())
            throw FormatException(QStringLiteral("credentials: '%1' must be a text").arg(QLatin1String(key)));
        return QString::fromStdString(json.at(key).get<std::string>());
    };
    Credentials credentials;
    credentials.username = read("username");
    credentials.appPassword = read("appPassword");
    return credentials;
}
