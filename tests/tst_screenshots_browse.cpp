// The sections, feed and search screens in a real window (Xvfb): the
// sections grid at 400, 719 and 1280 px and search results, saved as PNG
// files into $KIVORA_SCREENSHOTS (default build/screenshots) to be looked
// at, with the layout facts of those pictures; then what the reader does:
// open a section's feed and go back with Escape, Ctrl+F, submit, clear, scroll
// for more. Content comes from the local site where the pictures should be
// real, and from the in-process server where requests must be counted.

#include "app_window.h"
#include "state/app_scope.h"
#include "fake_server.h"
#include "state/navigation.h"
#include "screens/sections_screen.h"
#include "site_env.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

QByteArray postJson(int id, const QString &title)
{
    return QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"title":{"rendered":")" + title.toUtf8()
           + R"("},"date_gmt":"2026-12-01T10:00:00"})";
}

FakeServer::Reply postsPage(int firstId, int count, int totalPages)
{
    QByteArray body = "[";
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + postJson(firstId + i, u"نتيجة البحث رقم %1"_s.arg(firstId + i));
    FakeServer::Reply reply = FakeServer::json(body + "]");
    reply.headers.append({"X-WP-TotalPages", QByteArray::number(totalPages)});
    return reply;
}

// The feed's and the search's article requests among everything the app
// asked: the home and radio tabs load unfiltered articles at launch too, and
// only a search or a filtered feed names a query or a filter.
QList<FakeServer::Request> postRequests(const FakeServer &server)
{
    QList<FakeServer::Request> posts;
    for (const FakeServer::Request &request : server.requests()) {
        if (request.queryValue(u"rest_route"_s) != u"/wp/v2/posts")
            continue;
        if (request.queryValue(u"search"_s).isEmpty() && request.queryValue(u"categories"_s).isEmpty()
            && request.queryValue(u"tags"_s).isEmpty() && request.queryValue(u"author"_s).isEmpty())
            continue;
        posts << request;
    }
    return posts;
}

// Pages of 12 articles, `totalPages` of them; everything else is empty.
FakeServer::Handler pagedPosts(int totalPages)
{
    return [totalPages](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) != u"/wp/v2/posts")
            return FakeServer::json("[]");
        const int page = request.queryValue(u"page"_s).toInt();
        return postsPage(page * 100, 12, totalPages);
    };
}

} // namespace

class TestScreenshotsBrowse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sectionsGrid_data();
    void sectionsGrid();
    void sectionTileOpensItsFeedAndEscapeGoesBack();
    void pullToRefreshKeepsTheGrid();
    void searchFromTheKeyboard_data();
    void searchFromTheKeyboard();
    void searchKeepsItsResultsAndItsQuery();
    void feedLoadsMoreNearTheEnd();
    void feedFailureAndRetry();

private:
    QQuickWindow *loadApp(Api *api, int width, int height = 800);
    void showTab(int index) { QVERIFY(m_app.showTab(index)); }
    void save(const QString &name) { QVERIFY(m_app.save(name)); }
    QQuickItem *root() const { return m_app.root(); }
    QQuickItem *topPage() const { return m_app.topPage(true); }

    AppWindow m_app;
    std::unique_ptr<Api> m_api;
    QQuickWindow *m_window = nullptr;
};

void TestScreenshotsBrowse::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
}

void TestScreenshotsBrowse::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void TestScreenshotsBrowse::cleanup()
{
    m_app.close();
    m_window = nullptr;
    AppScope::instance()->setApi(nullptr);
    m_api.reset();
}

QQuickWindow *TestScreenshotsBrowse::loadApp(Api *api, int width, int height)
{
    // The screens read the shared Api when they load, at once.
    AppScope::instance()->setApi(api);
    return m_window = m_app.load(width, height, true);
}

void TestScreenshotsBrowse::sectionsGrid_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<int>("width");
    QTest::newRow("light 400") << ThemeProvider::Light << 400;
    QTest::newRow("light 719") << ThemeProvider::Light << 719;
    QTest::newRow("dark 719") << ThemeProvider::Dark << 719;
    QTest::newRow("light 1280") << ThemeProvider::Light << 1280;
}

