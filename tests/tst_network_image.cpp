// Remote pictures: the engine's cached network access (a picture seen once
// comes from disk, in this run or the next) and what KImage shows while a
// picture loads, when it arrives, fails or has no address, rounded or not.
// In a real window, against an in-process server.

#include "fake_server.h"
#include "theme/app_theme.h"
#include "utils/network_cache.h"
#include "utils/picture_provider.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTransform>
#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

namespace {

QByteArray get(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(5000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// The engine's network access as the app makes it, counting the picture
// requests that have gone out on the wire.
class SentCountingManager : public CachingNetworkAccessManager
{
public:
    SentCountingManager(const QString &cacheDir, std::shared_ptr<int> sent, QObject *parent)
        : CachingNetworkAccessManager(cacheDir, {}, parent)
        , m_sent(std::move(sent))
    {
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        QNetworkReply *reply = CachingNetworkAccessManager::createRequest(op, request, outgoingData);
        // Connected before the provider's own handlers: once this has
        // counted, the provider has seen the request go out too.
        connect(reply, &QNetworkReply::requestSent, reply, [sent = m_sent] { ++*sent; });
        return reply;
    }

private:
    std::shared_ptr<int> m_sent;
};

class SentCountingFactory : public NetworkCacheFactory
{
public:
    using NetworkCacheFactory::NetworkCacheFactory;
    QNetworkAccessManager *create(QObject *parent) override
    {
        return new SentCountingManager(cacheDir(), sent, parent);
    }
    // Shared with the managers, which may outlive the factory.
    const std::shared_ptr<int> sent = std::make_shared<int>(0);
};

} // namespace

// The picture's opacity at the moment the picture arrives, once the view's
// own handler has run.
class OpacityAtArrival : public QObject
{
    Q_OBJECT

public:
    explicit OpacityAtArrival(QQuickItem *item)
        : picture(item)
    {
    }
    QQuickItem *picture;
    qreal opacity = -1;

public slots:
    void arrived()
    {
        if (opacity < 0)
            opacity = picture->opacity();
    }
};

class TestNetworkImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aPictureSeenOnceComesFromDisk();
    void states_data();
    void states();
    void oneFetchForTwoSizes();
    void oneDownloadForEverySize_data();
    void oneDownloadForEverySize();
    void aViewThatAsksAgainJoinsTheDownload();
    void aCancelledResponseReportsOnce();
    void fadesInOnlyWhereSeen_data();
    void fadesInOnlyWhereSeen();
    void roundedCorners_data();
    void roundedCorners();
    void shadedTowardTheBottom();
    void decodedToCoverItsBox_data();
    void decodedToCoverItsBox();

private:
    int picturesRequested() const;
    int requestsFor(const QUrl &address) const;
    // Asks the picture provider itself, as a view would, for `address` at
    // `size`; the caller owns the response.
    QQuickImageResponse *ask(const QUrl &address, QSize size);
    QQuickItem *show(const QString &url, qreal radius);
    // A window showing `qml` (KImages in a host item); `before` sets up the
    // host before it is shown. The host, or null when it did not load.
    QQuickItem *showHost(const QByteArray &qml, const std::function<void(QQuickItem *)> &before = {});

    FakeServer m_server;
    QTemporaryDir m_cache;
    std::unique_ptr<NetworkCacheFactory> m_factory;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
    const QColor m_pictureColor{0xE0, 0x40, 0x20};
    const QColor m_background{0x20, 0xA0, 0x40};
};

void TestNetworkImage::initTestCase()
{
    QVERIFY(m_cache.isValid());
    m_server.setHandler([this](const FakeServer::Request &request) {
        if (request.url.path() == QLatin1String("/picture.png")) {
            FakeServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = FakeServer::png(m_pictureColor);
            return reply;
        }
        if (request.url.path() == QLatin1String("/slow.png")) {
            FakeServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = FakeServer::png(m_pictureColor);
            reply.delayMs = 300;
            return reply;
        }
        if (request.url.path() == QLatin1String("/stalled.png")) {
            FakeServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = FakeServer::png(m_pictureColor);
            reply.stallAfterBytes = 0;
            return reply;
        }
        if (request.url.path() == QLatin1String("/not-a-picture.jpg")) {
            FakeServer::Reply reply;
            reply.contentType = "text/html";
            reply.body = "<html>no</html>";
            return reply;
        }
        return FakeServer::json("{\"code\":\"rest_no_route\"}", 404);
    });
    AppTheme::loadFonts();
}

void TestNetworkImage::init()
{
    m_factory = std::make_unique<NetworkCacheFactory>(m_cache.path());
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->setNetworkAccessManagerFactory(m_factory.get());
}

void TestNetworkImage::cleanup()
{
    m_view.reset();
    m_engine.reset();
    m_factory.reset();
    m_server.clearRequests();
}

int TestNetworkImage::picturesRequested() const
{
    int count = 0;
    for (const auto &request : m_server.requests())
        count += request.url.path() != QLatin1String("/favicon.ico");
    return count;
}

int TestNetworkImage::requestsFor(const QUrl &address) const
{
    int count = 0;
    for (const auto &request : m_server.requests())
        count += request.url.path() == address.path() && request.url.query() == address.query();
    return count;
}

QQuickImageResponse *TestNetworkImage::ask(const QUrl &address, QSize size)
{
    PictureProvider::installOn(m_engine.get());
    auto *provider
        = dynamic_cast<QQuickAsyncImageProvider *>(m_engine->imageProvider(QLatin1String(PictureProvider::name)));
    const QString key = PictureProvider::key(address.toString(), 0, PictureProvider::Corners::All);
    const QString prefix = QStringLiteral("image://%1/").arg(QLatin1String(PictureProvider::name));
    return provider && key.startsWith(prefix) ? provider->requestImageResponse(key.mid(prefix.size()), size) : nullptr;
}

QQuickItem *TestNetworkImage::showHost(const QByteArray &qml, const std::function<void(QQuickItem *)> &before)
{
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    m_view->setColor(m_background);
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport Kivora\n" + qml, QUrl(QStringLiteral("qrc:/test/KImageHost.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return nullptr;
    }
    if (before)
        before(root);
    m_view->setContent(QUrl(), &component, root);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        return nullptr;
    return root;
}

