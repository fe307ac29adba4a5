// The sections, feed and search screens' states against the local site,
// and against the in-process server for failures and late answers.

#include "state/app_scope.h"
#include "fake_server.h"
#include "screens/feed_screen.h"
#include "screens/search_screen.h"
#include "screens/sections_screen.h"
#include "site_env.h"
#include "utils/coro.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Ids are looked up by the fixtures' stable slugs.
qint64 idBySlug(Api &api, const QString &route, const QString &slug)
{
    ApiRequestOptions options;
    // hide_empty=false asks for terms without posts as well, so that emptyFeed can find a section
    // that holds none. The same query goes to the users route, where the slug does the picking.
    options.query = {{u"slug"_s, slug}, {u"hide_empty"_s, u"false"_s}};
    const ApiResponse response = blockingWait(api.requestTask("GET", route, options));
    // An error object or an empty list gives 0 instead of an exception from front(). Tests that
    // check for an id above 0 then stop at the lookup, before they load a feed with a meaningless
    // filter.
    if (!response.body.is_array() || response.body.empty())
        return 0;
    return response.body.front().value("id", 0);
}

void settle(PagedArticles &state)
{
    // The macro runs the event loop until both flags are down, for at most 20 seconds. It passes
    // at once when neither flag is up, so call it after the call that raises one. A time-out marks
    // the test failed but returns from this helper alone; the caller's next lines still run.
    QTRY_VERIFY_WITH_TIMEOUT(!state.loading() && !state.loadingMore(), 20000);
}

// Scrolled to the very end of a list of that many rows.
void scrollToEnd(PagedArticles &state)
{
    // Offset and extent are passed as the same value, so the distance left is 0 whatever height a
    // row is given here: 12 rows give onScroll(1440, 1440).
    const double extent = state.items()->count() * 120.0;
    state.onScroll(extent, extent);
}

// Builds records that hold an id and nothing else, numbered upwards, so a test can tell from an id
// which reply a row came from: pageOf(13, 2) is [{"id":13},{"id":14}], and a count of 0 gives [].
QByteArray pageOf(int firstId, int count)
{
    QByteArray body = "[";
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(firstId + i) + "}";
    return body + "]";
}

FakeServer::Reply pageReply(int firstId, int count, int totalPages, int delayMs = 0)
{
    FakeServer::Reply reply = FakeServer::json(pageOf(firstId, count));
    // WordPress sends the number of pages in this header, not in the body, so a fake reply needs
    // it for the state to know whether more pages follow.
    reply.headers.append({"X-WP-TotalPages", QByteArray::number(totalPages)});
    // A delay lets a test make an earlier request answer after a later one.
    reply.delayMs = delayMs;
    return reply;
}

} // namespace

class TestSiteFeeds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void feedOfOnePage();
    void feedOfThreePages();
    void emptyFeed();
    void failedFurtherPageIsRetried();
    void scrollTrigger_data();
    void scrollTrigger();
    void refreshDropsALateFurtherPage();
    void searchWithAndWithoutResults();
    void blankSearchDoesNothing();
    void staleSearchAnswersAreDropped();
    void sections();
    void sectionsFailureAndReload();
    void columns_data();
    void columns();
    void withoutASiteClientNothingIsAsked();

private:
    // Stays null when no site is configured. Tests that use it start with REQUIRE_SITE; the others
    // build their own Api on a FakeServer.
    std::unique_ptr<Api> m_site;
};

// QtTest calls this before each test function and each data row, so no test sees a client another
// one has used.
void TestSiteFeeds::init()
{
    if (!SiteEnv::siteUrl().isEmpty())
        m_site = std::make_unique<Api>(SiteEnv::siteUrl());
}

void TestSiteFeeds::feedOfOnePage()
{
    REQUIRE_SITE();
    FeedScreenState feed;
    feed.setApi(m_site.get());
    feed.setProperty("categoryId", idBySlug(*m_site, u"/wp/v2/categories"_s, u"environment"_s));
    QVERIFY(feed.loading()); // the loading view shows before anything is asked
    feed.load();
    settle(feed);
    QCOMPARE(feed.items()->count(), 1);
    QCOMPARE(feed.totalPages(), 1);
    QVERIFY(!feed.hasMore()); // the footer reads "انتهت النتائج"
    // With a single page in all, reaching the end must start nothing: loadingMore stays down and
    // the page stays 1.
    scrollToEnd(feed);
    QVERIFY(!feed.loadingMore());
    QCOMPARE(feed.page(), 1);
}

