// Rounded pictures, cards and segmented buttons as the renderer draws them,
// and the article body's pictures, tables, code and text as they are shown
// and as a screen reader is given them,
// in a real window (Xvfb). ctest runs this twice: on the default scene graph
// (OpenGL) and on the software one (QT_QUICK_BACKEND=software), which has
// no shaders for effects; the rounding must show on both. For each place a
// corner pixel shows what lies behind, and a pixel inside shows the picture
// or the fill, so that a blank, a square or a missing picture fails.

#include "fake_server.h"
#include "theme/app_theme.h"
#include "utils/network_cache.h"
#include "utils/url_launcher.h"
#include "widgets/article_content.h"

#include <QAccessible>
#include <QFile>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <functional>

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
    void smallPicturesKeepTheirSize();
    void picturesFallBackAlongTheirSources();
    void textSizeReachesEveryBlock();
    void tableBordersAndCodeScrollBar();
    void playersAndDefinitions();
    void screenReaderReadsTheWholeBody();
    void bodyLinksAreKeyboardStops();
    void shapesStayInsideTheirClip_data();
    void shapesStayInsideTheirClip();
    void viewerShowsTheLargeForm();
    void correctionsAreLinedInTheirMiddle_data();
    void correctionsAreLinedInTheirMiddle();

private:
    QString renderer() const;
    // An ArticleContent of `width` showing `html` (its "%S" the fake
    // server's address), its pictures loaded; the view is m_view.
    QQuickItem *showBody(QString html, int width, qreal textScale = 1);
    QList<QQuickItem *> shown(QQuickItem *root, const QString &name) const;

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
    QAccessible::setActive(true);
    m_server.setHandler([this](const FakeServer::Request &request) {
        FakeServer::Reply reply;
        reply.contentType = "image/png";
        // Body pictures: "/missing…" is not there; "/…-WxH.png" is W by H.
        static const QRegularExpression sized(u"-(\\d+)x(\\d+)\\.png$"_s);
        if (request.url.path().startsWith(u"/missing"_s)) {
            reply.status = 404;
            reply.contentType = "text/html";
            reply.body = "<h1>Not Found</h1>";
            return reply;
        }
        if (const QRegularExpressionMatch m = sized.match(request.url.path()); m.hasMatch()) {
            reply.body = FakeServer::png(m_pictureColor, QSize(m.captured(1).toInt(), m.captured(2).toInt()));
            return reply;
        }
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

QList<QQuickItem *> TestScreenshotsRender::shown(QQuickItem *root, const QString &name) const
{
    QList<QQuickItem *> out;
    // Through the visual tree: what Loaders and Repeaters make is not
    // always an object child.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == name)
                out << child;
            walk(child);
        }
    };
    walk(root);
    // In the order laid out, top to bottom.
    std::stable_sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return out;
}

QQuickItem *TestScreenshotsRender::showBody(QString html, int width, qreal textScale)
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->setNetworkAccessManagerFactory(m_factory.get());
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    m_view->setColor(Qt::white);
    html.replace(u"%S"_s, m_server.baseUrl().toString(QUrl::StripTrailingSlash));
    QQmlComponent component(m_engine.get());
    component.setData(
        u"import QtQuick\nimport Kivora\n"
        "Item { width: %1; height: 1000\n"
        "  LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n"
        "  ArticleContent { objectName: 'body'; x: 16; width: %2; textScale: %3\n"
        "    parsed: ArticleBlocks { objectName: 'blocks'; origin: '%4' } } }"_s.arg(width + 32)
            .arg(width)
            .arg(textScale)
            .arg(m_server.baseUrl().toString())
            .toUtf8(),
        QUrl(u"qrc:/test/BodyHost.qml"_s));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    m_view->setContent(QUrl(), &component, root);
    m_view->resize(width + 32, 1000);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        return nullptr;
    root->findChild<QObject *>(u"blocks"_s)->setProperty("html", html);
    auto *body = root->findChild<QQuickItem *>(u"body"_s);
    if (!QTest::qWaitFor([body] { return body->property("ready").toBool(); }, 10000))
        return nullptr;
    // Every picture either shown or given up on.
    QTest::qWaitFor([this, body] { return shown(body, u"pictureSpinner"_s).isEmpty(); }, 10000);
    return body;
}