QQuickItem *TestNetworkImage::show(const QString &url, qreal radius)
{
    QQuickItem *root = showHost(
        "Item { width: 200; height: 160\n"
        "  KImage { objectName: 'image'; x: 20; y: 20; width: 160; height: 120 } }",
        [&](QQuickItem *host) {
            auto *image = host->findChild<QQuickItem *>(QStringLiteral("image"));
            image->setProperty("borderRadius", radius);
            image->setProperty("url", url);
        });
    return root ? root->findChild<QQuickItem *>(QStringLiteral("image")) : nullptr;
}

void TestNetworkImage::aPictureSeenOnceComesFromDisk()
{
    const QUrl url = m_server.baseUrl().resolved(QUrl(QStringLiteral("/picture.png")));
    {
        QNetworkAccessManager *manager = m_factory->create(nullptr);
        QCOMPARE(get(*manager, url), FakeServer::png(m_pictureColor));
        QCOMPARE(get(*manager, url), FakeServer::png(m_pictureColor));
        delete manager;
    }
    QCOMPARE(picturesRequested(), 1);
    // A later run: a new manager on the same folder.
    NetworkCacheFactory later(m_cache.path());
    std::unique_ptr<QNetworkAccessManager> manager(later.create(nullptr));
    QCOMPARE(get(*manager, url), FakeServer::png(m_pictureColor));
    QCOMPARE(picturesRequested(), 1);
}

void TestNetworkImage::states_data()
{
    QTest::addColumn<QString>("path"); // empty: no address; "-": an empty text
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("icon"); // the fallback's icon, empty when none
    QTest::addColumn<qreal>("iconSize");

    QTest::newRow("picture") << "/picture.png" << true << true << "" << 0.0;
    QTest::newRow("no address") << "" << false << false << "image_outlined" << 32.0;
    QTest::newRow("error status") << "/missing.png" << true << false << "broken_image_outlined" << 28.0;
    QTest::newRow("not a picture") << "/not-a-picture.jpg" << true << false << "broken_image_outlined" << 28.0;
    QTest::newRow("server stops sending") << "/stalled.png" << true << false << "broken_image_outlined" << 28.0;
}