void TestSiteFeeds::feedOfThreePages()
{
    REQUIRE_SITE();
    FeedScreenState feed;
    feed.setApi(m_site.get());
    // The login name is looked up as a slug, so this relies on the fixture author having the same
    // text for both.
    const qint64 author = idBySlug(*m_site, u"/wp/v2/users"_s, SiteEnv::user("AUTHOR"));
    QVERIFY(author > 0);
    feed.setProperty("authorId", author);
    feed.load();
    settle(feed);
    // The fixture author has 29 articles: pages of 12, 12 and 5, which is why the count goes from
    // 12 to 29 over two further pages.
    QCOMPARE(feed.totalPages(), 3);
    QCOMPARE(feed.items()->count(), 12);
    for (int expectedPage : {2, 3}) {
        scrollToEnd(feed);
        // Checked before the event loop runs again, so onScroll itself has to raise the flag.
        // Otherwise settle would return at once and the page check would fail.
        QVERIFY(feed.loadingMore());
        settle(feed);
        QCOMPARE(feed.page(), expectedPage);
    }
    QCOMPARE(feed.items()->count(), 29);
    QVERIFY(!feed.hasMore());
    scrollToEnd(feed); // no page 4
    QVERIFY(!feed.loadingMore());
    // Looks at the rows of all three pages, since a further page asked for without the author
    // filter would bring in other people's articles.
    for (const Article &a : feed.items()->items())
        QCOMPARE(a.authorId, author);
}

void TestSiteFeeds::emptyFeed()
{
    REQUIRE_SITE();
    FeedScreenState feed;
    feed.setApi(m_site.get());
    const qint64 opinion = idBySlug(*m_site, u"/wp/v2/categories"_s, u"opinion"_s);
    // Tells a missing fixture section from one that exists and is empty, which is the case under
    // test.
    QVERIFY(opinion > 0);
    feed.setProperty("categoryId", opinion);
    feed.load();
    settle(feed);
    QCOMPARE(feed.items()->count(), 0);
    QVERIFY(feed.error().isEmpty());
    QVERIFY(!feed.hasMore());
}

void TestSiteFeeds::failedFurtherPageIsRetried()
{
    FakeServer server;
    int page2Asked = 0;
    // Page 1 gives ids 1 to 12. Page 2 is refused with a 503 the first time and gives ids 13 to 24
    // after that; the counter is captured by reference so the test can read it at the end.
    server.setHandler([&](const FakeServer::Request &request) {
        if (request.queryValue(u"page"_s) == u"1")
            return pageReply(1, 12, 3);
        if (++page2Asked == 1)
            return FakeServer::json("<html>busy</html>", 503);
        return pageReply(13, 12, 3);
    });
    Api api(server.baseUrl());
    FeedScreenState feed;
    feed.setApi(&api);
    feed.setProperty("tagId", 9);
    feed.load();
    settle(feed);
    scrollToEnd(feed);
    settle(feed);
    // Silent: the list stays, the footer keeps its spinner.
    QCOMPARE(feed.items()->count(), 12);
    // The page number must not move on a failure, or the next attempt would ask for page 3 and
    // leave a gap in the list.
    QCOMPARE(feed.page(), 1);
    QVERIFY(feed.hasMore());
    QVERIFY(feed.error().isEmpty());
    // Once the pause after a failure has passed, a scroll to the end asks again.
    feed.setRetryPause(std::chrono::milliseconds(0));
    scrollToEnd(feed);
    settle(feed);
    QCOMPARE(feed.page(), 2);
    QCOMPARE(feed.items()->count(), 24);
    QCOMPARE(page2Asked, 2);
    QCOMPARE(server.requests().last().queryValue(u"tags"_s), u"9"_s);
    // A filter that was not set is left out of the query altogether, not sent as 0.
    QVERIFY(!server.requests().last().hasQuery(u"categories"_s));
}

void TestSiteFeeds::scrollTrigger_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("maxExtent");
    QTest::addColumn<bool>("loads");
    // The rows fix the limit as strictly less than 700 px from the end: 2000 - 1301 = 699 loads,
    // 2000 - 1300 = 700 does not.
    QTest::newRow("at the end") << 2000.0 << 2000.0 << true;
    QTest::newRow("699 px before the end") << 1301.0 << 2000.0 << true;
    QTest::newRow("exactly 700 px before") << 1300.0 << 2000.0 << false;
    QTest::newRow("far away") << 0.0 << 2000.0 << false;
}

