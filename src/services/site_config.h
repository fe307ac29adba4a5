#pragma once

#include <QString>
#include <QUrl>

// The one setting of the app: the news site's origin. Built in at compile
// time (KIVORA_DEFAULT_SITE_URL) and overridable at run time with the
// environment variable KIVORA_SITE_URL.
namespace SiteConfig {

// Checks that `url` is an origin the app may talk to: https anywhere, plain
// http only on a loopback host (credentials never travel in the clear over a
// network). On success returns the origin without a trailing slash; on
// failure returns an empty QUrl and, when `why` is given, the reason as an
// Arabic sentence for the reader (the address itself is not part of it).
QUrl validateOrigin(const QString &url, QString *why = nullptr);

// The setting as given: KIVORA_SITE_URL, else the build-time default.
QString setting();

// Validates setting() and makes it the site's base URL for the run. Returns
// false (with `why`) when the setting is refused; the base URL is then left
// unset.
bool initFromEnvironment(QString *why = nullptr);

// The site's base URL (scheme, host and port; no path, no trailing slash).
QUrl baseUrl();
void setBaseUrl(const QUrl &origin);

// The origin of `url` as one text: scheme and host in lower case, the port
// only when it is not the scheme's own ("https://news.example.com",
// "http://127.0.0.1:8642"). Empty for an address without a host. What is
// stored for a site is filed under it.
QString originKey(const QUrl &url);
// The origin of the site built in (KIVORA_DEFAULT_SITE_URL), whatever the
// run's setting; empty when that is not an acceptable origin.
QString defaultOriginKey();

} // namespace SiteConfig