// A picture smaller than the column is shown, and decoded, at its own size,
// centred; its caption is as wide as it and under it.
void TestScreenshotsRender::smallPicturesKeepTheirSize()
{
    QQuickItem *body = showBody(
        u"<p><img src=\"%S/x-300x200.png\" width=\"300\" height=\"200\" alt=\"صورة\"></p>"
        "<figure class=\"wp-block-image\"><img src=\"%S/y-240x160.png\" alt=\"\">"
        "<figcaption>Photo: Reuters</figcaption></figure>"
        "<figure class=\"wp-block-image alignright\"><img src=\"%S/z-200x100.png\" alt=\"\"></figure>"
        "<p><img src=\"%S/wide-1600x800.png\" width=\"1600\" height=\"800\" alt=\"\"></p>"_s,
        828);
    QVERIFY(body);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(body, u"contentPicture"_s).isEmpty(), 10000);
    const QList<QQuickItem *> pictures = shown(body, u"contentPicture"_s);
    QCOMPARE(pictures.size(), 4);
    for (QQuickItem *picture : pictures)
        QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1 /* Image.Ready */, 10000);
    const QRectF column(body->mapToScene(QPointF()), body->size());
    const auto rect = [](QQuickItem *item) { return QRectF(item->mapToScene(QPointF()), item->size()); };
    // Declared 300 by 200: shown and decoded so, in the column's middle.
    QCOMPARE(rect(pictures[0]).size(), QSizeF(300, 200));
    QCOMPARE(pictures[0]->property("implicitWidth").toReal(), 300.0);
    QVERIFY(std::abs(rect(pictures[0]).center().x() - column.center().x()) <= 1);
    // Undeclared: its decoded size, never blown up.
    QCOMPARE(rect(pictures[1]).size(), QSizeF(240, 160));
    QQuickItem *caption = shown(body, u"caption"_s).value(0);
    QVERIFY(caption);
    // Placed once the pictures' sizes have been laid out.
    QTRY_VERIFY(rect(caption).top() >= rect(pictures[1]).bottom());
    QCOMPARE(rect(caption).left(), rect(pictures[1]).left());
    QCOMPARE(rect(caption).width(), rect(pictures[1]).width());
    // A Latin caption reads from the left, in an Arabic body.
    QCOMPARE(caption->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
    // Aligned right as its block asks.
    QCOMPARE(rect(pictures[2]).right(), column.right());
    // Larger than the column: the column's width, decoded no larger.
    QCOMPARE(rect(pictures[3]).width(), column.width());
    QVERIFY(pictures[3]->property("implicitWidth").toReal() <= 832);
    const QImage shot = m_view->grabWindow();
    shot.save(QDir(m_outDir).filePath(u"%1-body-small-pictures.png"_s.arg(renderer())));
    const QPoint inside = rect(pictures[0]).center().toPoint();
    QCOMPARE(shot.pixelColor(inside), m_pictureColor);
    QVERIFY(shot.pixelColor(QPoint(int(column.left()) + 20, inside.y())) != m_pictureColor);
}

// A source that cannot be loaded gives way to the next one of the srcset;
// a picture whose every address fails keeps its place as a placeholder,
// described or not.
void TestScreenshotsRender::picturesFallBackAlongTheirSources()
{
    m_server.clearRequests();
    QQuickItem *body = showBody(
        u"<figure><img src=\"%S/missing-src.png\" width=\"1024\" height=\"512\" alt=\"\" "
        "srcset=\"%S/missing-big-1024x512.png 1024w, %S/good-768x384.png 768w, %S/small-300x150.png 300w\"></figure>"
        "<p><img src=\"%S/missing-lost.png\" alt=\"\"></p>"
        "<p><img src=\"/missing-relative.png\" alt=\"شعار\"></p>"_s,
        828);
    QVERIFY(body);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(body, u"contentPicture"_s).isEmpty(), 10000);
    const QList<QQuickItem *> pictures = shown(body, u"contentPicture"_s);
    QCOMPARE(pictures.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(pictures[0]->property("status").toInt(), 1, 10000);
    QVERIFY(pictures[0]->property("source").toUrl().path().endsWith(u"/good-768x384.png"_s));
    QStringList asked;
    for (const FakeServer::Request &request : m_server.requests())
        asked << request.url.path();
    // The best fit first, then the next one; the smaller one never needed.
    QVERIFY2(asked.indexOf(u"/missing-big-1024x512.png"_s) >= 0
                 && asked.indexOf(u"/missing-big-1024x512.png"_s) < asked.indexOf(u"/good-768x384.png"_s),
             qPrintable(asked.join(u' ')));
    QVERIFY(!asked.contains(u"/small-300x150.png"_s));
    // The lost ones, undescribed and unsized or read against the site, keep
    // their place.
    QTRY_COMPARE_WITH_TIMEOUT(shown(body, u"picturePlaceholder"_s).size(), 2, 10000);
    QVERIFY(asked.contains(u"/missing-relative.png"_s) || [this] {
        for (const FakeServer::Request &request : m_server.requests())
            if (request.url.path() == u"/missing-relative.png"_s)
                return true;
        return false;
    }());
    for (QQuickItem *box : shown(body, u"picturePlaceholder"_s))
        QVERIFY(box->height() >= 72);
}

