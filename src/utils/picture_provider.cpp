#include "utils/picture_provider.h"

#include "utils/log.h"
#include "utils/picture_address.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QThread>
#include <QtEndian>
#include <QtConcurrent>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Whether a PNG file has a chunk that claims more bytes than the file
// holds: libpng reserves a chunk's whole claimed length before it reads it,
// so a few hundred bytes could have it ask for 2 GiB.
bool hasOverlongPngChunk(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature))
        return false;
    qsizetype at = signature.size();
    // Each chunk: its length, its type, the data, a checksum.
    while (bytes.size() - at >= 12) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint64(bytes.size() - at - 12))
            return true;
        if (bytes.mid(at + 4, 4) == "IEND")
            return false;
        at += 12 + qsizetype(length);
    }
    return false;
}

QByteArray encodeAddress(const QString &address)
{
    return address.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// One download per address at a time, per asking thread: views that ask
// for the same picture while it is on its way (a banner and a slide at two
// sizes, a view that asks again at its settled size) share its bytes
// instead of fetching it twice; later ones read it from the disk cache.
// A fetch nobody waits for any more is cancelled only while its request has
// not gone out; once the site is sending it, it is let finish into the disk
// cache, since cancelling then saves nothing and the next view to ask
// would have it sent again.
using FetchDone = std::function<void(const QByteArray &bytes, const QString &error)>;

struct Fetch
{
    QPointer<QNetworkReply> reply;
    QHash<quint64, FetchDone> waiting;
    bool sent = false;
};

// What a thread that asks for pictures (the engine's picture reader) keeps:
// its network access, made by the engine's factory so that pictures share
// the disk cache and the watchdog with everything else, and the downloads
// on their way. Released as the thread finishes, in that thread, while Qt
// still keeps the thread's own data: left to the end of the thread with
// its other locals, a QObject outlives that data on some platforms (the
// MinGW build's thread-local destructors run after Qt's thread clean-up).
struct PictureThread
{
    std::unique_ptr<QNetworkAccessManager> manager;
    QQmlNetworkAccessManagerFactory *madeBy = nullptr;
    QHash<QString, std::shared_ptr<Fetch>> fetches;
    quint64 lastTicket = 0;
};

thread_local PictureThread *t_pictures = nullptr;

PictureThread &pictureThread()
{
    if (!t_pictures) {
        t_pictures = new PictureThread;
        QThread *thread = QThread::currentThread();
        if (const QCoreApplication *app = QCoreApplication::instance(); !app || thread != app->thread())
            QObject::connect(
                thread, &QThread::finished, thread,
                [] {
                    if (PictureThread *ending = std::exchange(t_pictures, nullptr)) {
                        // The downloads first: the replies go with the manager.
                        ending->fetches.clear();
                        delete ending;
                    }
                },
                Qt::DirectConnection);
    }
    return *t_pictures;
}

QNetworkAccessManager *networkAccess(QQmlEngine *engine)
{
    PictureThread &here = pictureThread();
    QQmlNetworkAccessManagerFactory *factory = engine->networkAccessManagerFactory();
    if (!here.manager || here.madeBy != factory) {
        // Their replies go with the manager they came from: whoever waits
        // is told they failed.
        const QHash<QString, std::shared_ptr<Fetch>> ended = std::exchange(here.fetches, {});
        for (const std::shared_ptr<Fetch> &fetch : ended)
            for (const FetchDone &done : std::as_const(fetch->waiting))
                done(QByteArray(), QStringLiteral("cancelled"));
        here.manager.reset(factory ? factory->create(nullptr) : new QNetworkAccessManager);
        here.madeBy = factory;
    }
    return here.manager.get();
}

void onFetchFinished(const QString &address, QNetworkReply *reply)
{
    reply->deleteLater();
    if (!t_pictures)
        return; // the thread is ending
    QHash<QString, std::shared_ptr<Fetch>> &fetches = t_pictures->fetches;
    const auto it = fetches.constFind(address);
    if (it == fetches.constEnd() || (*it)->reply != reply)
        return; // given up meanwhile
    const std::shared_ptr<Fetch> fetch = *it;
    fetches.erase(it);
    QString error;
    if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString().isEmpty() ? QStringLiteral("failed") : reply->errorString();
    const QByteArray bytes = error.isEmpty() ? reply->readAll() : QByteArray();
    for (const FetchDone &done : std::as_const(fetch->waiting))
        done(bytes, error);
}

// Calls `done` once the picture's bytes are in; the ticket gives up waiting.
quint64 fetchPicture(QNetworkAccessManager *network, const QString &address, FetchDone done)
{
    PictureThread &here = pictureThread();
    std::shared_ptr<Fetch> &fetch = here.fetches[address];
    if (fetch && !fetch->reply)
        fetch.reset(); // its reply went without finishing: asked again
    if (!fetch) {
        fetch = std::make_shared<Fetch>();
        QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // The reply stays the manager's: it must not outlive it.
        QNetworkReply *reply = network->get(request);
        fetch->reply = reply;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > PictureProvider::maximumBytes)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent = std::weak_ptr<Fetch>(fetch)] {
            if (const auto fetch = sent.lock())
                fetch->sent = true;
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [address, reply] { onFetchFinished(address, reply); });
    }
    const quint64 ticket = ++here.lastTicket;
    fetch->waiting.insert(ticket, std::move(done));
    return ticket;
}