void TestSiteFeeds::scrollTrigger()
{
    QFETCH(double, offset);
    QFETCH(double, maxExtent);
    FakeServer server;
    server.setHandler([](const FakeServer::Request &) { return pageReply(1, 12, 2); });
    Api api(server.baseUrl());
    FeedScreenState feed;
    feed.setApi(&api);
    feed.load();
    settle(feed);
    // However many scroll events arrive, one request.
    for (int i = 0; i < 5; ++i)
        feed.onScroll(offset, maxExtent);
    QFETCH(bool, loads);
    // Read before any answer can arrive. The first of the five calls raises loadingMore and the
    // other four have to be ignored because of it, so the server sees two requests in all: page 1
    // and one further page.
    QCOMPARE(feed.loadingMore(), loads);
    settle(feed);
    QCOMPARE(server.requests().size(), loads ? 2 : 1);
}

void TestSiteFeeds::refreshDropsALateFurtherPage()
{
    FakeServer server;
    server.setHandler([](const FakeServer::Request &request) {
        if (request.queryValue(u"page"_s) == u"2")
            return pageReply(100, 12, 3, 500);
        return pageReply(1, 12, 3);
    });
    Api api(server.baseUrl());
    FeedScreenState feed;
    feed.setApi(&api);
    feed.load();
    settle(feed);
    // The task is kept so that its end can be awaited. After the refresh, settle can return while
    // the page 2 request, held back for 500 ms, is still open.
    QCoro::Task<void> late = feed.loadMoreTask(); // what a scroll to the end starts
    QVERIFY(feed.loadingMore());
    feed.load(); // pull to refresh while page 2 is on its way
    settle(feed);
    blockingWait(std::move(late)); // the late page has landed
    // Page 1, page 2, and page 1 again for the refresh. The late page carries ids 100 to 111; had
    // it been appended there would be 24 rows and the page would be 2.
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(feed.items()->count(), 12);
    QCOMPARE(feed.page(), 1);
    QCOMPARE(feed.items()->at(11).id, 12);
}

void TestSiteFeeds::searchWithAndWithoutResults()
{
    REQUIRE_SITE();
    SearchScreenState search;
    search.setApi(m_site.get());
    QVERIFY(!search.searched());
    search.search(u"  الزيتون  "_s);
    // The query is trimmed and set as soon as the search starts, before there is an answer.
    QCOMPARE(search.query(), u"الزيتون"_s);
    QVERIFY(search.loading());
    settle(search);
    QCOMPARE(search.items()->count(), 3);
    QVERIFY(!search.hasMore()); // footer: "3 نتيجة"

    search.search(u"البطاريق"_s);
    settle(search);
    // searched() stays true with no rows, which sets "nothing found" apart from "nothing asked
    // yet".
    QVERIFY(search.searched());
    QCOMPARE(search.items()->count(), 0);
    QCOMPARE(search.query(), u"البطاريق"_s);
    QVERIFY(search.error().isEmpty());
}

void TestSiteFeeds::blankSearchDoesNothing()
{
    FakeServer server;
    server.setReply(pageReply(1, 7, 1));
    Api api(server.baseUrl());
    SearchScreenState search;
    search.setApi(&api);
    search.search(u"   \t"_s);
    QVERIFY(!search.searched());
    QVERIFY(!search.loading());
    search.search(u"زيت"_s);
    settle(search);
    search.search(u" "_s);
    QCOMPARE(search.items()->count(), 7);
    QCOMPARE(search.query(), u"زيت"_s);
    // One request for three calls: a blank search is not sent, and the one after a real search
    // leaves its results and query in place.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().queryValue(u"search"_s), u"زيت"_s);
}

void TestSiteFeeds::staleSearchAnswersAreDropped()
{
    FakeServer server;
    server.setHandler([](const FakeServer::Request &request) {
        // The old word answers late, its first page after 600 ms and further pages after 300 ms,
        // with ids from 500. The new word answers without delay with ids 1 and 2, so the two
        // cannot be confused.
        if (request.queryValue(u"search"_s) == u"قديم")
            return pageReply(500, 12, 4, request.queryValue(u"page"_s) == u"1" ? 600 : 300);
        return pageReply(1, 2, 1);
    });
    Api api(server.baseUrl());
    SearchScreenState search;
    search.setApi(&api);

    // A first page that answers after a newer search.
    QCoro::Task<void> older = search.searchTask(u"قديم"_s);
    search.search(u"جديد"_s);
    settle(search);
    // The checks must come after the late answer has arrived; made earlier, they would pass even
    // if it overwrote the list.
    blockingWait(std::move(older)); // its late page has landed
    QCOMPARE(search.query(), u"جديد"_s);
    QCOMPARE(search.items()->count(), 2);
    QCOMPARE(search.items()->at(0).id, 1);

    // A further page of the old search that answers after a new one.
    search.search(u"قديم"_s);
    settle(search);
    QCoro::Task<void> further = search.loadMoreTask();
    QVERIFY(search.loadingMore());
    QCOMPARE(server.requests().last().queryValue(u"search"_s), u"قديم"_s);
    search.search(u"جديد"_s);
    settle(search);
    blockingWait(std::move(further)); // the old search's page 2 has landed
    QCOMPARE(search.items()->count(), 2);
    // An appended old page would have given 14 rows and page 2.
    QCOMPARE(search.page(), 1);
}

