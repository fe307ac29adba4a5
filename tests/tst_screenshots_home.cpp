// The home tab of the whole app against the local site, in a real window
// (Xvfb): pictures in light and dark at 719 and 1280 px saved into
// $KIVORA_SCREENSHOTS (default build/screenshots) to be looked at, with the
// layout facts they must show; and the ticker's frame callbacks stopping
// while another tab, a pushed page or a hidden window keeps it out of sight.

#include "app_window.h"
#include "desktop/covered_window.h"
#include "state/window_sight.h"
#include "state/app_scope.h"
#include "fake_server.h"
#include "state/navigation.h"
#include "screens/home_screen.h"
#include "services/storage.h"
#include "private_storage.h"
#include "site_env.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "utils/coro.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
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
    QQuickWindow *loadApp(int width) { return m_app.load(width, 900); }
    QQuickItem *find(const QString &name) const { return m_app.find(name); }

    PrivateStorage m_storage;
    AppWindow m_app;
    Api *m_api = nullptr;
};

void TestScreenshotsHome::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    REQUIRE_SITE();
    // Nothing dismissed: the newest article shows as breaking news.
    QVERIFY(m_storage.open(u"Kivora tests"_s));
    m_api = new Api(SiteEnv::siteUrl(), this);
    AppScope::instance()->setApi(m_api);
}

void TestScreenshotsHome::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
    // Nor may the app's own QML warn (a binding loop, a missing property).
    QTest::failOnWarning(QRegularExpression(u"^qrc:/Kivora/"_s));
    Storage::setDismissedBreakingId(0);
}

void TestScreenshotsHome::cleanup()
{
    m_app.close();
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
    QVERIFY(AppWindow::setTheme(mode));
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
    const QRectF tickerRect = AppWindow::sceneRect(ticker);
    const QRectF homeRect = AppWindow::sceneRect(home);
    QCOMPARE(tickerRect.height(), 38.0);
    QCOMPARE(tickerRect.width(), homeRect.width());
    QCOMPARE(tickerRect.top(), homeRect.top() + 64);
    QQuickItem *label = find(u"tickerLabel"_s);
    const QRectF labelRect = AppWindow::sceneRect(label);
    QCOMPARE(labelRect.right(), tickerRect.right());
    // The list starts right under it.
    const QRectF listRect = AppWindow::sceneRect(list);
    QCOMPARE(listRect.top(), tickerRect.bottom());

    // Once pictures and fades have settled, the strip's colours.
    m_app.settle();
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    const QColor strip = AppTheme::instance()->tickerBackground();
    // Below the text line, at the end (left) edge of the lane.
    QCOMPARE(shot.pixelColor(QPointF(tickerRect.left() + 2, tickerRect.bottom() - 2).toPoint()), strip);
    QCOMPARE(shot.pixelColor(QPointF(labelRect.left() + 3, labelRect.top() + 3).toPoint()), AppTheme::alert());
    const QString theme = mode == ThemeProvider::Light ? u"light"_s : u"dark"_s;
    QVERIFY(m_app.save(u"home-%1-%2"_s.arg(theme).arg(width)));
    // Scrolled to the radio's header: the latest news follow the radio card.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 10), Q_ARG(int, 1 /* Beginning */));
    QVERIFY(m_app.save(u"home-radio-%1-%2"_s.arg(theme).arg(width)));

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
    QVERIFY(m_app.save(u"home-end-%1-%2"_s.arg(theme).arg(width)));

    // By now the four other tabs have been built behind home, without a
    // warning from any of them (see init()).
    const QList<QQuickItem *> tabSlots = window->findChildren<QQuickItem *>(u"tabSlot"_s);
    QCOMPARE(tabSlots.size(), 4);
    for (QQuickItem *slot : tabSlots)
        QTRY_COMPARE_WITH_TIMEOUT(slot->property("status").toInt(), 1 /* Loader.Ready */, 10000);
}

void TestScreenshotsHome::tickerRunsOnlyWhileSeen()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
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
        m_app.click(item);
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

    // And a window wholly under another one, where the X server says so.
    QObject watchOwner;
    watchCoveredWindow(window, &watchOwner);
    QRasterWindow cover;
    cover.setGeometry(window->geometry().adjusted(-20, -20, 20, 20));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QTRY_VERIFY(WindowSight::instance()->covered());
    QTRY_VERIFY(!running());
    still = offset();
    QTest::qWait(300);
    QCOMPARE(offset(), still);
    // Partly in sight again: it moves.
    cover.setGeometry(window->geometry().adjusted(200, 0, 20, 20));
    QTRY_VERIFY(!WindowSight::instance()->covered());
    QTRY_VERIFY(running());
    QTRY_VERIFY(offset() != still);
}

void TestScreenshotsHome::bannerTaps()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QQuickWindow *window = loadApp(1000);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"breakingBanner"_s) != nullptr, 20000);
    QTest::qWait(300);
    Navigator *navigator = AppScope::instance()->navigator();
    QCOMPARE(navigator->depth(), 1);
    const qint64 breaking = find(u"breakingBanner"_s)->property("article").value<Article>().id;
    QVERIFY(breaking > 0);

    // The body opens the article.
    QTest::mouseClick(window, Qt::LeftButton, {}, AppWindow::centreOf(find(u"bannerBody"_s)));
    QTRY_COMPARE(navigator->depth(), 2);
    QQuickItem *top = m_app.topPage();
    QVERIFY(top);
    QCOMPARE(top->property("article").value<Article>().id, breaking);
    QVERIFY(navigator->pop());
    QTRY_COMPARE(navigator->depth(), 1);
    QTRY_VERIFY(find(u"dismissButton"_s) && find(u"dismissButton"_s)->isVisible());
    // The closing page slides out over home first; the tap is for home.
    QVERIFY(m_app.settle());

    // The close button closes it for good, and opens nothing.
    QTest::mouseClick(window, Qt::LeftButton, {}, AppWindow::centreOf(find(u"dismissButton"_s)));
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
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QQuickWindow *window = loadApp(1000);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"homeList"_s) != nullptr, 20000);
    QQuickItem *home = find(u"homeScreen"_s);
    QObject *state = home->property("homeState").value<QObject *>();
    QQuickItem *list = find(u"homeList"_s);
    QTest::qWait(300);
    QSignalSpy loading(state, SIGNAL(changed()));

    // A short pull springs back and changes nothing; a long one reloads.
    const struct
    {
        int distance;
        bool reloads;
    } pulls[] = {{40, false}, {260, true}};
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

    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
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
    QVERIFY(m_app.save(u"home-short-pages"_s));
}

QTEST_MAIN(TestScreenshotsHome)
#include "tst_screenshots_home.moc"
