#pragma once

// An in-process HTTP server on 127.0.0.1 for what a real site cannot be made
// to do on demand: malformed bodies, HTML error pages, stalls. It records
// every request exactly as it arrived.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

class FakeServer : public QAbstractHttpServer
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QUrl url;
        QByteArray rawQuery;                      // as sent, still encoded
        QList<std::pair<QString, QString>> query; // decoded, in order
        Headers headers;
        QByteArray body;

        QString queryValue(const QString &key) const;
        bool hasQuery(const QString &key) const;
        bool hasHeader(const QByteArray &name) const;
        QByteArray header(const QByteArray &name) const;
    };

    struct Reply
    {
        int status = 200;
        QByteArray contentType = "application/json; charset=UTF-8";
        QByteArray body = "{}";
        Headers headers;
        int delayMs = 0;    // answer after this long
        bool stall = false; // never answer
        // Send the headers (with the whole length) and this many bytes of
        // the body, then nothing more: an answer that stops mid-way (0: after
        // the headers).
        int stallAfterBytes = -1;
        // Send the body in pieces of this many bytes, one every
        // trickleEveryMs: an answer that keeps coming, slowly.
        int trickleBytes = 0;
        int trickleEveryMs = 0;
    };

    using Handler = std::function<Reply(const Request &)>;

    FakeServer();

    // The origin to point an Api at.
    QUrl baseUrl() const;
    // A loopback origin where nothing listens (connections are refused).
    static QUrl closedOrigin();

    // Every request is answered by `handler` (default: 200 with "{}").
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Shorthand: answer everything with one reply.
    void setReply(const Reply &reply);
    static Reply json(const QByteArray &body, int status = 200);
    // A picture of one colour, as PNG bytes.
    static QByteArray png(const QColor &color, QSize size = {64, 48});

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 m_port = 0;
    Handler m_handler;
    QList<Request> m_requests;
    QList<std::shared_ptr<QHttpServerResponder>> m_held;
};