// The reader's larger text reaches tables, code, players and captions.
void TestScreenshotsRender::textSizeReachesEveryBlock()
{
    const QString html
        = u"<table><tr><td>خلية</td><td>أخرى</td></tr></table>"
          "<pre>code line</pre>"
          "<figure class=\"wp-block-embed is-type-video\"><div class=\"wp-block-embed__wrapper\">"
          "<iframe src=\"https://www.youtube.com/embed/abc\"></iframe></div>"
          "<figcaption>تعليق الفيديو</figcaption></figure>"
          "<figure><img src=\"%S/x-300x200.png\" alt=\"\"><figcaption>تعليق الصورة</figcaption></figure>"_s;
    const auto sizes = [this, &html](qreal scale) {
        QMap<QString, int> out;
        QQuickItem *body = showBody(html, 600, scale);
        if (!body)
            return out;
        // Each text's size, left out when it is not there.
        const auto note = [&out](const QString &key, QQuickItem *item) {
            if (item)
                out[key] = item->property("font").value<QFont>().pixelSize();
        };
        QQuickItem *cell = shown(body, u"tableCell"_s).value(0);
        note(u"cell"_s, cell ? cell->childItems().value(0) : nullptr);
        note(u"code"_s, shown(body, u"code"_s).value(0));
        note(u"player"_s, shown(body, u"embedKind"_s).value(0));
        note(u"host"_s, shown(body, u"embedHost"_s).value(0));
        for (QQuickItem *caption : shown(body, u"caption"_s))
            note(u"caption "_s + QString::number(out.size()), caption);
        return out;
    };
    const QMap<QString, int> normal = sizes(1), large = sizes(1.5);
    QCOMPARE(normal.size(), 6);
    QCOMPARE(large.keys(), normal.keys());
    for (const QString &key : normal.keys())
        QVERIFY2(large[key] >= normal[key] * 1.4,
                 qPrintable(u"%1: %2 at 1, %3 at 1.5"_s.arg(key).arg(normal[key]).arg(large[key])));
}

// A stretched table's borders are all one pixel wide; code wider than the
// column shows its scroll bar before it is touched.
void TestScreenshotsRender::tableBordersAndCodeScrollBar()
{
    QQuickItem *body = showBody(
        u"<table><tr><td>١</td><td>٢</td><td>٣</td><td>٤</td><td>٥</td><td>٦</td><td>٧</td></tr>"
        "<tr><td>أ</td><td>ب</td><td>ج</td><td>د</td><td>هـ</td><td>و</td><td>ز</td></tr></table>"
        "<pre>a very long line of code that runs well past the width of the column, as code lines "
        "often do in technical articles about servers</pre>"_s,
        611);
    QVERIFY(body);
    QQuickItem *table = shown(body, u"table"_s).value(0);
    QVERIFY(table);
    QTRY_VERIFY(!table->property("natural").toList().isEmpty());
    QTest::qWait(0);
    QQuickItem *cell = shown(table, u"tableCell"_s).value(0);
    const QImage shot = m_view->grabWindow();
    shot.save(QDir(m_outDir).filePath(u"%1-body-table.png"_s.arg(renderer())));
    // Across the first row, above its text: each run of border colour is
    // one pixel wide, and there are eight of them.
    const int y = int(cell->mapToScene(QPointF(0, 3)).y());
    const QColor border = AppTheme::instance()->property("outlineVariant").value<QColor>();
    QList<int> runs;
    int run = 0;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        const bool isBorder = std::abs(c.red() - border.red()) + std::abs(c.green() - border.green())
                                  + std::abs(c.blue() - border.blue())
                              < 24;
        if (isBorder) {
            ++run;
        } else if (run) {
            runs << run;
            run = 0;
        }
    }
    QVERIFY2(runs == QList<int>(8, 1), qPrintable(QDebug::toString(runs)));

    QQuickItem *bar = shown(body, u"preScrollBar"_s).value(0);
    QVERIFY(bar);
    QTRY_VERIFY(bar->opacity() > 0.5);
    QVERIFY(bar->height() > 0);
}

