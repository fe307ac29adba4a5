#include "utils/network_cache.h"

#include "utils/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace {

// Qt does not reuse an entry that came without an expiry, which is how many
// servers send pictures: such entries are kept as fresh for 30 days.
class PictureDiskCache : public QNetworkDiskCache
{
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData kept(metaData);
        if (!kept.expirationDate().isValid())
            kept.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        return QNetworkDiskCache::prepare(kept);
    }
};

} // namespace

CachingNetworkAccessManager::CachingNetworkAccessManager(const QString &cacheDir, PictureTimeouts timeouts,
                                                         QObject *parent)
    : QNetworkAccessManager(parent)
    , m_timeouts(timeouts)
{
    auto *cache = new PictureDiskCache(this);
    // The reader's alone: the folder before the cache makes its layout in
    // it, then the folders it made (the files it writes are 0600 already).
    PrivateFiles::makeFolder(cacheDir);
    cache->setCacheDirectory(cacheDir);
    QDirIterator made(cacheDir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (made.hasNext())
        PrivateFiles::restrict(made.next());
    cache->setMaximumCacheSize(maximumCacheSize);
    setCache(cache);
}

QNetworkReply *CachingNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    QNetworkReply *reply;
    // Article pictures do not change under their address: whatever the
    // server said about freshness, a cached copy is used without asking again.
    if (op == GetOperation && !request.attribute(QNetworkRequest::CacheLoadControlAttribute).isValid()) {
        QNetworkRequest cached(request);
        cached.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        reply = QNetworkAccessManager::createRequest(op, cached, outgoingData);
    } else {
        reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
    // A picture whose server stops sending fails instead of loading forever.
    new ReplyWatchdog(reply, m_timeouts.connect, m_timeouts.inactivity);
    return reply;
}

NetworkCacheFactory::NetworkCacheFactory(QString cacheDir, PictureTimeouts timeouts)
    : m_cacheDir(std::move(cacheDir))
    , m_timeouts(timeouts)
{
    if (m_cacheDir.isEmpty())
        m_cacheDir
            = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("images"));
}

QNetworkAccessManager *NetworkCacheFactory::create(QObject *parent)
{
    // Called on the engine's loader threads as well: one manager each, all
    // sharing the same folder (QNetworkDiskCache keeps its files atomic).
    return new CachingNetworkAccessManager(m_cacheDir, m_timeouts, parent);
}