void TestScreenshotsBrowse::sectionsGrid()
{
    REQUIRE_SITE();
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(int, width);
    AppScope::instance()->theme()->set(mode);
    m_api = std::make_unique<Api>(SiteEnv::siteUrl());
    QVERIFY(loadApp(m_api.get(), width));
    showTab(1);

    QTRY_VERIFY_WITH_TIMEOUT(!m_app.shownAll(u"categoryTile"_s).isEmpty(), 20000);
    QTest::qWait(300);
    const QList<QQuickItem *> tiles = m_app.shownAll(u"categoryTile"_s);
    // The 1280 px window has its rail at the start edge; the grid is what is left.
    QQuickItem *grid = m_app.shown(u"sectionsGrid"_s);
    QVERIFY(grid);
    QSet<int> lefts;
    for (QQuickItem *tile : tiles) {
        const QRectF r = AppWindow::sceneRect(tile);
        QVERIFY2(r.width() <= 240.0, qPrintable(u"tile %1 px wide"_s.arg(r.width())));
        QVERIFY(r.width() > 100);
        QCOMPARE(qRound(r.width() / r.height() * 10), 24);
        lefts << qRound(r.left());
    }
    // As many columns as fit: 12 px margins on each side of the tab (the
    // rail, from 720 px, takes its own share of the window).
    QQuickItem *screen = m_app.shown(u"sectionsScreen"_s);
    const int columns = SectionsScreenState::columnsFor(screen->width() - 24);
    QVERIFY(columns >= (width < 600 ? 1 : 2));
    QCOMPARE(lefts.size(), std::min<int>(columns, tiles.size()));

    // Right to left: the first section sits at the start (right) edge, 12 px
    // in, and the next one 10 px to its left.
    const QRectF first = AppWindow::sceneRect(tiles.at(0));
    const QRectF second = AppWindow::sceneRect(tiles.at(1));
    QCOMPARE(qRound(AppWindow::sceneRect(screen).right() - first.right()), 12);
    QCOMPARE(qRound(first.left() - second.right()), 10);

    // Every count reads as the number and " مقال", whatever the number.
    bool sawOne = false;
    for (QQuickItem *tile : tiles) {
        const QString count = m_app.shown(u"count"_s, tile)->property("text").toString();
        QVERIFY2(count.endsWith(u" مقال"_s), qPrintable(count));
        sawOne = sawOne || count == u"1 مقال"_s;
    }
    QVERIFY(sawOne); // the one-article section

    save(u"sections-%1-%2"_s.arg(mode == ThemeProvider::Dark ? u"dark"_s : u"light"_s).arg(width));
    AppScope::instance()->theme()->set(ThemeProvider::Light);
}

void TestScreenshotsBrowse::sectionTileOpensItsFeedAndEscapeGoesBack()
{
    REQUIRE_SITE();
    m_api = std::make_unique<Api>(SiteEnv::siteUrl());
    QVERIFY(loadApp(m_api.get(), 719));
    showTab(1);
    // The site's answer, not the list stored by an earlier run.
    QQuickItem *environment = nullptr;
    const auto findEnvironment = [&] {
        for (QQuickItem *tile : m_app.shownAll(u"categoryTile"_s))
            if (m_app.shown(u"count"_s, tile)->property("text").toString() == u"1 مقال"_s)
                environment = tile;
        return environment != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findEnvironment(), 20000);
    const QString name = m_app.shown(u"name"_s, environment)->property("text").toString();

    Navigator *navigator = AppScope::instance()->navigator();
    QTest::mouseClick(m_window, Qt::LeftButton, {}, AppWindow::centreOf(environment));
    QTRY_COMPARE(navigator->depth(), 2);
    QTRY_VERIFY(topPage());
    QQuickItem *feed = topPage();
    QCOMPARE(feed->objectName(), u"feedScreen"_s);
    QCOMPARE(m_app.shown(u"appBarTitle"_s, feed)->property("text").toString(), name);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"feedList"_s, feed), 20000);
    QTRY_COMPARE(m_app.shownAll(u"title"_s, feed).size(), 1);
    // One page: the end of the feed at once.
    QQuickItem *footer = m_app.shown(u"footerText"_s, feed);
    QVERIFY(footer);
    QCOMPARE(footer->property("text").toString(), u"انتهت النتائج"_s);
    QVERIFY(!m_app.shown(u"footerSpinner"_s, feed));
    save(u"feed-one-page-719"_s);

    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(navigator->depth(), 1);
    // On the root screen Escape does nothing.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTest::qWait(200);
    QCOMPARE(navigator->depth(), 1);
    QCOMPARE(m_app.shown(u"rootScaffold"_s)->property("currentIndex").toInt(), 1);
}