// Players say what they are and keep their captions' direction; "//"
// addresses are the site's scheme; a definition stands in from the start side.
void TestScreenshotsRender::playersAndDefinitions()
{
    QFile embeds(QStringLiteral(KIVORA_TESTS_DIR "/bodies/embed-titles.html"));
    QFile definitions(QStringLiteral(KIVORA_TESTS_DIR "/bodies/small-things.html"));
    QVERIFY(embeds.open(QIODevice::ReadOnly) && definitions.open(QIODevice::ReadOnly));
    QQuickItem *body = showBody(QString::fromUtf8(embeds.readAll() + definitions.readAll()), 700);
    QVERIFY(body);
    const QList<QQuickItem *> cards = shown(body, u"embedCard"_s);
    QCOMPARE(cards.size(), 3);
    QCOMPARE(shown(cards[0], u"embedKind"_s).value(0)->property("text").toString(), u"فيديو — Interview"_s);
    QCOMPARE(shown(cards[0], u"embedHost"_s).value(0)->property("text").toString(), u"youtube.com"_s);
    QVERIFY(!shown(cards[0], u"embedOpen"_s).isEmpty());
    QCOMPARE(shown(cards[0], u"caption"_s).value(0)->property("effectiveHorizontalAlignment").toInt(),
             int(Qt::AlignLeft));
    QCOMPARE(shown(cards[1], u"caption"_s).value(0)->property("effectiveHorizontalAlignment").toInt(),
             int(Qt::AlignRight));
    // The video under "/wp-content/…" is the site's, with its button.
    QCOMPARE(shown(cards[2], u"embedHost"_s).value(0)->property("text").toString(), u"127.0.0.1"_s);
    QVERIFY(!shown(cards[2], u"embedOpen"_s).isEmpty());
    m_view->grabWindow().save(QDir(m_outDir).filePath(u"%1-body-players.png"_s.arg(renderer())));

    // The term bold at the start edge, its definition further in.
    QQuickItem *term = nullptr, *definition = nullptr;
    for (QQuickItem *p : shown(body, u"paragraph"_s)) {
        if (p->property("text").toString().contains(u"التضخم"_s))
            term = p;
        if (p->property("text").toString().contains(u"ارتفاع عام"_s))
            definition = p;
    }
    QVERIFY(term && definition);
    const qreal termRight = term->mapToScene(QPointF(term->width() - term->property("rightPadding").toReal(), 0)).x();
    const qreal definitionRight
        = definition->mapToScene(QPointF(definition->width() - definition->property("rightPadding").toReal(), 0)).x();
    QVERIFY2(termRight - definitionRight >= 20, qPrintable(u"%1 %2"_s.arg(termRight).arg(definitionRight)));
    QVERIFY(term->property("text").toString().contains(u"<b>"_s));
}

namespace {

// Every name, and text, in the accessibility tree under `node`, in order.
void collect(QAccessibleInterface *node, QStringList &names, QList<QAccessibleInterface *> &all, int depth = 0)
{
    if (!node || depth > 200)
        return;
    all << node;
    names << node->text(QAccessible::Name);
    if (QAccessibleTextInterface *text = node->textInterface())
        names << text->text(0, text->characterCount());
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), names, all, depth + 1);
}

} // namespace