void TestNetworkImage::states()
{
    QFETCH(QString, path);
    QFETCH(bool, requested);
    QFETCH(bool, shown);
    QFETCH(QString, icon);
    QFETCH(qreal, iconSize);
    // A fresh cache, so that the picture is really fetched (the engine has
    // not made its network access yet).
    QTemporaryDir cache;
    // A stalled picture gives up after half a second rather than 30.
    PictureTimeouts timeouts;
    if (path == QLatin1String("/stalled.png"))
        timeouts.inactivity = std::chrono::milliseconds(500);
    auto factory = std::make_unique<NetworkCacheFactory>(cache.path(), timeouts);
    m_engine->setNetworkAccessManagerFactory(factory.get());
    m_factory = std::move(factory);

    const QString url = path.isEmpty() ? QString() : m_server.baseUrl().resolved(QUrl(path)).toString();
    QQuickItem *image = show(url, 0);
    QVERIFY(image);
    auto *picture = image->findChild<QQuickItem *>(QStringLiteral("picture"));
    auto *placeholder = image->findChild<QQuickItem *>(QStringLiteral("placeholder"));
    auto *fallback = image->findChild<QQuickItem *>(QStringLiteral("fallbackIcon"));
    auto *spinner = image->findChild<QQuickItem *>(QStringLiteral("spinner"));
    QVERIFY(picture && placeholder && fallback && spinner);

    if (requested) {
        QTRY_VERIFY(image->property("ready").toBool() || image->property("failed").toBool());
        QCOMPARE(picturesRequested(), 1);
    } else {
        QTest::qWait(100);
        QCOMPARE(picturesRequested(), 0);
    }
    QCOMPARE(image->property("ready").toBool(), shown);
    QVERIFY(!spinner->isVisible());
    QCOMPARE(fallback->isVisible(), !icon.isEmpty());
    if (!icon.isEmpty()) {
        QCOMPARE(fallback->property("name").toString(), icon);
        QCOMPARE(fallback->property("size").toReal(), iconSize);
        // The box keeps its size, in the highest surface-container colour.
        QCOMPARE(placeholder->size(), QSizeF(160, 120));
        QCOMPARE(placeholder->property("color").value<QColor>(), AppTheme::instance()->surfaceContainerHighest());
    }
    // The picture fades in and the placeholder out.
    QTRY_COMPARE(picture->opacity(), shown ? 1.0 : 0.0);
    QTRY_COMPARE(placeholder->opacity(), shown ? 0.0 : 1.0);

    // What the window shows at the box's centre.
    const QImage shot = m_view->grabWindow();
    const QColor centre = shot.pixelColor(100, 80);
    if (shown)
        QCOMPARE(centre, m_pictureColor);
    else
        QVERIFY(centre != m_pictureColor && centre != m_background);
}

void TestNetworkImage::oneFetchForTwoSizes()
{
    // Two views of one picture at once, at two sizes (a banner and a row):
    // one download, both shown.
    const QString url = m_server.baseUrl().resolved(QUrl(QStringLiteral("/slow.png"))).toString();
    QQuickItem *root = showHost(
        "Item { width: 400; height: 200; property string url\n"
        "  KImage { objectName: 'big'; width: 300; height: 150; url: parent.url }\n"
        "  KImage { objectName: 'small'; x: 310; width: 80; height: 40; url: parent.url } }",
        [&](QQuickItem *host) { host->setProperty("url", url); });
    QVERIFY(root);
    auto *big = root->findChild<QQuickItem *>(QStringLiteral("big"));
    auto *small = root->findChild<QQuickItem *>(QStringLiteral("small"));
    QTRY_VERIFY(big->property("ready").toBool() && small->property("ready").toBool());
    QCOMPARE(picturesRequested(), 1);
}

void TestNetworkImage::oneDownloadForEverySize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("two sizes") << "/slow.png" << QList<QSize>{{300, 150}, {80, 40}} << true;
    QTest::newRow("three sizes") << "/slow.png" << QList<QSize>{{640, 360}, {104, 104}, {80, 40}} << true;
    QTest::newRow("a failed download fails every view")
        << "/missing.png" << QList<QSize>{{300, 150}, {80, 40}} << false;
}

