// Reading that does not wait for the site, against the local demo site for
// the filling and a loopback address that refuses connections for the
// "no connection" part: the home and sections tabs start from what was last
// seen and fall back to it offline; an article opened once opens offline;
// saved articles; the article text size across a restart.

#include "fake_server.h"
#include "screens/article_screen.h"
#include "screens/home_screen.h"
#include "screens/saved_screen.h"
#include "screens/sections_screen.h"
#include "services/api.h"
#include "services/article_store.h"
#include "services/storage.h"
#include "site_env.h"
#include "state/radio_provider.h"
#include "state/saved_articles.h"
#include "utils/coro.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the list, so comparing two results checks the sequence as well as the
// articles in it.
QList<qint64> ids(const QList<Article> &articles)
{
    QList<qint64> result;
    for (const Article &a : articles)
        result.append(a.id);
    return result;
}

} // namespace

class TestSiteOffline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void homeStartsFromStore();
    void homeRequestUnchanged();
    void siteFailureShowsStoredCopy_data();
    void siteFailureShowsStoredCopy();
    void sectionsStartFromStore();
    void articleOpenedOnceOpensOffline();
    void saveListRemove();
    void textSizeAcrossRestart();

private:
    void reopenStore();

    // Holds the settings and the store files and is deleted with the test object. As the first
    // member it is destroyed last, after both clients.
    QTemporaryDir m_dir;
    // Null when no site is configured; tests that use it start with REQUIRE_SITE.
    std::unique_ptr<Api> m_site;
    // Points at an address where nothing listens, so each request fails as it would without a
    // connection.
    std::unique_ptr<Api> m_down;
};

void TestSiteOffline::initTestCase()
{
    // The directory and the keychain name are set before Storage::init, so that what it opens
    // belongs to the test and not to the user's own installation.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(u"config"_s).toUtf8());
    Storage::setKeychainService(u"Kivora offline tests"_s);
    blockingWait(Storage::init());
    QVERIFY(ArticleStore::open(m_dir.filePath(u"articles.sqlite"_s)));
    if (!SiteEnv::siteUrl().isEmpty())
        m_site = std::make_unique<Api>(SiteEnv::siteUrl());
    m_down = std::make_unique<Api>(FakeServer::closedOrigin());
}

void TestSiteOffline::cleanupTestCase()
{
    ArticleStore::close();
    Storage::close();
}

// Stands in for a restart: after closing and opening the same file, what can be read is what had
// reached the disk. It also puts the shared store back after a test that closed it or opened
// another file.
void TestSiteOffline::reopenStore()
{
    ArticleStore::close();
    QVERIFY(ArticleStore::open(m_dir.filePath(u"articles.sqlite"_s)));
}

