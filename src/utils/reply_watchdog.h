#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <chrono>

// The server was not reached, or went away or silent before it answered
// (rather than answering with a failure).
bool isConnectionError(QNetworkReply::NetworkError error);

// Ends a network exchange that stops making progress. Until the request has
// gone out on an established connection it allows `connectWait`; from then
// on `idleWait` since the last sign of life (the request sent, the headers,
// any bytes either way). A site that accepts the connection and then stops
// sending is thereby treated like one that cannot be reached.
// Lives as a child of the reply, in its thread.
class ReplyWatchdog : public QObject
{
public:
    ReplyWatchdog(QNetworkReply *reply, std::chrono::milliseconds connectWait, std::chrono::milliseconds idleWait);

    // Whether it aborted the reply.
    bool fired() const { return m_fired; }

    static constexpr std::chrono::milliseconds defaultConnectWait{20000};
    static constexpr std::chrono::milliseconds defaultIdleWait{30000};

private:
    void alive();

    QNetworkReply *m_reply;
    QTimer m_timer;
    std::chrono::milliseconds m_idleWait;
    bool m_fired = false;
};