void TestScreenshotsBrowse::pullToRefreshKeepsTheGrid()
{
    FakeServer server;
    int asked = 0;
    bool pulled = false;
    // The radio tab asks for the same sections at launch: only the asks after
    // the pull count, and only they see the new section.
    server.setHandler([&](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) != u"/wp/v2/categories")
            return FakeServer::json("[]");
        QByteArray body = R"([{"id":1,"name":"سياسة","count":4},{"id":2,"name":"رياضة","count":1})";
        if (pulled) {
            ++asked;
            body += R"(,{"id":3,"name":"صحة","count":9})";
        }
        FakeServer::Reply reply = FakeServer::json(body + "]");
        reply.delayMs = pulled ? 600 : 0;
        return reply;
    });
    m_api = std::make_unique<Api>(server.baseUrl());
    QVERIFY(loadApp(m_api.get(), 719));
    showTab(1);
    QTRY_COMPARE(m_app.shownAll(u"categoryTile"_s).size(), 2);
    QTest::qWait(300);
    pulled = true;

    // Drag the grid down past its top and let go.
    QQuickItem *grid = m_app.shown(u"sectionsGrid"_s);
    const QPoint start(int(AppWindow::sceneRect(grid).center().x()), int(AppWindow::sceneRect(grid).top()) + 30);
    QTest::mousePress(m_window, Qt::LeftButton, {}, start);
    for (int dy = 8; dy <= 200; dy += 8)
        QTest::mouseMove(m_window, start + QPoint(0, dy), 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, 200), 10);
    QTRY_COMPARE(asked, 1);

    // While it reloads, the grid stays and the indicator turns.
    QTest::qWait(150);
    QCOMPARE(m_app.shownAll(u"categoryTile"_s).size(), 2);
    QVERIFY(m_app.shown(u"refreshIndicator"_s));
    QVERIFY(!m_app.shown(u"sectionsLoading"_s));
    QTRY_COMPARE(m_app.shownAll(u"categoryTile"_s).size(), 3);
    QTRY_VERIFY(!m_app.shown(u"refreshIndicator"_s));
}

void TestScreenshotsBrowse::searchFromTheKeyboard_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 719;
    QTest::newRow("wide") << 1280;
}

void TestScreenshotsBrowse::searchFromTheKeyboard()
{
    REQUIRE_SITE();
    QFETCH(int, width);
    m_api = std::make_unique<Api>(SiteEnv::siteUrl());
    QVERIFY(loadApp(m_api.get(), width));
    QQuickItem *scaffold = m_app.shown(u"rootScaffold"_s);

    // From a pushed page: Ctrl+F goes back to the root, to the search tab,
    // with the cursor in the field.
    QVERIFY(Nav::author(1, u"كاتب"_s));
    Navigator *navigator = AppScope::instance()->navigator();
    QTRY_COMPARE(navigator->depth(), 2);
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(navigator->depth(), 1);
    QTRY_COMPARE(scaffold->property("currentIndex").toInt(), 3);
    QQuickItem *field = m_app.shown(u"searchField"_s);
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(m_app.shown(u"searchIdle"_s));

    // Leading and trailing spaces go before the query is sent and shown.
    field->setProperty("text", u"  الزيتون  "_s);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"searchResults"_s), 20000);
    QTRY_COMPARE(m_app.shownAll(u"title"_s, m_app.shown(u"searchResults"_s)).size(), 3);
    // The results' titles alone: another tab may still be fading out.
    for (QQuickItem *title : m_app.shownAll(u"title"_s, m_app.shown(u"searchResults"_s)))
        QVERIFY2(title->property("text").toString().contains(u"الزيتون"_s)
                     || title->property("text").toString().contains(u"زيت"_s),
                 qPrintable(title->property("text").toString()));
    QTRY_VERIFY(m_app.shown(u"footerText"_s));
    QCOMPARE(m_app.shown(u"footerText"_s)->property("text").toString(), u"3 نتيجة"_s);
    save(u"search-results-%1"_s.arg(width));

    // No results: the trimmed query in the message, no footer.
    field->setProperty("text", u" البطاريق"_s);
    QTest::keyClick(m_window, Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"searchNoResults"_s), 20000);
    QCOMPARE(m_app.shown(u"message"_s, m_app.shown(u"searchNoResults"_s))->property("text").toString(),
             u"لا نتائج لـ «\u2068البطاريق\u2069»."_s);
    QVERIFY(!m_app.shown(u"footerText"_s));
    if (width == 719)
        save(u"search-none-719"_s);
}