void stopWaiting(const QString &address, quint64 ticket)
{
    if (!t_pictures)
        return;
    QHash<QString, std::shared_ptr<Fetch>> &fetches = t_pictures->fetches;
    const auto it = fetches.constFind(address);
    if (it == fetches.constEnd())
        return;
    const std::shared_ptr<Fetch> fetch = *it;
    fetch->waiting.remove(ticket);
    if (!fetch->waiting.isEmpty() || fetch->sent)
        return; // a sent one finishes for the views that ask next
    fetches.erase(it);
    // Aborting finishes the reply at once; its entry is gone by then.
    if (QNetworkReply *reply = fetch->reply)
        reply->abort();
}

class PictureResponse : public QQuickImageResponse
{
public:
    PictureResponse(QNetworkAccessManager *network, const QString &address, QSize size, qreal radius,
                    PictureProvider::Corners corners, PictureProvider::Shade shade)
        : m_address(address)
        , m_size(size)
        , m_radius(radius)
        , m_corners(corners)
        , m_shade(shade)
    {
        m_ticket = fetchPicture(
            network, address, [self = QPointer<PictureResponse>(this)](const QByteArray &bytes, const QString &error) {
                if (self)
                    self->onFetched(bytes, error);
            });
    }

    ~PictureResponse() override { stopFetching(); }

    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    // The engine deletes a response only once it has reported finished, so
    // a cancelled one reports too (left waiting, it would stay for good).
    void cancel() override
    {
        stopFetching();
        if (m_reported || std::exchange(m_cancelled, true))
            return;
        m_error = QStringLiteral("cancelled");
        QMetaObject::invokeMethod(this, &PictureResponse::report, Qt::QueuedConnection);
    }

private:
    void stopFetching()
    {
        if (m_ticket)
            stopWaiting(m_address, std::exchange(m_ticket, 0));
    }

    void report()
    {
        if (std::exchange(m_reported, true))
            return;
        emit finished();
    }

    void onFetched(const QByteArray &bytes, const QString &error)
    {
        m_ticket = 0;
        if (!error.isEmpty()) {
            fail(error);
            return;
        }
        // Decoding and rounding run on the pool: the asking thread stays free
        // for the next picture's download.
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
            if (m_cancelled)
                return;
            m_image = watcher->result();
            if (m_image.isNull())
                fail(QStringLiteral("not a picture"));
            else
                report();
        });
        watcher->setFuture(
            QtConcurrent::run([bytes, size = m_size, radius = m_radius, corners = m_corners, shade = m_shade] {
                return PictureProvider::decode(bytes, size, radius, corners, shade);
            }));
    }

    void fail(const QString &why)
    {
        m_error = why.isEmpty() ? QStringLiteral("failed") : why;
        qCDebug(lcPictures) << "picture not shown:" << m_error;
        report();
    }

    QString m_address;
    quint64 m_ticket = 0;
    QSize m_size;
    qreal m_radius;
    PictureProvider::Corners m_corners;
    PictureProvider::Shade m_shade;
    QImage m_image;
    QString m_error;
    bool m_cancelled = false;
    bool m_reported = false;
};