// A screen reader finds every block of the body with its text, in reading
// order: paragraphs, headings with their level, list items with their
// marker, table cells with their place, captions, code, pictures by their
// description; links are links that open when pressed.
void TestScreenshotsRender::screenReaderReadsTheWholeBody()
{
    QString html;
    for (const char *name : {"table.html", "lists.html", "pre.html", "small-things.html", "mixed-direction.html"}) {
        QFile file(QStringLiteral(KIVORA_TESTS_DIR "/bodies/") + QLatin1String(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        html += QString::fromUtf8(file.readAll());
    }
    html += u"<p><img src=\"%S/x-300x200.png\" alt=\"الميناء\"><img src=\"%S/y-240x160.png\" alt=\"\"></p>"_s;
    QQuickItem *body = showBody(html, 700);
    QVERIFY(body);
    QStringList names;
    QList<QAccessibleInterface *> all;
    collect(QAccessible::queryAccessibleInterface(m_view.get()), names, all);
    const QString heard = names.join(u'\n');

    // Each block's text, as ArticleBlocks gives it, is there.
    const QVariantList blocks = ArticleContent::toVariant(ArticleContent::parse(html));
    int paragraphs = 0;
    for (const QVariant &v : blocks) {
        const QVariantMap block = v.toMap();
        const QString plain = block.value(u"plain"_s).toString();
        if (plain.isEmpty())
            continue;
        ++paragraphs;
        QVERIFY2(names.contains(plain), qPrintable(plain));
    }
    QVERIFY(paragraphs >= 25);
    QVERIFY(names.contains(u"13. استلم الميدالية"_s));
    QVERIFY(names.contains(u"• Running shoes"_s));
    QVERIFY(names.contains(u"Al Hilal Football Club"_s));
    QVERIFY(names.contains(u"جدول: أسعار الوقود لشهر يوليو"_s));
    QVERIFY(names.contains(u"الميناء"_s));
    QVERIFY(names.contains(u"صورة"_s));
    // In reading order: the first paragraph before the table's cells, the
    // lists after them.
    QVERIFY(heard.indexOf(u"أعلنت وزارة الطاقة"_s) < heard.indexOf(u"Al Hilal Football Club"_s));
    QVERIFY(heard.indexOf(u"Al Hilal Football Club"_s) < heard.indexOf(u"13. استلم الميدالية"_s));

    // Roles and places.
    QAccessibleInterface *heading = nullptr, *cell = nullptr, *link = nullptr;
    for (QAccessibleInterface *node : all) {
        const QString name = node->text(QAccessible::Name);
        if (name == u"Summary in English"_s)
            heading = node;
        if (name == u"Al Hilal Football Club"_s && node->role() != QAccessible::Link)
            cell = node;
        if (name == u"وزارة الطاقة"_s && node->role() == QAccessible::Link && !link)
            link = node;
    }
    QVERIFY(heading && cell && link);
    QCOMPARE(heading->role(), QAccessible::Heading);
    QVERIFY(heading->text(QAccessible::Description).contains(u'2'));
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Description), u"الصف 3، العمود 2"_s);
    QStringList opened;
    UrlLauncher::instance()->setOpener([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    QAccessibleActionInterface *actions = link->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(opened, QStringList{u"https://energy.example/prices"_s});
    UrlLauncher::instance()->setOpener({});
}

// Each link of the body is a stop on the keyboard road, in reading order
// (a paragraph's, a list item's, a table cell's), shown focused in its text,
// and opened by Enter or Space.
void TestScreenshotsRender::bodyLinksAreKeyboardStops()
{
    QQuickItem *body = showBody(
        u"<p>قالت <a href=\"https://a.example/1\">وزارة الطاقة</a> إن <a href=\"https://b.example/2\">الأسعار</a> "
        "ثابتة هذا الشهر.</p>"
        "<ul><li>انظر <a href=\"https://c.example/3\">الجدول الكامل</a></li></ul>"
        "<table><tr><td>المصدر</td><td><a href=\"https://d.example/4\">النشرة</a></td></tr></table>"_s,
        600);
    QVERIFY(body);
    QStringList opened;
    UrlLauncher::instance()->setOpener([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    const auto cleanUp = qScopeGuard([] { UrlLauncher::instance()->setOpener({}); });
    m_view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));

    // The paragraph's pixels in the link colour: the focused link is drawn
    // on it, so far more of them than for the link's letters alone.
    QQuickItem *paragraph = nullptr;
    for (QQuickItem *item : shown(body, u"paragraph"_s))
        if (item->property("plain").toString().startsWith(u"قالت"_s))
            paragraph = item;
    QVERIFY(paragraph);
    const auto linkPixels = [&] {
        const QImage shot = m_view->grabWindow();
        const QRectF box = paragraph->mapRectToScene(QRectF(0, 0, paragraph->width(), paragraph->height()));
        int n = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x)
                n += shot.pixelColor(x, y) == AppTheme::link() ? 1 : 0;
        return n;
    };
    const int unfocused = linkPixels();

    const QStringList expected{u"وزارة الطاقة"_s, u"الأسعار"_s, u"الجدول الكامل"_s, u"النشرة"_s};
    QStringList reached;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QQuickItem *focus = m_view->activeFocusItem();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), u"bodyLink"_s);
        reached << QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
        if (i == 0) {
            QVERIFY(QAccessible::queryAccessibleInterface(focus)->state().focusable);
            QTRY_VERIFY2(linkPixels() > 3 * unfocused + 200,
                         qPrintable(u"%1 against %2"_s.arg(linkPixels()).arg(unfocused)));
            QVERIFY(m_view->grabWindow().save(QDir(m_outDir).filePath(renderer() + u"-body-link-focused.png"_s)));
            QTest::keyClick(m_view.get(), Qt::Key_Return);
        }
        if (i == 3)
            QTest::keyClick(m_view.get(), Qt::Key_Space);
    }
    QCOMPARE(reached, expected);
    QCOMPARE(opened, (QStringList{u"https://a.example/1"_s, u"https://d.example/4"_s}));
    // Focus gone from the paragraph's links: drawn as before.
    QTRY_COMPARE(linkPixels(), unfocused);
}

