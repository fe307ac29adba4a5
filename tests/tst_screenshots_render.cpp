// Rounded pictures, cards and segmented buttons as the renderer draws them,
// in a real window (Xvfb). ctest runs this twice: on the default scene graph
// (OpenGL) and on the software one (QT_QUICK_BACKEND=software), which has
// no shaders for effects; the rounding must show on both. For each place a
// corner pixel shows what lies behind, and a pixel inside shows the picture
// or the fill, so that a blank, a square or a missing picture fails.

#include "fake_server.h"
#include "theme/app_theme.h"
#include "utils/network_cache.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

} // namespace

class TestScreenshotsRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void theRendererAsked();
    void rounding_data();
    void rounding();

private:
    QString renderer() const;

    FakeServer m_server;
    QTemporaryDir m_cache;
    std::unique_ptr<NetworkCacheFactory> m_factory;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
    QString m_outDir;
    const QColor m_pictureColor{0xE0, 0x40, 0x20};
    const QColor m_background{0x20, 0xA0, 0x40};
};

void TestScreenshotsRender::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() != "offscreen"_L1, "needs a real window: run under Xvfb");
    QVERIFY(m_cache.isValid());
    m_server.setHandler([this](const FakeServer::Request &request) {
        FakeServer::Reply reply;
        reply.contentType = "image/png";
        // Wider than the boxes: it is cropped to fill them.
        reply.body
            = FakeServer::png(m_pictureColor, request.url.path() == "/wide.png"_L1 ? QSize(900, 300) : QSize(300, 300));
        return reply;
    });
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QVERIFY(AppTheme::loadFonts());
    m_factory = std::make_unique<NetworkCacheFactory>(m_cache.path());
    m_outDir = QDir(qEnvironmentVariable("KIVORA_SCREENSHOTS",
                                         QDir(QCoreApplication::applicationDirPath()).filePath(u"../screenshots"_s)))
                   .filePath(u"render"_s);
    QVERIFY(QDir().mkpath(m_outDir));
}

void TestScreenshotsRender::cleanup()
{
    m_view.reset();
    m_engine.reset();
}

QString TestScreenshotsRender::renderer() const
{
    return qgetenv("QT_QUICK_BACKEND") == "software" ? u"software"_s : u"opengl"_s;
}

// The run really uses the scene graph it is named after.
void TestScreenshotsRender::theRendererAsked()
{
    QQuickView view;
    view.resize(50, 50);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.rendererInterface());
    const auto api = view.rendererInterface()->graphicsApi();
    if (renderer() == "software"_L1)
        QCOMPARE(api, QSGRendererInterface::Software);
    else
        QCOMPARE(api, QSGRendererInterface::OpenGL);
}

void TestScreenshotsRender::rounding_data()
{
    QTest::addColumn<QString>("qml");           // one item, objectName "subject", at (20, 20)
    QTest::addColumn<QList<QPoint>>("behind");  // points (from the subject's top left) showing the background
    QTest::addColumn<QList<QPoint>>("picture"); // points showing the picture
    QTest::addColumn<QList<QPoint>>("fill");    // points showing AppTheme's `fillRole`
    QTest::addColumn<QString>("fillRole");

    const QString picture = u"%PICTURE%"_s;
    QTest::newRow("picture, all corners")
        << u"KImage { width: 160; height: 120; borderRadius: 14; url: '%1' }"_s.arg(picture)
        << QList<QPoint>{{0, 0}, {159, 0}, {0, 119}, {159, 119}}
        << QList<QPoint>{{80, 60}, {14, 2}, {2, 60}, {157, 60}, {80, 117}} << QList<QPoint>{} << QString();
    QTest::newRow("picture, top corners")
        << u"KImage { width: 160; height: 120; borderRadius: 14; topCornersOnly: true; url: '%1' }"_s.arg(picture)
        << QList<QPoint>{{0, 0}, {159, 0}} << QList<QPoint>{{80, 60}, {0, 119}, {159, 119}} << QList<QPoint>{}
        << QString();
    QTest::newRow("avatar circle, cropped from a wide picture")
        << u"KImage { width: 64; height: 64; borderRadius: 32; url: '%WIDE%' }"_s
        << QList<QPoint>{{0, 0}, {63, 0}, {0, 63}, {63, 63}, {6, 6}}
        << QList<QPoint>{{32, 32}, {2, 32}, {61, 32}, {32, 2}} << QList<QPoint>{} << QString();
    // A card: its picture rounds the top corners, its surface the bottom ones.
    QTest::newRow("card with its picture")
        << u"KCard { width: 200; height: 180; radius: 16\n"
           "  KImage { width: 200; height: 100; borderRadius: 16; topCornersOnly: true; url: '%1' } }"_s.arg(picture)
        << QList<QPoint>{{0, 0}, {199, 0}, {0, 179}, {199, 179}} << QList<QPoint>{{100, 50}, {2, 95}, {197, 95}}
        << QList<QPoint>{{100, 150}, {4, 150}} << u"surface"_s;
    // Right to left the first segment is the rightmost: its outer corners are
    // round, the one beside it is not.
    QTest::newRow("segmented, first selected")
        << u"KSegmentedButton { width: 240; segments: [{label: 'أ'}, {label: 'ب'}]; currentIndex: 0 }"_s
        << QList<QPoint>{{239, 0}, {239, 39}, {0, 0}} << QList<QPoint>{}
        << QList<QPoint>{{230, 20}, {125, 3}, {125, 36}} << u"secondaryContainer"_s;
}