// QtTest runs the slots in the order they are declared, and this one comes first while the store
// is still empty. Later tests put their own home list into the same file.
void TestSiteOffline::homeStartsFromStore()
{
    REQUIRE_SITE();
    // A first launch: nothing stored, the site's first page shown and kept.
    QList<qint64> seen;
    {
        HomeScreenState first;
        first.setApi(m_site.get());
        blockingWait(first.loadTask());
        QCOMPARE(first.error(), QString());
        QVERIFY(!first.fromStore());
        seen = ids(first.items()->items());
        QVERIFY(seen.size() > 5);
    }
    reopenStore(); // as a new run finds it

    // The next launch without a connection: the stored list at once, then
    // the quiet bar instead of the error.
    HomeScreenState offline;
    offline.setApi(m_down.get());
    // The task runs up to its first wait before this line returns. The checks before blockingWait
    // therefore see the stored list while the request is still open.
    QCoro::Task<void> load = offline.loadTask();
    QCOMPARE(ids(offline.items()->items()), seen);
    QVERIFY(!offline.loading());
    QVERIFY(offline.updating());
    // The view's rows include more than the articles, so their count must be above that of the
    // items.
    QVERIFY(offline.rows()->count() > seen.size());
    blockingWait(std::move(load));
    QVERIFY(offline.offline());
    QCOMPARE(offline.error(), QString());
    QVERIFY(!offline.updating());
    QCOMPARE(ids(offline.items()->items()), seen);
    // Retry, still offline: the list stays.
    blockingWait(offline.loadTask());
    QVERIFY(offline.offline());
    QCOMPARE(ids(offline.items()->items()), seen);

    // With the site back the answer replaces the stored list in place: the
    // rows that stay are not rebuilt.
    HomeScreenState online;
    online.setApi(m_site.get());
    QCoro::Task<void> refresh = online.loadTask();
    QVERIFY(online.fromStore());
    // Attached once the stored list is already in, so that filling the empty model does not count.
    // What is watched is the site's answer taking the place of the stored list; with the same
    // articles in it, no row may be removed and the model may not be reset.
    QSignalSpy resets(online.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(online.rows(), &QAbstractItemModel::rowsRemoved);
    blockingWait(std::move(refresh));
    QVERIFY(!online.fromStore());
    QVERIFY(!online.offline());
    QCOMPARE(ids(online.items()->items()), seen);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(removed.count(), 0);
}

void TestSiteOffline::homeRequestUnchanged()
{
    // The first page is asked for exactly as without a stored list.
    FakeServer server;
    server.setReply(FakeServer::json("[]"));
    Api api(server.baseUrl());
    // Without a store the lambda closes it and does not open it again, so the run with the store
    // has to come first and reopenStore has to follow the second run.
    auto requestWith = [&](bool stored) {
        if (!stored)
            ArticleStore::close();
        // Each run must return its own requests alone, or the counts of 1 below would not hold.
        server.clearRequests();
        HomeScreenState home;
        home.setApi(&api);
        blockingWait(home.loadTask());
        return server.requests();
    };
    reopenStore();
    ArticleStore::instance()->putList(u"home"_s, {ArticleStore::decode(R"({"id": 5, "title": "x"})").value()}, 2);
    ArticleStore::instance()->flush();
    const QList<FakeServer::Request> withStore = requestWith(true);
    const QList<FakeServer::Request> without = requestWith(false);
    reopenStore();
    QCOMPARE(withStore.size(), 1);
    QCOMPARE(without.size(), 1);
    QCOMPARE(withStore.first().method, without.first().method);
    // The raw query is compared, so a parameter added, dropped or moved because of the stored list
    // would show.
    QCOMPARE(withStore.first().rawQuery, without.first().rawQuery);
    QCOMPARE(withStore.first().queryValue(u"page"_s), u"1"_s);
}

void TestSiteOffline::siteFailureShowsStoredCopy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QString>("barText");
    // A refusal in the site's own words stands for the article; the lists
    // are the site's whatever it says, so they fall back on any failure.
    QTest::addColumn<bool>("articleFromStore");

    // The text tells whether the site answered at all: "unavailable" where a reply came but was of
    // no use, "unreachable" where none came in time.
    const QString unavailable = StoredCopyMessages::unavailable;
    const QString unreachable = StoredCopyMessages::unreachable;
    const QByteArray json = "application/json; charset=UTF-8";
    QTest::newRow("proxy's 502 page") << 502 << QByteArray("text/html") << QByteArray("<h1>Bad Gateway</h1>") << false
                                      << unavailable << true;
    // A JSON message alone does not make the article screen give up its copy: this 500 has one and
    // still falls back, while the 404 in the last row does not.
    QTest::newRow("site's 500") << 500 << json << QByteArray(R"({"code":"boom","message":"failure"})") << false
                                << unavailable << true;
    QTest::newRow("503 without a body") << 503 << json << QByteArray() << false << unavailable << true;
    QTest::newRow("malformed JSON") << 200 << json << QByteArray(R"([{"id": 5, "title": )") << false << unavailable
                                    << true;
    // This is valid JSON, a plain string, so it passes the parser and has to be caught when the
    // records are read.
    QTest::newRow("reply of the wrong shape")
        << 200 << json << QByteArray(R"("not a record")") << false << unavailable << true;
    QTest::newRow("time-out") << 200 << json << QByteArray() << true << unreachable << true;
    // The site says the article is gone, so showing the stored copy would be wrong. The bar text
    // in this row applies to the home and sections lists, which still fall back.
    QTest::newRow("gone (404)") << 404 << json
                                << QByteArray(R"({"code":"rest_post_invalid_id","message":"Invalid post ID."})")
                                << false << unavailable << false;
}