// Shapes (icons, a spinner, the radio card's gradient) of cards scrolled out
// of a clipping strip, entirely or in part, are not drawn outside the strip,
// however the page around it moves.
void TestScreenshotsRender::shapesStayInsideTheirClip_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QColor>("shape");
    QTest::newRow("icons") << QByteArray(
        "KIcon { x: 10; y: 10; name: 'image_outlined'; size: 40; color: '#ff0000' }\n"
        "KIcon { x: 80; y: 60; name: 'visibility_outlined'; size: 24; color: '#ff0000' }")
                           << QColor(0xff0000);
    QTest::newRow("spinner") << QByteArray("KSpinner { x: 30; y: 20; size: 60; strokeWidth: 8; color: '#ff0000' }")
                             << QColor(0xff0000);
    QTest::newRow("radio card") << QByteArray("RadioCard { width: 120; height: 100 }") << AppTheme::brand();
}

void TestScreenshotsRender::shapesStayInsideTheirClip()
{
    QFETCH(QByteArray, card);
    QFETCH(QColor, shape);
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    m_view->setColor(Qt::white);
    QQmlComponent component(m_engine.get());
    component.setData(R"(import QtQuick
import Kivora
Item {
    width: 600; height: 320
    ListView {
        objectName: "strip"
        x: 150; y: 50; width: 300; height: 100
        orientation: ListView.Horizontal
        clip: true
        spacing: 4
        model: 8
        delegate: Rectangle {
            width: 120; height: 100; color: "#eeeeee"
            %1
        }
    }
})"_ba.replace("%1", card),
                      QUrl(u"qrc:/test/ClipHost.qml"_s));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    m_view->setContent(QUrl(), &component, root);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    auto *strip = root->findChild<QQuickItem *>(u"strip"_s);
    QVERIFY(strip);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const auto redOutside = [&](const QString &name) {
        const QImage shot = m_view->grabWindow();
        shot.save(QDir(m_outDir).filePath(u"%1-clip-%2-%3.png"_s.arg(renderer(), tag, name)));
        const QRect inside = QRectF(strip->mapToScene(QPointF()), strip->size()).toAlignedRect();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (!inside.contains(x, y) && std::abs(c.red() - shape.red()) < 60
                    && std::abs(c.green() - shape.green()) < 60 && std::abs(c.blue() - shape.blue()) < 60)
                    ++red;
            }
        return red;
    };
    QTRY_VERIFY(!strip->findChildren<QQuickItem *>().isEmpty());
    QCOMPARE(redOutside(u"start"_s), 0);
    // Scrolled so that cards sit wholly and partly beyond either edge.
    for (const qreal x : {190.0, 250.0, 370.0}) {
        strip->setProperty("contentX", x);
        QCOMPARE(redOutside(u"scrolled-%1"_s.arg(x)), 0);
        // The page around it moves; nothing is left behind.
        strip->setY(strip->y() + 37);
        QCOMPARE(redOutside(u"moved-%1"_s.arg(x)), 0);
    }
}