// Views that ask for one address at once, at whatever size, decode from one
// download, each at its own size.
void TestNetworkImage::oneDownloadForEverySize()
{
    QFETCH(QString, path);
    QFETCH(QList<QSize>, sizes);
    QFETCH(bool, shown);
    // An address of this row alone, so that no earlier row's copy is on disk.
    const QUrl address = m_server.baseUrl().resolved(
        QUrl(path + QStringLiteral("?row=") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));

    std::vector<std::unique_ptr<QQuickImageResponse>> responses;
    int finished = 0;
    for (const QSize &size : sizes) {
        responses.emplace_back(ask(address, size));
        QVERIFY(responses.back());
        connect(responses.back().get(), &QQuickImageResponse::finished, this, [&finished] { ++finished; });
    }
    QTRY_COMPARE(finished, int(sizes.size()));
    QCOMPARE(requestsFor(address), 1);
    for (size_t i = 0; i < responses.size(); ++i) {
        std::unique_ptr<QQuickTextureFactory> texture(responses[i]->textureFactory());
        if (!shown) {
            QVERIFY(!texture);
            QVERIFY(!responses[i]->errorString().isEmpty());
            continue;
        }
        QVERIFY(texture);
        const QImage picture = texture->image();
        QCOMPARE(picture.size(), sizes[i]);
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), m_pictureColor);
    }
}

// A view that gives up on a picture already on its way (it is rebuilt, or
// asks again at its settled size) leaves the download running for the view
// that asks next: one request on the wire.
void TestNetworkImage::aViewThatAsksAgainJoinsTheDownload()
{
    QTemporaryDir cache;
    auto factory = std::make_unique<SentCountingFactory>(cache.path());
    const std::shared_ptr<int> sent = factory->sent;
    m_engine->setNetworkAccessManagerFactory(factory.get());
    m_factory = std::move(factory);
    const QUrl address = m_server.baseUrl().resolved(QUrl(QStringLiteral("/slow.png?asked=again")));

    std::unique_ptr<QQuickImageResponse> first(ask(address, QSize(300, 150)));
    QVERIFY(first);
    QTRY_COMPARE(*sent, 1);
    first.reset(); // the view goes: its response is cancelled

    std::unique_ptr<QQuickImageResponse> second(ask(address, QSize(80, 40)));
    QVERIFY(second);
    QSignalSpy finished(second.get(), &QQuickImageResponse::finished);
    QVERIFY(finished.wait(10000));
    std::unique_ptr<QQuickTextureFactory> texture(second->textureFactory());
    QVERIFY(texture);
    QCOMPARE(texture->image().size(), QSize(80, 40));
    QCOMPARE(texture->image().pixelColor(40, 20), m_pictureColor);
    QCOMPARE(requestsFor(address), 1);
    QCOMPARE(*sent, 1);
}

// The engine deletes a response once it reports finished: one it cancels
// (its view went while the picture was on its way) must report too, once,
// and the download that finishes later changes nothing for it.
void TestNetworkImage::aCancelledResponseReportsOnce()
{
    const QUrl address = m_server.baseUrl().resolved(QUrl(QStringLiteral("/slow.png?cancelled=1")));
    QPointer<QQuickImageResponse> cancelled(ask(address, QSize(300, 150)));
    QVERIFY(cancelled);
    QSignalSpy reported(cancelled.data(), &QQuickImageResponse::finished);
    connect(cancelled.data(), &QQuickImageResponse::finished, cancelled.data(), &QObject::deleteLater);
    QTRY_COMPARE(requestsFor(address), 1);
    cancelled->cancel();
    cancelled->cancel();
    QTRY_VERIFY(cancelled.isNull());
    QCOMPARE(reported.count(), 1);

    // The same picture asked again is shown: the cancelled view's download
    // was let finish (or asked again), and only the new view hears of it.
    std::unique_ptr<QQuickImageResponse> again(ask(address, QSize(80, 40)));
    QSignalSpy finished(again.get(), &QQuickImageResponse::finished);
    QVERIFY(finished.wait(10000));
    std::unique_ptr<QQuickTextureFactory> texture(again->textureFactory());
    QVERIFY(texture);
    QCOMPARE(texture->image().size(), QSize(80, 40));
    QCOMPARE(reported.count(), 1);
}