void TestSiteOffline::siteFailureShowsStoredCopy()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, stall);
    QFETCH(QString, barText);
    QFETCH(bool, articleFromStore);

    // What an earlier run kept: the home list, the sections, one article.
    const Article kept = ArticleStore::decode(R"({"id": 5, "title": "محفوظ", "content": "<p>نص محفوظ</p>"})").value();
    const Term section = Term::fromJson(Json::parse(R"({"id": 3, "name": "رياضة", "taxonomy": "category"})"));
    reopenStore();
    // Stored anew for each data row, because the row before it ended with a successful load that
    // answered with an empty list.
    ArticleStore::instance()->putList(u"home"_s, {kept}, 1);
    ArticleStore::instance()->putSections({section});
    // Marking the article as read is what puts it in the store with its body; the home list entry
    // is stored separately.
    ArticleStore::instance()->markRead(kept);
    // Flushed before the store is closed, so that the reopened file holds all three.
    ArticleStore::instance()->flush();
    reopenStore(); // as the next launch finds it

    FakeServer server;
    FakeServer::Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    reply.stall = stall;
    server.setReply(reply);
    Api api(server.baseUrl());
    // The stalled row ends when this limit runs out, so it is cut to 300 ms; each of the three
    // screens waits for it in turn.
    api.setInactivityTimeout(std::chrono::milliseconds(300));

    HomeScreenState home;
    home.setApi(&api);
    blockingWait(home.loadTask());
    QCOMPARE(home.error(), QString());
    QVERIFY(home.offline());
    QCOMPARE(home.offlineMessage(), barText);
    QCOMPARE(ids(home.items()->items()), QList<qint64>{5});

    SectionsScreenState sections;
    sections.setApi(&api);
    blockingWait(sections.loadTask());
    QCOMPARE(sections.error(), QString());
    QVERIFY(sections.offline());
    QCOMPARE(sections.offlineMessage(), barText);
    // Compares the whole section, not just its id, so a field lost on the way through the store
    // would show.
    QCOMPARE(*sections.categories(), QList<Term>{section});

    ArticleScreenState article;
    article.setApi(&api);
    article.setProperty("articleId", qint64(5));
    blockingWait(article.fetchTask());
    if (articleFromStore) {
        QCOMPARE(article.error(), QString());
        QVERIFY(article.offline());
        QCOMPARE(article.offlineMessage(), barText);
        QCOMPARE(article.article().content, kept.content);
    } else {
        // Nothing from the store may be shown, even though the article is there, and the error is
        // the site's own message.
        QVERIFY(!article.hasArticle());
        QVERIFY(!article.offline());
        QCOMPARE(article.error(), u"Invalid post ID."_s);
    }

    // The site back: the bar goes.
    server.setReply(FakeServer::json("[]"));
    // The same state loads again, so this shows that a good answer clears both the flag and the
    // text left by the failure.
    blockingWait(home.loadTask());
    QVERIFY(!home.offline());
    QCOMPARE(home.offlineMessage(), QString());
}

void TestSiteOffline::sectionsStartFromStore()
{
    REQUIRE_SITE();
    QList<Term> seen;
    {
        SectionsScreenState first;
        first.setApi(m_site.get());
        blockingWait(first.loadTask());
        // Empty until a load has succeeded, so it has to be checked before it is dereferenced.
        QVERIFY(first.categories());
        seen = *first.categories();
        QVERIFY(!seen.isEmpty());
    }
    reopenStore();

    SectionsScreenState offline;
    offline.setApi(m_down.get());
    QCoro::Task<void> load = offline.loadTask();
    QVERIFY(offline.loaded()); // at once, before the site answers
    QCOMPARE(*offline.categories(), seen);
    blockingWait(std::move(load));
    QVERIFY(offline.offline());
    QCOMPARE(offline.error(), QString());
    QCOMPARE(*offline.categories(), seen);

    // Nothing stored: the error, as before.
    ArticleStore::close();
    // Created after the store is closed, so it has nothing to start from and the connection error
    // must come through.
    SectionsScreenState bare;
    bare.setApi(m_down.get());
    blockingWait(bare.loadTask());
    QVERIFY(!bare.offline());
    QCOMPARE(bare.error(), ApiMessages::connection);
    // The tests that follow expect an open store.
    reopenStore();
}

void TestSiteOffline::articleOpenedOnceOpensOffline()
{
    REQUIRE_SITE();
    // A store of its own, so that only the opening keeps the article.
    const QString path = m_dir.filePath(u"opened.sqlite"_s);
    QVERIFY(ArticleStore::open(path));
    ApiArticleQuery query;
    query.perPage = 5;
    const Paged<Article> page = blockingWait(m_site->fetchArticles(query));
    QVERIFY(!page.items.isEmpty());
    const qint64 id = page.items.last().id;
    // Fetching a list through the client stores nothing by itself. This makes sure that the copy
    // found later comes from the article screen's own load.
    QVERIFY(!ArticleStore::instance()->article(id));

    {
        ArticleScreenState opened;
        opened.setApi(m_site.get());
        opened.setProperty("articleId", id);
        blockingWait(opened.fetchTask());
        QVERIFY(opened.hasArticle());
        QVERIFY(!opened.offline());
    }
    // Closed and opened on the same path, so the offline screen reads what was written to disk.
    ArticleStore::close();
    QVERIFY(ArticleStore::open(path));

    ArticleScreenState offline;
    offline.setApi(m_down.get());
    offline.setProperty("articleId", id);
    blockingWait(offline.fetchTask());
    QCOMPARE(offline.error(), QString());
    QVERIFY(offline.hasArticle());
    QVERIFY(offline.offline());
    QCOMPARE(offline.article().id, id);
    // The stored body must equal the one the site sent, not a shortened form of it.
    QCOMPARE(offline.article().content, page.items.last().content);
    // Parsing ends after fetchTask does, so the event loop has to run until the body is ready.
    QTRY_VERIFY(offline.showsArticle()); // its body parsed

    // One never opened: the connection error, as before.
    ArticleScreenState unknown;
    unknown.setApi(m_down.get());
    unknown.setProperty("articleId", qint64(987654321));
    blockingWait(unknown.fetchTask());
    QVERIFY(!unknown.hasArticle());
    QCOMPARE(unknown.error(), ApiMessages::connection);
    // Goes back from this test's own file to the shared one.
    reopenStore();
}