// A gallery's thumbnail opens in the viewer as the largest form the site
// offers; when that one cannot be had, as the thumbnail itself.
void TestScreenshotsRender::viewerShowsTheLargeForm()
{
    QQuickItem *body = showBody(
        u"<div class=\"gallery\"><figure class=\"gallery-item\"><a href=\"https://news.example/expo/a/\">"
        "<img width=\"150\" height=\"150\" src=\"%S/a-150x150.png\" alt=\"أ\" "
        "srcset=\"%S/a-150x150.png 150w, %S/a-1200x900.png 1200w, %S/a-300x225.png 300w\"></a></figure>"
        "<figure class=\"gallery-item\"><a href=\"https://news.example/expo/b/\">"
        "<img width=\"150\" height=\"150\" src=\"%S/b-150x150.png\" alt=\"ب\" "
        "srcset=\"%S/b-150x150.png 150w, %S/missing-b-1200x900.png 1200w\"></a></figure></div>"_s,
        700);
    QVERIFY(body);
    QQuickItem *first = shown(body, u"contentPicture"_s).value(0);
    QVERIFY(first);
    QTRY_COMPARE_WITH_TIMEOUT(first->property("status").toInt(), 1, 10000);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, first->mapToScene(QPointF(20, 20)).toPoint());
    QObject *viewer = body->findChild<QObject *>(u"pictureViewer"_s);
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->property("opened").toBool());
    QQuickItem *large = nullptr;
    QTRY_VERIFY((large = m_view->contentItem()->findChild<QQuickItem *>(u"viewerPicture"_s)) != nullptr
                || (large = viewer->findChild<QQuickItem *>(u"viewerPicture"_s)) != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(large->property("status").toInt(), 1, 10000);
    QVERIFY(large->property("source").toUrl().path().endsWith(u"/a-1200x900.png"_s));
    // Keys reach the window that has the keyboard (under Wine, not always
    // a window just shown).
    m_view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QTest::keyClick(m_view.get(), Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(large->property("source").toUrl().path().endsWith(u"/b-150x150.png"_s), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(large->property("status").toInt(), 1, 10000);
}

void TestScreenshotsRender::correctionsAreLinedInTheirMiddle_data()
{
    QTest::addColumn<QString>("paragraph"); // some of the paragraph's text
    QTest::addColumn<QString>("marked");    // its struck or inserted text; empty: all of it
    QTest::addColumn<bool>("strike");       // else inserted
    QTest::addColumn<int>("lines");         // lines of it to look at
    QTest::addColumn<qreal>("scale");       // the reader's text size, set once the body is shown

    QTest::newRow("Arabic del") << u"قال"_s << u"الوزير السابق للمالية"_s << true << 1 << 1.0;
    QTest::newRow("Latin s") << u"Officials"_s << u"denied every claim"_s << true << 1 << 1.0;
    QTest::newRow("Arabic strike") << u"وقع"_s << u"الحادث صباح الأحد"_s << true << 1 << 1.0;
    QTest::newRow("Latin strike") << u"Price"_s << u"one hundred"_s << true << 1 << 1.0;
    QTest::newRow("Arabic ins") << u"الموعد"_s << u"مساء الخميس المقبل"_s << false << 1 << 1.0;
    QTest::newRow("Latin ins") << u"Now"_s << u"on Thursday evening"_s << false << 1 << 1.0;
    QTest::newRow("Arabic del over two lines") << u"صحح هذا الخبر"_s << QString() << true << 2 << 1.0;
    QTest::newRow("Latin s over two lines") << u"The first version"_s << QString() << true << 2 << 1.0;
    QTest::newRow("Arabic del, larger text") << u"قال"_s << u"الوزير السابق للمالية"_s << true << 1 << 1.4;
    QTest::newRow("Latin ins, larger text") << u"Now"_s << u"on Thursday evening"_s << false << 1 << 1.4;
}

// Struck text is crossed through the middle of its x-height, in Arabic as
// in Latin, on every line it takes and at every text size; inserted text is
// underlined just under the baseline. The x-height is read off a line of x's in the same
// face: the rows of a line of ink as long as the marked text must lie in
// its middle half (struck) or within a quarter of an em under it (inserted).
void TestScreenshotsRender::correctionsAreLinedInTheirMiddle()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, marked);
    QFETCH(bool, strike);
    QFETCH(int, lines);
    QFETCH(qreal, scale);

    QFile file(QStringLiteral(KIVORA_TESTS_DIR "/bodies/corrections.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QQuickItem *body = showBody(u"<p>xxxxxxxxxxxxxxxx</p>"_s + QString::fromUtf8(file.readAll()), 420);
    QVERIFY(body);
    const QList<QQuickItem *> paragraphs = shown(body, u"paragraph"_s);
    QQuickItem *reference = paragraphs.value(0), *subject = nullptr;
    for (QQuickItem *p : paragraphs)
        if (p->property("text").toString().contains(paragraph))
            subject = p;
    QVERIFY(reference && subject);
    if (scale != 1) {
        const int before = subject->property("font").value<QFont>().pixelSize();
        body->setProperty("textScale", scale);
        QTRY_VERIFY(subject->property("font").value<QFont>().pixelSize() > before);
    }
    const QFont font = subject->property("font").value<QFont>();
    const int lineHeight = subject->property("lineHeight").toInt();
    QVERIFY(lineHeight > font.pixelSize());
    QVERIFY(subject->height() >= (lines - 1) * lineHeight + font.pixelSize());

    const QImage shot = m_view->grabWindow();
    const QString name = QString::fromLatin1(QTest::currentDataTag()).toLower().replace(u' ', u'-');
    shot.save(QDir(m_outDir).filePath(u"%1-body-lines-%2.png"_s.arg(renderer(), name)));
    const auto dark = [&shot](int x, int y) { return qGray(shot.pixel(x, y)) < 140; };
    const auto box = [](QQuickItem *item) { return QRectF(item->mapToScene(QPointF()), item->size()).toAlignedRect(); };

    // The x's ink, from the top of its text.
    const QRect ref = box(reference);
    int inkTop = -1, inkBottom = -1;
    for (int y = ref.top(); y < ref.top() + lineHeight; ++y)
        for (int x = ref.left(); x <= ref.right(); ++x)
            if (dark(x, y)) {
                if (inkTop < 0)
                    inkTop = y;
                inkBottom = y;
            }
    QVERIFY(inkTop >= 0);
    const qreal xTop = inkTop - ref.top(), baseline = inkBottom + 1 - ref.top(), xHeight = baseline - xTop;
    QVERIFY2(xHeight >= font.pixelSize() * 0.3, qPrintable(QString::number(xHeight)));

    const QRect text = box(subject);
    const qreal longEnough
        = marked.isEmpty() ? text.width() * 0.3 : QFontMetricsF(font).horizontalAdvance(marked) * 0.8;
    for (int line = 0; line < lines; ++line) {
        // The rows that a run of ink as long as the marked text crosses.
        const int top = text.top() + line * lineHeight;
        QList<int> rows;
        for (int y = top; y < top + lineHeight && y < shot.height(); ++y) {
            int longest = 0, run = 0;
            for (int x = text.left(); x <= text.right(); ++x) {
                run = dark(x, y) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= longEnough)
                rows << y - top;
        }
        const QString seen = u"line %1: rows %2; x-height from %3 to %4"_s.arg(line)
                                 .arg(QDebug::toString(rows))
                                 .arg(xTop)
                                 .arg(baseline);
        QVERIFY2(!rows.isEmpty(), qPrintable(seen));
        for (const int row : rows) {
            const qreal middle = row + 0.5;
            if (strike)
                QVERIFY2(middle >= xTop + xHeight / 4 && middle <= baseline - xHeight / 4, qPrintable(seen));
            else
                QVERIFY2(row >= baseline && middle <= baseline + font.pixelSize() * 0.25, qPrintable(seen));
        }
    }
}

QTEST_MAIN(TestScreenshotsRender)
#include "tst_screenshots_render.moc"