void TestNetworkImage::fadesInOnlyWhereSeen_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("fades");
    QTest::newRow("in the window") << "x: 10" << true;
    QTest::newRow("beyond a clipping parent's edge (a list's next row)") << "x: 130" << false;
    QTest::newRow("beyond the window's edge") << "x: 210; parent: root" << false;
}

// A picture that arrives where it can be seen fades in; one kept ready out
// of sight is there at once, so nothing animates unseen.
void TestNetworkImage::fadesInOnlyWhereSeen()
{
    QFETCH(QString, place);
    QFETCH(bool, fades);
    const QString url = m_server.baseUrl().resolved(QUrl(QStringLiteral("/slow.png"))).toString();
    QQuickItem *root = showHost(("Item { id: root; width: 200; height: 100; property string url\n"
                                 "  Item { width: 120; height: 100; clip: true\n"
                                 "    KImage { objectName: 'image'; width: 100; height: 80; url: root.url; "
                                 + place + " } } }")
                                    .toUtf8());
    QVERIFY(root);
    auto *image = root->findChild<QQuickItem *>(QStringLiteral("image"));
    QVERIFY(image);
    OpacityAtArrival arrival(image->findChild<QQuickItem *>(QStringLiteral("picture")));
    QVERIFY(arrival.picture);
    QVERIFY(QQmlProperty(image, QStringLiteral("ready")).connectNotifySignal(&arrival, SLOT(arrived())));

    root->setProperty("url", url);
    QTRY_VERIFY(image->property("ready").toBool());
    // Fading: not yet there as it arrives; otherwise there at once.
    QCOMPARE(arrival.opacity < 1.0, fades);
    QTRY_COMPARE(arrival.picture->opacity(), 1.0);
}

void TestNetworkImage::roundedCorners_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qreal>("radius");
    QTest::newRow("picture, square") << "/picture.png" << 0.0;
    QTest::newRow("picture, rounded") << "/picture.png" << 12.0;
    QTest::newRow("fallback, rounded") << "" << 12.0;
    QTest::newRow("broken, rounded") << "/missing.png" << 12.0;
}

void TestNetworkImage::roundedCorners()
{
    QFETCH(QString, path);
    QFETCH(qreal, radius);
    const QString url = path.isEmpty() ? QString() : m_server.baseUrl().resolved(QUrl(path)).toString();
    QQuickItem *image = show(url, radius);
    QVERIFY(image);
    if (!url.isEmpty())
        QTRY_VERIFY(image->property("ready").toBool() || image->property("failed").toBool());
    auto *placeholder = image->findChild<QQuickItem *>(QStringLiteral("placeholder"));
    QTRY_COMPARE(placeholder->opacity(), image->property("ready").toBool() ? 0.0 : 1.0);

    const QImage shot = m_view->grabWindow();
    // The box's corner pixel, and one well inside the box near that corner.
    const QColor corner = shot.pixelColor(20, 20);
    const QColor inside = shot.pixelColor(30, 30);
    QVERIFY(inside != m_background);
    if (radius > 0)
        QCOMPARE(corner, m_background);
    else
        QCOMPARE(corner, inside);
}

// A picture for text to be laid over carries its shade itself: the same
// colour at the top, far darker at the bottom, and the rounded corners still
// clear. Without it, the one-colour picture shows the same colour throughout.
void TestNetworkImage::shadedTowardTheBottom()
{
    const QString url = m_server.baseUrl().resolved(QUrl(QStringLiteral("/picture.png"))).toString();
    QQuickItem *root = showHost(
        "Item { width: 200; height: 160\n"
        "  KImage { objectName: 'image'; x: 20; y: 20; width: 160; height: 120;"
        "           borderRadius: 12; shaded: true } }",
        [&](QQuickItem *host) { host->findChild<QQuickItem *>(QStringLiteral("image"))->setProperty("url", url); });
    QVERIFY(root);
    auto *image = root->findChild<QQuickItem *>(QStringLiteral("image"));
    QTRY_VERIFY(image->property("ready").toBool());
    QTRY_COMPARE(image->property("shownOpacity").toReal(), 1.0);

    const QImage shot = m_view->grabWindow();
    QCOMPARE(shot.pixelColor(100, 40), m_pictureColor);
    const QColor bottom = shot.pixelColor(100, 136);
    QVERIFY2(bottom.red() < m_pictureColor.red() / 3 && bottom.green() < m_pictureColor.green() / 3,
             qPrintable(bottom.name()));
    QCOMPARE(shot.pixelColor(20, 139), m_background);
}

