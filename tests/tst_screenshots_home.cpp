// The home tab of the whole app against the local site, in a real window
// (Xvfb): pictures in light and dark at 719 and 1280 px saved into
// $KIVORA_SCREENSHOTS (default build/screenshots) to be looked at, with the
// layout facts they must show; and the ticker's frame callbacks stopping
// while another tab, a pushed page or a hidden window keeps it out of sight.

#include "app.h"
#include "fake_server.h"
#include "navigation.h"
#include "screens/home_screen.h"
#include "services/storage.h"
#include "site_env.h"
#include "state/theme_provider.h"
#include "theme.h"
#include "utils/coro.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

class TestScreenshotsHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void homeTab_data();
    void homeTab();
    void tickerRunsOnlyWhileSeen();
    void bannerTaps();
    void pullToRefresh();
    void shortFirstPageAsksForTheNext();

private:
    QQuickWindow *loadApp(int width);
    QQuickItem *find(const QString &name) const;
    void setTheme(ThemeProvider::Mode mode);

    QTemporaryDir m_config;
    QString m_outDir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    Api *m_api = nullptr;
};

void TestScreenshotsHome::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() != "offscreen"_L1,
             "pictures need a real window: run under Xvfb with the xcb platform");
    REQUIRE_SITE();
    QVERIFY(m_config.isValid());
    // Nothing dismissed: the newest article shows as breaking news.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    Storage::setKeychainService(u"Kivora tests"_s);
    blockingWait(Storage::init());
    QQuickStyle::setStyle(u"Material"_s);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QVERIFY(AppTheme::loadFonts());
    m_api = new Api(SiteEnv::siteUrl(), this);
    AppScope::instance()->setApi(m_api);
    m_outDir = qEnvironmentVariable("KIVORA_SCREENSHOTS",
                                    QDir(QCoreApplication::applicationDirPath()).filePath(u"../screenshots"_s));
    QVERIFY(QDir().mkpath(m_outDir));
}

void TestScreenshotsHome::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
    Storage::setDismissedBreakingId(0);
}

void TestScreenshotsHome::cleanup()
{
    m_engine.reset();
}

void TestScreenshotsHome::setTheme(ThemeProvider::Mode mode)
{
    AppTheme *theme = AppTheme::instance();
    AppScope::instance()->theme()->set(mode);
    if (theme->isSwitching()) {
        QSignalSpy finished(theme, &AppTheme::switchFinished);
        QVERIFY(finished.wait(2000));
    }
}

QQuickWindow *TestScreenshotsHome::loadApp(int width)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->load(QUrl(u"qrc:/Kivora/Main.qml"_s));
    if (m_engine->rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!window)
        return nullptr;
    window->resize(width, 900);
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

namespace {

// Through the visual tree: list delegates and repeated items have no
// object parent to find them by.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

QQuickItem *TestScreenshotsHome::find(const QString &name) const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    return window ? findItem(window->contentItem(), name) : nullptr;
}

void TestScreenshotsHome::homeTab_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<int>("width");
    for (const auto mode : {ThemeProvider::Light, ThemeProvider::Dark})
        for (const int width : {719, 1280})
            QTest::addRow("%s %d", mode == ThemeProvider::Light ? "light" : "dark", width) << mode << width;
}

