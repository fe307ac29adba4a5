/*
 * Decides which site address the app accepts and holds it for the run. initFromEnvironment()
 * passes the setting through validateOrigin() and stores the result in g_baseUrl, which baseUrl()
 * hands out. originKey() separately reduces an address to one canonical text, so different
 * spellings of an origin compare equal.
 */
#include "services/site_config.h"

#include <QHostAddress>

namespace {
QUrl g_baseUrl;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}
} // namespace

namespace SiteConfig {

QUrl validateOrigin(const QString &text, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QUrl();
    };
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("عنوان الموقع ليس عنوانًا صالحًا."));
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return fail(QStringLiteral("يجب أن يقتصر عنوان الموقع على البروتوكول والمضيف والمنفذ، بلا مسار ولا استعلام."));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return url;
        return fail(
            QStringLiteral("لا يُقبل عنوان http إلا على هذا الجهاز نفسه؛ استخدم https "
                           "حتى لا تُرسل بيانات الدخول دون تشفير."));
    }
    return fail(QStringLiteral("يجب أن يبدأ عنوان الموقع بـ https."));
}

QString setting()
{
    const QByteArray fromEnv = qgetenv("KIVORA_SITE_URL");
    // A variable set to nothing counts as absent; one that is refused does not fall back to the
    // default.
    return fromEnv.isEmpty() ? QStringLiteral(KIVORA_DEFAULT_SITE_URL) : QString::fromUtf8(fromEnv);
}

bool initFromEnvironment(QString *why)
{
    const QUrl origin = validateOrigin(setting(), why);
    // Returns before the assignment, so a refused setting leaves g_baseUrl as it was.
    if (origin.isEmpty())
        return false;
    g_baseUrl = origin;
    return true;
}

QUrl baseUrl()
{
    return g_baseUrl;
}

void setBaseUrl(const QUrl &origin)
{
    g_baseUrl = origin;
}

QString originKey(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const int ownPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host().toLower());
    if (url.port() != -1 && url.port() != ownPort)
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

QString defaultOriginKey()
{
    // A refused default arrives as an empty QUrl, which originKey() turns into an empty text.
    return originKey(validateOrigin(QStringLiteral(KIVORA_DEFAULT_SITE_URL)));
}

} // namespace SiteConfig
