/*
 * Reads the demo site's address and accounts from environment variables; unset ones give empty
 * values.
 */
#include "site_env.h"

#include <QByteArray>

namespace SiteEnv {

QUrl siteUrl()
{
    const QByteArray url = qgetenv("KIVORA_SITE_URL");
    return url.isEmpty() ? QUrl() : QUrl(QString::fromUtf8(url));
}

QString user(const char *role)
{
    // The role "ADMIN" reads KIVORA_DEMO_ADMIN_USER.
    return QString::fromUtf8(qgetenv(QByteArray("KIVORA_DEMO_") + role + "_USER"));
}

QString password(const char *role)
{
    return QString::fromUtf8(qgetenv(QByteArray("KIVORA_DEMO_") + role + "_PASSWORD"));
}

} // namespace SiteEnv