void TestNetworkImage::decodedToCoverItsBox_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("turned");
    for (const QByteArray &format : {QByteArray("png"), QByteArray("jpg")}) {
        QTest::addRow("%s: wider than the box", format.constData())
            << format << QSize(600, 200) << QSize(90, 90) << false;
        QTest::addRow("%s: taller than the box", format.constData())
            << format << QSize(200, 600) << QSize(90, 90) << false;
        QTest::addRow("%s: a banner from a square", format.constData())
            << format << QSize(300, 300) << QSize(240, 60) << false;
        QTest::addRow("%s: smaller than the box", format.constData())
            << format << QSize(60, 30) << QSize(200, 200) << false;
    }
    // Stored on its side, with the turn that shows it upright in its EXIF
    // block (as a phone's camera saves it): the picture is read, then cut.
    QTest::addRow("jpg turned: wider than the box") << QByteArray("jpg") << QSize(600, 200) << QSize(90, 90) << true;
    QTest::addRow("jpg turned: a banner") << QByteArray("jpg") << QSize(300, 400) << QSize(240, 60) << true;
}

// A picture fills its box exactly, scaled with its proportions kept and cut
// evenly on both sides: the picture is three bands (red, blue, green) across
// its longer side, the box's shape takes only the middle one, and the
// middle band spans the box from one edge to the other.
void TestNetworkImage::decodedToCoverItsBox()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(bool, turned);
    const bool across = picture.width() * box.height() >= picture.height() * box.width();
    QImage source(picture, QImage::Format_RGB32);
    const int side = across ? picture.width() : picture.height();
    // Bands across the dimension the box cuts; the middle one is exactly as
    // long as the box's shape takes.
    const double kept = across ? double(box.width()) * picture.height() / box.height()
                               : double(box.height()) * picture.width() / box.width();
    const int first = qRound((side - kept) / 2);
    const int last = qRound((side + kept) / 2);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int at = across ? x : y;
            source.setPixel(x, y, at < first ? qRgb(220, 0, 0) : at < last ? qRgb(0, 0, 220) : qRgb(0, 200, 0));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY((turned ? source.transformed(QTransform().rotate(-90)) : source).save(&buffer, format.constData(), 95));
    if (turned) {
        // Qt's writer turns the pixels instead of saying so: the EXIF block
        // is written by hand. Big-endian, one entry: Orientation, 6 (turn a
        // quarter clockwise to show).
        static const char exif[]
            = "\xFF\xE1\x00\x22"
              "Exif\0\0"
              "MM\x00\x2A\x00\x00\x00\x08"
              "\x00\x01"
              "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
              "\x00\x00\x00\x00";
        bytes.insert(2, QByteArray(exif, sizeof exif - 1));
    }

    const QImage out = PictureProvider::decode(bytes, box, 0, PictureProvider::Corners::All);
    QCOMPARE(out.size(), box);
    const auto blue = [&](int x, int y) {
        const QColor c = out.pixelColor(x, y);
        return c.blue() > 150 && c.red() < 70 && c.green() < 70;
    };
    // Every pixel a little in from the box's edges is the middle band's. (A
    // JPEG blurs the colours across a band's edge by a few of its pixels.)
    const double scale = double(across ? box.height() : box.width()) / (across ? picture.height() : picture.width());
    const int margin = format == "jpg" ? qCeil(3 * qMax(1.0, scale)) : 1;
    for (int y = margin; y < box.height() - margin; ++y)
        for (int x = margin; x < box.width() - margin; ++x)
            QVERIFY2(blue(x, y),
                     qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(out.pixelColor(x, y).name())));
}

QTEST_MAIN(TestNetworkImage)
#include "tst_network_image.moc"