void TestScreenshotsRender::rounding()
{
    QFETCH(QString, qml);
    QFETCH(QList<QPoint>, behind);
    QFETCH(QList<QPoint>, picture);
    QFETCH(QList<QPoint>, fill);
    QFETCH(QString, fillRole);

    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->setNetworkAccessManagerFactory(m_factory.get());
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    m_view->setColor(m_background);
    qml.replace(u"%PICTURE%"_s, m_server.baseUrl().resolved(QUrl(u"/square.png"_s)).toString());
    qml.replace(u"%WIDE%"_s, m_server.baseUrl().resolved(QUrl(u"/wide.png"_s)).toString());
    // The outermost item is the subject.
    const qsizetype open = qml.indexOf(u"{ width"_s);
    QVERIFY(open > 0);
    qml.insert(open + 1, u" objectName: 'subject'; x: 20; y: 20;"_s);
    QQmlComponent component(m_engine.get());
    component.setData(("import QtQuick\nimport Kivora\nItem { width: 280; height: 240\n"
                       "  LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n  "
                       + qml + "\n}")
                          .toUtf8(),
                      QUrl(u"qrc:/test/RenderHost.qml"_s));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    m_view->setContent(QUrl(), &component, root);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    auto *subject = root->findChild<QQuickItem *>(u"subject"_s);
    QVERIFY(subject);
    // Every picture in it shown, and faded in.
    const auto images = subject->findChildren<QQuickItem *>(u"picture"_s);
    for (QQuickItem *image : images)
        QTRY_COMPARE_WITH_TIMEOUT(image->opacity(), 1.0, 10000);
    if (images.isEmpty())
        QTest::qWait(300);

    const QImage shot = m_view->grabWindow();
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(u"[^a-z]+"_s), u"-"_s);
    shot.save(QDir(m_outDir).filePath(u"%1-%2.png"_s.arg(renderer(), name)));
    const QPoint origin(20, 20);
    for (const QPoint &p : behind)
        QVERIFY2(shot.pixelColor(origin + p) == m_background,
                 qPrintable(u"(%1, %2) is %3, not the background"_s.arg(p.x()).arg(p.y()).arg(
                     shot.pixelColor(origin + p).name())));
    for (const QPoint &p : picture)
        QVERIFY2(shot.pixelColor(origin + p) == m_pictureColor,
                 qPrintable(u"(%1, %2) is %3, not the picture"_s.arg(p.x()).arg(p.y()).arg(
                     shot.pixelColor(origin + p).name())));
    if (!fill.isEmpty()) {
        const QColor expected = AppTheme::instance()->property(fillRole.toLatin1()).value<QColor>();
        for (const QPoint &p : fill)
            QVERIFY2(shot.pixelColor(origin + p) == expected,
                     qPrintable(u"(%1, %2) is %3, not %4"_s.arg(p.x()).arg(p.y()).arg(
                         shot.pixelColor(origin + p).name(), expected.name())));
    }
}

QTEST_MAIN(TestScreenshotsRender)
#include "tst_screenshots_render.moc"
