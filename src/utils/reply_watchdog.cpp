/*
 * Aborts a network reply that has gone silent, and tells connection failures from other errors.
 * One timer first runs for the connect wait. Signs of life restart it with the idle wait until the
 * reply finishes or is aborted.
 */
#include "utils/reply_watchdog.h"

#include <QNetworkReply>

ReplyWatchdog::ReplyWatchdog(QNetworkReply *reply, std::chrono::milliseconds connectWait,
                             std::chrono::milliseconds idleWait)
    : QObject(reply)
    , m_reply(reply)
    , m_idleWait(idleWait)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_reply->isFinished())
            return;
        // Set before abort(), which emits finished(), so that handlers of that signal already see
        // fired().
        m_fired = true;
        m_reply->abort();
    });
    connect(reply, &QNetworkReply::requestSent, this, &ReplyWatchdog::alive);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatchdog::alive);
    connect(reply, &QNetworkReply::uploadProgress, this, &ReplyWatchdog::alive);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyWatchdog::alive);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyWatchdog::alive);
    connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
    if (!reply->isFinished())
        m_timer.start(connectWait);
}

// With waits of 20 s and 30 s, a request sent at 5 s moves the deadline from 20 s to 35 s.
void ReplyWatchdog::alive()
{
    if (!m_reply->isFinished())
        m_timer.start(m_idleWait);
}

bool isConnectionError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return true;
    // OperationCanceledError, which abort() leaves, lands here too, so a watchdog's abort has to
    // be read from fired().
    default: return false;
    }
}