void TestScreenshotsBrowse::searchKeepsItsResultsAndItsQuery()
{
    FakeServer server;
    server.setHandler(pagedPosts(2));
    m_api = std::make_unique<Api>(server.baseUrl());
    QVERIFY(loadApp(m_api.get(), 900));
    // The hidden tab does not take the keyboard at launch; showing it does.
    QQuickItem *field = m_window->findChild<QQuickItem *>(u"searchField"_s);
    QVERIFY(field);
    QTest::qWait(300);
    QVERIFY(!field->hasActiveFocus());
    showTab(3);
    QTRY_VERIFY(field->hasActiveFocus());

    // Typing alone asks nothing, and neither does a blank submission.
    field->setProperty("text", u"   "_s);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTest::qWait(200);
    QCOMPARE(postRequests(server).size(), 0);
    QVERIFY(m_app.shown(u"searchIdle"_s));

    field->setProperty("text", u"زيت"_s);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(m_app.shown(u"searchResults"_s));
    QCOMPARE(postRequests(server).size(), 1);
    QCOMPARE(postRequests(server).at(0).queryValue(u"search"_s), u"زيت"_s);
    QCOMPARE(postRequests(server).at(0).queryValue(u"orderby"_s), u"relevance"_s);
    // Pages remain: the footer spins, no count yet.
    QVERIFY(m_app.shown(u"footerSpinner"_s));
    QVERIFY(!m_app.shown(u"footerText"_s));

    // The clear button empties the field and nothing else.
    QQuickItem *clear = m_app.shown(u"clearButton"_s);
    QVERIFY(clear);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, AppWindow::centreOf(clear));
    QTRY_COMPARE(field->property("text").toString(), QString());
    QVERIFY(!m_app.shown(u"clearButton"_s));
    QTest::qWait(200);
    QCOMPARE(postRequests(server).size(), 1);
    QQuickItem *list = m_app.shown(u"searchResults"_s);
    QVERIFY(list);

    // Further pages follow the submitted query, not what the field holds now.
    field->setProperty("text", u"شيء آخر"_s);
    const qreal end = list->property("contentHeight").toReal() - list->height() + list->property("originY").toReal();
    list->setProperty("contentY", end);
    QTRY_COMPARE(postRequests(server).size(), 2);
    QCOMPARE(postRequests(server).at(1).queryValue(u"search"_s), u"زيت"_s);
    QCOMPARE(postRequests(server).at(1).queryValue(u"page"_s), u"2"_s);
    QTRY_VERIFY(m_app.shown(u"footerText"_s));
    QCOMPARE(m_app.shown(u"footerText"_s)->property("text").toString(), u"24 نتيجة"_s);

    // An article opened from the results, Escape, another tab and back:
    // the results are still there and nothing was asked again.
    list->setProperty("contentY", list->property("originY").toReal());
    QTest::qWait(300);
    // The first title in view (the list also keeps some rows built outside it).
    QQuickItem *firstTitle = nullptr;
    for (QQuickItem *title : m_app.shownAll(u"title"_s, list))
        if (AppWindow::sceneRect(list).contains(AppWindow::sceneRect(title))
            && (!firstTitle || AppWindow::sceneRect(title).top() < AppWindow::sceneRect(firstTitle).top()))
            firstTitle = title;
    QVERIFY(firstTitle);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, AppWindow::centreOf(firstTitle));
    Navigator *navigator = AppScope::instance()->navigator();
    QTRY_COMPARE(navigator->depth(), 2);
    QTRY_VERIFY(topPage());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(navigator->depth(), 1);
    showTab(0);
    showTab(3);
    QTRY_VERIFY(m_app.shown(u"searchResults"_s));
    QCOMPARE(m_app.shown(u"searchResults"_s)->property("count").toInt(), 24);
    QCOMPARE(m_app.shown(u"footerText"_s)->property("text").toString(), u"24 نتيجة"_s);
    // (The article screen may ask for its own related articles.)
    const QList<FakeServer::Request> posts = postRequests(server);
    QCOMPARE(
        std::count_if(posts.begin(), posts.end(), [](const FakeServer::Request &r) { return r.hasQuery(u"search"_s); }),
        2);
}

