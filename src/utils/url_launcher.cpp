/*
 * Checks an address against a short list of schemes before passing it to a replaceable opener, by
 * default QDesktopServices. Text is trimmed, parsed strictly and handed to the QUrl overload, so
 * both forms meet the same check. One shared instance, a child of the application object, serves
 * C++ and QML.
 */
#include "utils/url_launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>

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

bool UrlLauncher::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host; its path, the recipient, is what must be present.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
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
    return m_opener(url);
}
