#include "utils/url_launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

UrlLauncher::UrlLauncher(QObject *parent)
    : QObject(parent)
    , m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

UrlLauncher *UrlLauncher::instance()
{
    static QPointer<UrlLauncher> launcher;
    if (!launcher)
        launcher = new UrlLauncher(QCoreApplication::instance());
    return launcher;
}

UrlLauncher *UrlLauncher::create(QQmlEngine *, QJSEngine *)
{
    UrlLauncher *launcher = instance();
    QJSEngine::setObjectOwnership(launcher, QJSEngine::CppOwnership);
    return launcher;
}

QUrl UrlLauncher::mailAddress(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return {};
    // One or more plain addresses, with nothing a mail client would read as
    // another header, a second part or hidden text: no spaces, control or
    // format characters, nor the delimiters of addresses, headers and URLs.
    static const QRegularExpression address([] {
        const QString excluded = uR"(\s\p{Cc}\p{Cf}@<>()\[\]\\,;:"?&=#/)"_s;
        const QString local = u"[^"_s + excluded + u"]+"_s;
        const QString label = u"[^"_s + excluded + u".]+"_s;
        return QRegularExpression(u'^' + local + u'@' + label + u"(\\."_s + label + u")*$"_s);
    }());
    QByteArrayList recipients;
    for (const QString &recipient : url.path(QUrl::FullyDecoded).split(u',')) {
        if (!address.match(recipient).hasMatch())
            return {};
        recipients << QUrl::toPercentEncoding(recipient, "@+");
    }
    // Of the query only the subject and the text: "attach", "cc", "bcc",
    // "to" and the rest are left behind. The first of each counts.
    const QUrlQuery query(url);
    QByteArray fields;
    for (const QString &field : {u"subject"_s, u"body"_s}) {
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key.compare(field, Qt::CaseInsensitive) != 0)
                continue;
            fields += (fields.isEmpty() ? "?" : "&") + field.toLatin1() + '=' + QUrl::toPercentEncoding(value);
            break;
        }
    }
    return QUrl::fromEncoded("mailto:" + recipients.join(',') + fields, QUrl::StrictMode);
}

bool UrlLauncher::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return mailAddress(url).isValid();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool UrlLauncher::open(const QString &address)
{
    return open(QUrl(address.trimmed(), QUrl::StrictMode));
}

bool UrlLauncher::open(const QUrl &url)
{
    if (!isAllowed(url))
        return false;
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return m_opener(mailAddress(url));
    return m_opener(url);
}
