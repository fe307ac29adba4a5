#pragma once

#include "utils/reply_watchdog.h"

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <chrono>

// How long a picture's download may take to connect, and then go without
// a byte, before it is given up (the picture then shows as failed).
struct PictureTimeouts
{
    std::chrono::milliseconds connect = ReplyWatchdog::defaultConnectWait;
    std::chrono::milliseconds inactivity = ReplyWatchdog::defaultIdleWait;
};

// The QML engine's network access (remote pictures of KImage) goes through
// an on-disk cache keyed by address, so that a picture seen once is shown
// again, in this run or a later one, without a new download.
class CachingNetworkAccessManager : public QNetworkAccessManager
{
public:
    explicit CachingNetworkAccessManager(const QString &cacheDir, PictureTimeouts timeouts = {},
                                         QObject *parent = nullptr);

    static constexpr qint64 maximumCacheSize = 200 * 1024 * 1024;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    PictureTimeouts m_timeouts;
};

class NetworkCacheFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // `cacheDir` empty: the application's cache location, folder "images".
    explicit NetworkCacheFactory(QString cacheDir = {}, PictureTimeouts timeouts = {});

    QNetworkAccessManager *create(QObject *parent) override;
    QString cacheDir() const { return m_cacheDir; }

private:
    QString m_cacheDir;
    PictureTimeouts m_timeouts;
};