void TestScreenshotsHome::homeTab()
{
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(int, width);
    setTheme(mode);
    QQuickWindow *window = loadApp(width);
    QVERIFY(window);
    QTRY_COMPARE(window->width(), width);

    // The first page arrives and the list replaces the loading view.
    QTRY_VERIFY_WITH_TIMEOUT(find(u"homeList"_s) != nullptr, 20000);
    QQuickItem *home = find(u"homeScreen"_s);
    QQuickItem *ticker = find(u"headlinesTicker"_s);
    QQuickItem *list = find(u"homeList"_s);
    QVERIFY(home && ticker && list);
    QVERIFY(!find(u"homeLoading"_s)->isVisible());
    QVERIFY(!find(u"homeError"_s)->isVisible());
    QTRY_VERIFY(find(u"breakingBanner"_s) != nullptr);
    QTRY_VERIFY(find(u"galleryCarousel"_s) != nullptr);
    QTRY_VERIFY(find(u"featuredCard"_s) != nullptr);
    QCOMPARE(find(u"featuredCard"_s)->property("article").value<Article>().id,
             find(u"breakingBanner"_s)->property("article").value<Article>().id);

    // The ticker: 38 px high across the whole tab under the app bar, its red
    // label at the start (right) edge.
    const QRectF tickerRect = ticker->mapRectToScene(QRectF(0, 0, ticker->width(), ticker->height()));
    const QRectF homeRect = home->mapRectToScene(QRectF(0, 0, home->width(), home->height()));
    QCOMPARE(tickerRect.height(), 38.0);
    QCOMPARE(tickerRect.width(), homeRect.width());
    QCOMPARE(tickerRect.top(), homeRect.top() + 64);
    QQuickItem *label = find(u"tickerLabel"_s);
    const QRectF labelRect = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
    QCOMPARE(labelRect.right(), tickerRect.right());
    // The list starts right under it.
    const QRectF listRect = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    QCOMPARE(listRect.top(), tickerRect.bottom());

    // Let pictures and fades settle, then look at the strip's colours.
    QTest::qWait(1500);
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    const QColor strip = mode == ThemeProvider::Dark ? QColor(0x111A2E) : QColor(0xFFF1F1);
    // Below the text line, at the end (left) edge of the lane.
    QCOMPARE(shot.pixelColor(QPointF(tickerRect.left() + 2, tickerRect.bottom() - 2).toPoint()), strip);
    QCOMPARE(shot.pixelColor(QPointF(labelRect.left() + 3, labelRect.top() + 3).toPoint()), QColor(0xEF4444));
    QVERIFY(shot.save(QDir(m_outDir).filePath(
        u"home-%1-%2.png"_s.arg(mode == ThemeProvider::Light ? "light"_L1 : "dark"_L1).arg(width))));

    const QString theme = mode == ThemeProvider::Light ? u"light"_s : u"dark"_s;
    // Scrolled to the radio's header: the latest news follow the radio card.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 10), Q_ARG(int, 1 /* Beginning */));
    QTest::qWait(1000);
    QVERIFY(window->grabWindow().save(QDir(m_outDir).filePath(u"home-radio-%1-%2.png"_s.arg(theme).arg(width))));

    // Scrolled on until every page is in: the list ends with its end text.
    QObject *state = home->property("homeState").value<QObject *>();
    QVERIFY(state);
    for (int i = 0; i < 20 && state->property("hasMore").toBool(); ++i) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(!state->property("loadingMore").toBool(), 20000);
        QTest::qWait(100);
    }
    QVERIFY(!state->property("hasMore").toBool());
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(find(u"endText"_s) && find(u"endText"_s)->isVisible());
    QTest::qWait(1500);
    QVERIFY(window->grabWindow().save(QDir(m_outDir).filePath(u"home-end-%1-%2.png"_s.arg(theme).arg(width))));
}

void TestScreenshotsHome::tickerRunsOnlyWhileSeen()
{
    setTheme(ThemeProvider::Light);
    QQuickWindow *window = loadApp(1000);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"headlinesTicker"_s) != nullptr, 20000);
    QQuickItem *ticker = find(u"headlinesTicker"_s);
    QObject *frames = ticker->property("frames").value<QObject *>();
    QObject *motion = ticker->property("motion").value<QObject *>();
    QVERIFY(frames && motion);
    const auto running = [&] { return frames->property("running").toBool(); };
    const auto offset = [&] { return motion->property("offset").toDouble(); };
    QTRY_VERIFY(running());
    QTRY_VERIFY(offset() > 0);

    const auto click = [&](const QString &name) {
        QQuickItem *item = find(name);
        QVERIFY(item);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // Another tab: the strip stands still until home is shown again.
    click(u"railItem3"_s);
    QTRY_VERIFY(!running());
    double still = offset();
    QTest::qWait(300);
    QCOMPARE(offset(), still);
    click(u"railItem0"_s);
    QTRY_VERIFY(running());
    QTRY_VERIFY(offset() != still);

    // A page pushed over the tabs hides it too.
    QVERIFY(Nav::author(3, u"سارة"_s));
    QTRY_VERIFY(!running());
    QVERIFY(AppScope::instance()->navigator()->pop());
    QTRY_VERIFY(running());

    // So does a hidden or minimised window.
    window->hide();
    QTRY_VERIFY(!running());
    still = offset();
    QTest::qWait(300);
    QCOMPARE(offset(), still);
    window->show();
    QTRY_VERIFY(running());
    window->showMinimized();
    if (window->visibility() == QWindow::Minimized) // needs a window manager
        QTRY_VERIFY(!running());
    window->showNormal();
    QTRY_VERIFY(running());
}

void TestScreenshotsHome::bannerTaps()
{
    setTheme(ThemeProvider::Light);
    QQuickWindow *window = loadApp(1000);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"breakingBanner"_s) != nullptr, 20000);
    QTest::qWait(300);
    Navigator *navigator = AppScope::instance()->navigator();
    QCOMPARE(navigator->depth(), 1);
    const qint64 breaking = find(u"breakingBanner"_s)->property("article").value<Article>().id;
    QVERIFY(breaking > 0);
    const auto centreOf = [](QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };

    // The body opens the article.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(find(u"bannerBody"_s)));
    QTRY_COMPARE(navigator->depth(), 2);
    auto *stack = window->findChild<QObject *>(u"rootNavigator"_s);
    QVERIFY(stack);
    auto *top = stack->property("currentItem").value<QQuickItem *>();
    QCOMPARE(top->property("article").value<Article>().id, breaking);
    QVERIFY(navigator->pop());
    QTRY_COMPARE(navigator->depth(), 1);
    QTRY_VERIFY(find(u"dismissButton"_s) && find(u"dismissButton"_s)->isVisible());
    QTest::qWait(400);

    // The close button closes it for good, and opens nothing.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(find(u"dismissButton"_s)));
    QTRY_VERIFY(find(u"breakingBanner"_s) == nullptr);
    QTest::qWait(400);
    QCOMPARE(navigator->depth(), 1);
    QCOMPARE(Storage::dismissedBreakingId(), breaking);
    // The list now starts with the gallery's header.
    QQuickItem *list = find(u"homeList"_s);
    QQuickItem *header = find(u"sectionHeader"_s);
    QVERIFY(list && header);
    QVERIFY(header->mapToItem(list, QPointF(0, 0)).y() < 40);
}