void TestScreenshotsBrowse::feedLoadsMoreNearTheEnd()
{
    FakeServer server;
    server.setHandler(pagedPosts(3));
    m_api = std::make_unique<Api>(server.baseUrl());
    QVERIFY(loadApp(m_api.get(), 900, 700));
    Term tag;
    tag.id = 41;
    tag.name = u"انتخابات"_s;
    tag.taxonomy = u"post_tag"_s;
    QVERIFY(Nav::term(tag));
    QTRY_VERIFY(topPage() && topPage()->objectName() == u"feedScreen"_s);
    QQuickItem *feed = topPage();
    QTRY_VERIFY(m_app.shown(u"feedList"_s, feed));
    QQuickItem *list = m_app.shown(u"feedList"_s, feed);
    QCOMPARE(postRequests(server).size(), 1);
    QCOMPARE(postRequests(server).at(0).queryValue(u"tags"_s), u"41"_s);
    QVERIFY(!postRequests(server).at(0).hasQuery(u"categories"_s));

    // Near the top nothing more is asked.
    list->setProperty("contentY", list->property("originY").toReal() + 100);
    QTest::qWait(200);
    QCOMPARE(postRequests(server).size(), 1);

    const auto scrollToEnd = [list] {
        const qreal end
            = list->property("contentHeight").toReal() - list->height() + list->property("originY").toReal();
        list->setProperty("contentY", end);
    };
    for (int page : {2, 3}) {
        // The reader keeps scrolling to the end while the list settles.
        QTRY_VERIFY((scrollToEnd(), postRequests(server).size() == page));
        QCOMPARE(postRequests(server).last().queryValue(u"page"_s), QString::number(page));
        QTRY_COMPARE(list->property("count").toInt(), page * 12);
    }
    QTRY_VERIFY(m_app.shown(u"footerText"_s, feed));
    scrollToEnd();
    QCOMPARE(m_app.shown(u"footerText"_s, feed)->property("text").toString(), u"انتهت النتائج"_s);
    QTest::qWait(300);
    QCOMPARE(postRequests(server).size(), 3); // never a page 4
}

void TestScreenshotsBrowse::feedFailureAndRetry()
{
    FakeServer server;
    bool failing = true;
    server.setHandler([&](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) != u"/wp/v2/posts")
            return FakeServer::json("[]");
        if (failing)
            return FakeServer::json(R"({"code":"x","message":"<b>الخدمة</b> متوقفة."})", 500);
        return FakeServer::json("[]");
    });
    m_api = std::make_unique<Api>(server.baseUrl());
    QVERIFY(loadApp(m_api.get(), 719));
    QVERIFY(Nav::author(7, u"سارة"_s));
    QTRY_VERIFY(topPage() && topPage()->objectName() == u"feedScreen"_s);
    QQuickItem *feed = topPage();
    QCOMPARE(m_app.shown(u"appBarTitle"_s, feed)->property("text").toString(), u"مقالات سارة"_s);
    QTRY_VERIFY(m_app.shown(u"feedError"_s, feed));
    QCOMPARE(m_app.shown(u"message"_s, m_app.shown(u"feedError"_s, feed))->property("text").toString(),
             u"الخدمة متوقفة."_s);
    QCOMPARE(postRequests(server).at(0).queryValue(u"author"_s), u"7"_s);

    // Retry: the feed is empty now, and says so without a footer.
    failing = false;
    QQuickItem *retry = m_app.shown(u"retryButton"_s, feed);
    QVERIFY(retry);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, AppWindow::centreOf(retry));
    QTRY_VERIFY(m_app.shown(u"feedEmpty"_s, feed));
    QCOMPARE(m_app.shown(u"message"_s, m_app.shown(u"feedEmpty"_s, feed))->property("text").toString(),
             u"لا توجد مقالات هنا."_s);
    QVERIFY(!m_app.shown(u"footerText"_s, feed));
    QVERIFY(!m_app.shown(u"feedError"_s, feed));
}

QTEST_MAIN(TestScreenshotsBrowse)
#include "tst_screenshots_browse.moc"
