/*
 * Decides whether an address may be fetched, and offers that decision to QML through a singleton
 * that also turns an accepted address into one for the picture provider.
 */
#include "utils/picture_address.h"

#include "utils/log.h"
#include "utils/picture_provider.h"

#include <QUrl>

namespace PictureAddress {

bool isAllowed(const QString &address)
{
    // Strict parsing: what is fetched is exactly the address checked.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool allowed = url.isValid() && !url.isRelative() && !url.host().isEmpty()
                         && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    // An empty address just means no picture, so it is refused without a log line.
    if (!allowed && !address.isEmpty())
        qCDebug(lcPictures) << "refused picture address:" << address.left(200);
    return allowed;
}

QString firstAllowed(std::initializer_list<std::optional<QString>> candidates)
{
    for (const std::optional<QString> &candidate : candidates)
        if (candidate && isAllowed(*candidate))
            return *candidate;
    return {};
}

} // namespace PictureAddress

Pictures::Pictures(QObject *parent)
    : QObject(parent)
{
}

Pictures *Pictures::create(QQmlEngine *engine, QJSEngine *)
{
    // Installed before the singleton is handed out, because the addresses from source() resolve
    // only through this provider.
    PictureProvider::installOn(engine);
    return new Pictures(nullptr);
}

QString Pictures::source(const QString &address, qreal radius, bool topCornersOnly, bool shaded) const
{
    // key() applies isAllowed() itself, so a refused address comes back empty here without a
    // check.
    return PictureProvider::key(address, radius,
                                topCornersOnly ? PictureProvider::Corners::Top : PictureProvider::Corners::All,
                                shaded ? PictureProvider::Shade::Bottom : PictureProvider::Shade::None);
}