class FailedResponse : public QQuickImageResponse
{
public:
    FailedResponse()
    {
        // Reported once the engine listens.
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }
    QQuickTextureFactory *textureFactory() const override { return nullptr; }
    QString errorString() const override { return QStringLiteral("picture address refused"); }
};

} // namespace

QString PictureProvider::key(const QString &address, qreal radius, Corners corners, Shade shade)
{
    if (!PictureAddress::isAllowed(address))
        return {};
    return QStringLiteral("image://%1/%2/%3/%4/%5")
        .arg(QLatin1String(name))
        .arg(qMax<qreal>(0, radius))
        .arg(corners == Corners::Top ? QLatin1String("top") : QLatin1String("all"))
        .arg(shade == Shade::Bottom ? QLatin1String("shaded") : QLatin1String("plain"))
        .arg(QString::fromLatin1(encodeAddress(address)));
}

void PictureProvider::installOn(QQmlEngine *engine)
{
    if (engine && !engine->imageProvider(QLatin1String(name)))
        engine->addImageProvider(QLatin1String(name), new PictureProvider(engine));
}

PictureProvider::PictureProvider(QQmlEngine *engine)
    : m_engine(engine)
{
}

QQuickImageResponse *PictureProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // <radius>/<corners>/<shade>/<address in base64url>
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 4)
        return new FailedResponse;
    bool radiusOk = false;
    const qreal radius = parts.at(0).toDouble(&radiusOk);
    const Corners corners = parts.at(1) == QLatin1String("top") ? Corners::Top : Corners::All;
    const Shade shade = parts.at(2) == QLatin1String("shaded") ? Shade::Bottom : Shade::None;
    const QString address = QString::fromUtf8(QByteArray::fromBase64(
        parts.at(3).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors));
    // The same rule as the view's, on what is really fetched.
    if (!radiusOk || !PictureAddress::isAllowed(address))
        return new FailedResponse;
    return new PictureResponse(networkAccess(m_engine), address, requestedSize, radius, corners, shade);
}

QImage PictureProvider::decode(const QByteArray &bytes, QSize size, qreal radius, Corners corners, Shade shade)
{
    if (hasOverlongPngChunk(bytes))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize original = reader.size();
    // A side of 0 (a file may declare one) leaves nothing to scale.
    if (original.isEmpty() || qint64(original.width()) * original.height() > maximumPixels)
        return {};
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        original.transpose();

    if (!size.isValid() || size.isEmpty())
        size = original.scaled(QSize(maximumSide, maximumSide), Qt::KeepAspectRatio).boundedTo(original);
    size = size.boundedTo(QSize(maximumSide, maximumSide));
    // The part of the picture that covers the box, the overflow cut evenly
    // on both sides; cut out first, then scaled, so that a wide banner
    // decodes and scales a band of the picture, not all of it.
    const double scale = std::max(double(size.width()) / original.width(), double(size.height()) / original.height());
    const QSize part = QSize(qRound(size.width() / scale), qRound(size.height() / scale)).boundedTo(original);
    const QRect cut(QPoint((original.width() - part.width()) / 2, (original.height() - part.height()) / 2), part);
    QImage image;
    if (!(reader.transformation() & QImageIOHandler::TransformationRotate90)) {
        reader.setClipRect(cut);
        reader.setScaledSize(size);
        image = reader.read();
    } else {
        // The reader cuts before it turns: cut the turned picture by hand
        // (scaled below).
        image = reader.read();
        if (!image.isNull())
            image = image.copy(cut);
    }
    if (image.isNull())
        return {};
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (shade == Shade::Bottom) {
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        else if (image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&image);
        // Over the picture only: its clear parts stay clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, size.height()));
        gradient.setColorAt(0.45, Qt::transparent);
        gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.87f));
        painter.fillRect(QRect(QPoint(0, int(size.height() * 0.45)), QPoint(size.width() - 1, size.height() - 1)),
                         gradient);
    }
    if (radius <= 0)
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);

    QImage rounded(size, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(image));
    QPainterPath path;
    const QRectF box(QPointF(0, 0), QSizeF(size));
    path.addRoundedRect(box, radius, radius);
    if (corners == Corners::Top) // square bottom corners
        path = path.united([&] {
            QPainterPath lower;
            lower.addRect(box.adjusted(0, box.height() / 2, 0, 0));
            return lower;
        }());
    painter.drawPath(path);
    painter.end();
    return rounded;
}