void TestSiteOffline::saveListRemove()
{
    reopenStore();
    const Article a = ArticleStore::decode(R"({"id": 71, "title": "أ", "content": "<p>نص أ</p>"})").value();
    const Article b = ArticleStore::decode(R"({"id": 72, "title": "ب", "content": "<p>نص ب</p>"})").value();
    SavedArticles *saved = SavedArticles::instance();
    // Empties the saved list first, as screen.empty() and the exact id lists below depend on it.
    for (const ArticleStore::SavedArticle &entry : ArticleStore::instance()->saved())
        saved->remove(entry.article);
    // One screen is kept for the whole test, so each check also shows that it follows changes made
    // elsewhere, by the article screen, by SavedArticles and by reopening the store.
    SavedScreenState screen;
    QVERIFY(screen.empty());

    // From the article screen, then from a card's menu.
    ArticleScreenState article;
    article.setArticle(a);
    QVERIFY(article.canSave());
    QVERIFY(!article.saved());
    QSignalSpy articleChanged(&article, &ArticleScreenState::changed);
    article.toggleSaved();
    QVERIFY(article.saved());
    QVERIFY(articleChanged.count() > 0);
    // Saved after 71, so 72 has to come first in the list.
    saved->save(b);
    QVERIFY(!screen.empty());
    QCOMPARE(ids(screen.items()->items()), (QList<qint64>{72, 71})); // newest saved first

    // Kept across runs, with the body to read offline.
    reopenStore();
    QCOMPARE(ids(screen.items()->items()), (QList<qint64>{72, 71}));
    // Index 1 is article 71, the older of the two; its full body has to survive the restart along
    // with the title.
    QCOMPARE(screen.items()->items().at(1).content, u"<p>نص أ</p>"_s);

    screen.remove(b);
    QCOMPARE(ids(screen.items()->items()), QList<qint64>{71});
    // The same call that saved the article now removes it, and the open list has to follow.
    article.toggleSaved();
    QVERIFY(!article.saved());
    QVERIFY(screen.empty());
    // A removal must reach the disk as well, or the article would be back after a restart.
    reopenStore();
    QVERIFY(screen.empty());
}

void TestSiteOffline::textSizeAcrossRestart()
{
    {
        ArticleScreenState screen;
        // Step 0 is the normal size, a scale of exactly 1.0.
        QCOMPARE(screen.textStep(), 0);
        QCOMPARE(screen.textScale(), 1.0);
        screen.growText();
        screen.growText();
        QCOMPARE(screen.textStep(), 2);
        QVERIFY(screen.textScale() > 1.2);
    }
    // The write is awaited before closing, so that the step is on disk when Storage is opened
    // again.
    blockingWait(Storage::flush());
    Storage::close();
    blockingWait(Storage::init());
    ArticleScreenState again;
    QCOMPARE(again.textStep(), 2);
    // Bounded both ways.
    for (int i = 0; i < 10; ++i)
        again.growText();
    // Ten more steps from 2 have to stop at the upper bound, and twenty back from there at the
    // lower one; the constants are used so that the range can change without touching the checks.
    QCOMPARE(again.textStep(), Storage::maxReadingTextStep);
    QVERIFY(!again.canGrowText());
    for (int i = 0; i < 20; ++i)
        again.shrinkText();
    QCOMPARE(again.textStep(), Storage::minReadingTextStep);
    QVERIFY(again.textScale() < 1.0);
    again.resetText();
    QCOMPARE(again.textStep(), 0);
    blockingWait(Storage::flush());
    // Read from Storage itself, which shows that the reset was stored and not just shown on the
    // screen.
    QCOMPARE(Storage::readingTextStep(), 0);
}

// Runs on a QCoreApplication, without a window system, and still has the event loop that
// blockingWait and QTRY_VERIFY need.
QTEST_GUILESS_MAIN(TestSiteOffline)
#include "tst_site_offline.moc"
