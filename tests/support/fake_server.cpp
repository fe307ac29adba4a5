/*
 * Answers each HTTP request on a loopback port with whatever the current handler returns.
 * handleRequest copies the request into the recorded list, asks the handler for a Reply, then
 * writes it at once, late, in pieces or only in part. The delays are timers tied to the client's
 * socket, so they end with the connection. They fire from the event loop of the test's own thread,
 * which must keep running for an answer to go out.
 */
#include "fake_server.h"

#include <QBuffer>
#include <QHttpServerRequest>
#include <QImage>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

QString FakeServer::Request::queryValue(const QString &key) const
{
    for (const auto &[k, v] : query)
        if (k == key)
            return v;
    // Absent and empty look alike to most callers; hasQuery tells them apart. A repeated key gives
    // its first value.
    return QString();
}

bool FakeServer::Request::hasQuery(const QString &key) const
{
    for (const auto &[k, v] : query)
        if (k == key)
            return true;
    return false;
}

bool FakeServer::Request::hasHeader(const QByteArray &name) const
{
    // HTTP header names ignore case, so "accept" finds "Accept"; query keys above are compared
    // exactly.
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray FakeServer::Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return QByteArray();
}

FakeServer::FakeServer()
{
    // Port 0 lets the system pick a free port, so several servers can run side by side in one
    // test.
    m_port = listen(QHostAddress::LocalHost, 0);
    m_handler = [](const Request &) { return Reply(); };
}

QUrl FakeServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl FakeServer::closedOrigin()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    // The port was free a moment ago and is released here, so connecting to it is refused at once.
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

void FakeServer::setReply(const Reply &reply)
{
    m_handler = [reply](const Request &) { return reply; };
}

QByteArray FakeServer::png(const QColor &color, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeServer::Reply FakeServer::json(const QByteArray &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

bool FakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request recorded;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: recorded.method = "GET"; break;
    case QHttpServerRequest::Method::Post: recorded.method = "POST"; break;
    case QHttpServerRequest::Method::Put: recorded.method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: recorded.method = "DELETE"; break;
    default: recorded.method = "OTHER"; break;
    }
    recorded.url = request.url();
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    // QUrlQuery keeps a literal "+" as a plus, so this list cannot show whether it was escaped;
    // rawQuery can.
    const auto items = QUrlQuery(request.url()).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items)
        recorded.query.append({item.first, item.second});
    for (const auto &header : request.headers())
        recorded.headers.append({header.first, header.second});
    recorded.body = request.body();
    // Recorded before the handler runs, so a request that is stalled still counts.
    m_requests.append(recorded);

    const Reply reply = m_handler(recorded);
    if (reply.stall)
        return true; // keep the connection open and say nothing
    // A responder can only be moved, yet both the delayed send and the trickle timer need it,
    // hence the shared pointer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (reply.stallAfterBytes >= 0)
        m_held.append(responder); // its connection stays open, unfinished
    auto send = [responder, reply] {
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder->writeHeader("Content-Type", reply.contentType);
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        for (const auto &[k, v] : reply.headers)
            responder->writeHeader(k, v);
        if (reply.stallAfterBytes >= 0)
            responder->writeBody(reply.body.left(reply.stallAfterBytes));
        else if (reply.trickleBytes <= 0)
            responder->writeBody(reply.body);
    };
    if (reply.trickleBytes > 0) {
        // The pieces after the headers; the responder lives until the last.
        auto *timer = new QTimer(socket);
        timer->setInterval(reply.trickleEveryMs);
        // With a body of 10 bytes and trickleBytes 4 the ticks send 4, 4 and 2; `sent` is then 10
        // and the timer goes, releasing the responder.
        QObject::connect(timer, &QTimer::timeout, socket, [timer, responder, reply, sent = qsizetype(0)]() mutable {
            const QByteArray piece = reply.body.mid(sent, reply.trickleBytes);
            sent += piece.size();
            responder->writeBody(piece);
            if (sent >= reply.body.size()) {
                timer->stop();
                timer->deleteLater();
            }
        });
        // The timer starts no earlier than the headers are due, and its first piece follows one
        // interval later.
        QTimer::singleShot(reply.delayMs, timer, [timer] { timer->start(); });
    }
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, socket, [send, guard] {
            if (guard)
                send();
        });
    } else {
        send();
    }
    return true;
}

void FakeServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // The base class comes here when handleRequest returns false; the client sees the connection
    // close without an answer.
    socket->disconnectFromHost();
}