void TestSiteFeeds::sections()
{
    REQUIRE_SITE();
    SectionsScreenState sections;
    sections.setApi(m_site.get());
    QVERIFY(!sections.loaded());
    blockingWait(sections.loadTask());
    QVERIFY(sections.loaded());
    const QList<Term> &terms = *sections.categories();
    QVERIFY(terms.size() >= 5);
    bool sawOne = false;
    for (const Term &t : terms) {
        // Sections without articles are left out, while one with a single article has to stay,
        // hence the search for a count of 1.
        QVERIFY(t.count > 0);
        sawOne = sawOne || t.count == 1;
    }
    QVERIFY(sawOne);
}

void TestSiteFeeds::sectionsFailureAndReload()
{
    FakeServer server;
    // Captured by reference, so flipping it changes the server's next answer without a new server
    // or state.
    bool failing = false;
    server.setHandler([&](const FakeServer::Request &) {
        return failing ? FakeServer::json(R"({"message":"الخدمة متوقفة."})", 503)
                       : FakeServer::json(R"([{"id":1,"name":"سياسة","count":4}])");
    });
    Api api(server.baseUrl());
    SectionsScreenState sections;
    sections.setApi(&api);
    blockingWait(sections.loadTask());
    QCOMPARE(sections.categories()->size(), 1);

    // A reload keeps the grid while it runs.
    failing = true;
    // Started without waiting, so the lines up to blockingWait see the state in mid-reload.
    auto reload = sections.loadTask();
    QVERIFY(sections.loading()); // the refresh indicator spins until it ends
    QVERIFY(sections.loaded());
    QVERIFY(sections.error().isEmpty());
    blockingWait(std::move(reload));
    QCOMPARE(sections.error(), u"الخدمة متوقفة."_s);
    QVERIFY(!sections.loading());

    failing = false;
    blockingWait(sections.loadTask());
    QVERIFY(sections.error().isEmpty());
}

void TestSiteFeeds::columns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    // A tile is at most 240 px wide with 10 px between tiles. 241 px needs two columns, 490 = 240
    // + 10 + 240 still fits two, and 1280 needs six, as five would be (1280 - 40) / 5 = 248 px
    // wide.
    QTest::newRow("narrow") << 200.0 << 1;
    QTest::newRow("one full tile") << 240.0 << 1;
    QTest::newRow("just over") << 241.0 << 2;
    QTest::newRow("two full tiles") << 490.0 << 2;
    QTest::newRow("400") << 400.0 << 2;
    QTest::newRow("719") << 719.0 << 3;
    QTest::newRow("1280") << 1280.0 << 6;
}

void TestSiteFeeds::columns()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    const int n = SectionsScreenState::columnsFor(width);
    QCOMPARE(n, columns);
    // Takes the gaps off and shares out the rest: at 719 px with three columns, (719 - 20) / 3 =
    // 233.
    QVERIFY((width - 10 * (n - 1)) / n <= 240.0);
}

void TestSiteFeeds::withoutASiteClientNothingIsAsked()
{
    // Views built without the app (previews, tests of other screens) have
    // no shared Api: the screens wait instead of failing.
    QVERIFY(!AppScope::instance()->api());
    FeedScreenState feed;
    feed.load();
    QVERIFY(feed.loading());
    QVERIFY(feed.error().isEmpty());
    SearchScreenState search;
    search.search(u"زيت"_s);
    // Unlike the feed, which starts out loading, a search with no client must not show a spinner
    // that nothing would end.
    QVERIFY(!search.loading());
    SectionsScreenState sections;
    sections.load();
    QVERIFY(!sections.loaded());
    QVERIFY(sections.error().isEmpty());
}

QTEST_GUILESS_MAIN(TestSiteFeeds)
#include "tst_site_feeds.moc"
