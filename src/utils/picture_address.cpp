#include "utils/picture_address.h"

#include <QUrl>

namespace PictureAddress {

bool isAllowed(const QString &address)
{
    // Strict parsing: what is fetched is exactly the address checked.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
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