void TestScreenshotsHome::pullToRefresh()
{
    setTheme(ThemeProvider::Light);
    QQuickWindow *window = loadApp(1000);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"homeList"_s) != nullptr, 20000);
    QQuickItem *home = find(u"homeScreen"_s);
    QObject *state = home->property("homeState").value<QObject *>();
    QQuickItem *list = find(u"homeList"_s);
    QTest::qWait(300);
    QSignalSpy loading(state, SIGNAL(changed()));

    // A short pull springs back and changes nothing; a long one reloads.
    const struct { int distance; bool reloads; } pulls[] = {{40, false}, {260, true}};
    for (const auto &pull : pulls) {
        list = find(u"homeList"_s);
        QTRY_VERIFY(list);
        QTest::qWait(300);
        loading.clear();
        const QPoint from = list->mapToScene(QPointF(list->width() / 2, 60)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 12; ++step) {
            QTest::mouseMove(window, from + QPoint(0, pull.distance * step / 12), 16);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, pull.distance), 16);
        if (pull.reloads) {
            QTRY_VERIFY(!loading.isEmpty());
            // Back from the loading view with page 1.
            QTRY_VERIFY_WITH_TIMEOUT(!state->property("loading").toBool() && find(u"homeList"_s), 20000);
            QCOMPARE(state->property("page").toInt(), 1);
        } else {
            QTest::qWait(600);
            QVERIFY(!state->property("loading").toBool());
            QCOMPARE(find(u"homeList"_s), list);
        }
    }
}

void TestScreenshotsHome::shortFirstPageAsksForTheNext()
{
    // Pages of one article, two pages: in a tall window the first one ends
    // within reach of the load, with nothing to scroll.
    FakeServer server;
    server.setHandler([](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) != u"/wp/v2/posts")
            return FakeServer::json("[]");
        const int page = request.queryValue(u"page"_s).toInt();
        const QByteArray id = QByteArray::number(100 - page);
        FakeServer::Reply reply = FakeServer::json(R"([{"id":)" + id + R"(,"title":{"rendered":"خبر قصير )" + id
                                                   + R"("},"date_gmt":"2026-12-01T10:00:00"}])");
        reply.headers.append({"X-WP-TotalPages", QByteArray("2")});
        reply.delayMs = page == 2 ? 800 : 0; // time to look at the first page alone
        return reply;
    });
    Api api(server.baseUrl());
    AppScope::instance()->setApi(&api);
    const auto restore = qScopeGuard([this] { AppScope::instance()->setApi(m_api); });
    const auto homePages = [&server] {
        // The home's own pages of 12 (the radio tab asks for its queue too).
        QStringList pages;
        for (const FakeServer::Request &request : server.requests())
            if (request.queryValue(u"rest_route"_s) == u"/wp/v2/posts" && request.queryValue(u"per_page"_s) == u"12"
                && !request.hasQuery(u"categories"_s))
                pages << request.queryValue(u"page"_s);
        return pages;
    };

    setTheme(ThemeProvider::Light);
    QQuickWindow *window = loadApp(1000);
    QVERIFY(window);
    window->resize(1000, 1000);
    QTRY_VERIFY(find(u"homeList"_s) != nullptr);
    QQuickItem *list = find(u"homeList"_s);
    QObject *state = find(u"homeScreen"_s)->property("homeState").value<QObject *>();

    // Without a scroll, the second page is asked for once and shown.
    QTRY_COMPARE(homePages().join(u','), u"1,2"_s);
    QCOMPARE(state->property("page").toInt(), 1);
    const qreal contentHeight = list->property("contentHeight").toReal() + list->property("bottomMargin").toReal();
    QVERIFY2(contentHeight - list->height() < HomeScreenState::kHomeLoadMoreDistance,
             qPrintable(u"the first page is %1 px high in a list of %2"_s.arg(contentHeight).arg(list->height())));
    QTRY_COMPARE(state->property("page").toInt(), 2);
    QCOMPARE(homePages().join(u','), u"1,2"_s);
    QTRY_VERIFY(find(u"endText"_s) && find(u"endText"_s)->isVisible());
    QVERIFY(window->grabWindow().save(QDir(m_outDir).filePath(u"home-short-pages.png"_s)));
}

QTEST_MAIN(TestScreenshotsHome)
#include "tst_screenshots_home.moc"
