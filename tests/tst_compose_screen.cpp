// The composer's state: its validators as a table, what publishing sends,
// the lock while publishing, and what stays after a refusal. The site here
// is the in-process server; the real site is in tst_site_compose.

#include "private_storage.h"
#include "fake_server.h"
#include "screens/compose_screen.h"
#include "services/storage.h"
#include "state/auth_provider.h"
#include "state/draft_keeper.h"
#include "utils/coro.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The messages the validators must return word for word. The table rows below use these, with an
// empty string standing for an accepted value.
const QString kNoTitle = u"العنوان مطلوب"_s;
const QString kShort = u"النص قصير جدًا"_s;
// Sits exactly on the shortest body accepted, so the rows get their edge cases by cutting one unit
// or adding spaces. initTestCase() checks the length, because an edit to the text would otherwise
// move the edge unnoticed.
const QString kTwenty = u"عشرون حرفًا بالتمام!"_s; // 20 UTF-16 code units

} // namespace

class TestComposeScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void validators_data();
    void validators();
    void publishSends_data();
    void publishSends();
    void lockedWhilePublishing();
    void refusalKeepsEveryField();
    void nothingWithoutCredentials();
    void categories_data();
    void categories();
    void unpublishedArticleIsKeptForItsWriter();

private:
    // The order of the members matters: the provider holds a raw pointer to the Api, and the Api
    // talks to the server. Members are destroyed in reverse, so each goes before the one it
    // depends on.
    struct Site
    {
        FakeServer server;
        std::unique_ptr<Api> api;
        std::unique_ptr<AuthProvider> auth;
    };
    std::unique_ptr<Site> signedInSite(FakeServer::Reply postReply);

    PrivateStorage m_storage;
};

void TestComposeScreen::initTestCase()
{
    QCOMPARE(kTwenty.size(), 20);
    QVERIFY(m_storage.open(u"Kivora composer tests"_s));
}

void TestComposeScreen::init()
{
    // A login in one test must not sign in the next. QtTest calls this before each row of a table
    // too, not only before each function.
    Storage::forgetAllCredentials();
}

std::unique_ptr<TestComposeScreen::Site> TestComposeScreen::signedInSite(FakeServer::Reply postReply)
{
    auto site = std::make_unique<Site>();
    // The reply is captured by value because the handler goes on answering after this function has
    // returned.
    site->server.setHandler([postReply](const FakeServer::Request &request) {
        const QString route = request.queryValue(u"rest_route"_s);
        if (route == u"/kivora/v1/login"_s)
            return FakeServer::json(R"({"user":{"id":2,"username":"sara","roles":["author"]},"app_password":"pw"})");
        if (route == u"/wp/v2/categories"_s)
            return FakeServer::json(R"([{"id":3,"name":"اقتصاد"},{"id":5,"name":"رياضة"}])");
        // Whatever is neither the login nor the category list gets the caller's reply, so the
        // tests choose the answer to the publish call here.
        return postReply;
    });
    site->api = std::make_unique<Api>(site->server.baseUrl());
    site->auth = std::make_unique<AuthProvider>(site->api.get());
    // Waits for the login to end, so that the credentials are there before a test publishes. The
    // login request is then cleared, and tests count from zero.
    blockingWait(site->auth->login(u"sara"_s, u"secret"_s));
    site->server.clearRequests();
    return site;
}

void TestComposeScreen::validators_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("titleError");
    QTest::addColumn<QString>("bodyError");
    QTest::newRow("both empty") << u""_s << u""_s << kNoTitle << kShort;
    QTest::newRow("title of spaces") << u"   "_s << kTwenty << kNoTitle << u""_s;
    // The raw text is 3 + 19 + 3 = 25 units long, so a check made before trimming would wrongly
    // let it pass.
    QTest::newRow("19 units inside spaces") << u"عنوان"_s << u"   "_s + kTwenty.left(19) + u"\n  "_s << u""_s << kShort;
    QTest::newRow("20 units pass") << u"عنوان"_s << kTwenty << u""_s << u""_s;
    // Trimming leaves 20 of the 23 units, which is just enough. The title shows that a single
    // letter will do once its spaces are gone.
    QTest::newRow("20 units inside spaces pass") << u" ع "_s << u"\n"_s + kTwenty + u"  "_s << u""_s << u""_s;
    // Ten emoji are twenty code units.
    QTest::newRow("emoji count two units") << u"ع"_s << u"😀😀😀😀😀😀😀😀😀😀"_s << u""_s << u""_s;
}

void TestComposeScreen::validators()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, titleError);
    QFETCH(QString, bodyError);
    QCOMPARE(ComposeScreenState::validateTitle(title), titleError);
    QCOMPARE(ComposeScreenState::validateBody(body), bodyError);
}

void TestComposeScreen::publishSends_data()
{
    QTest::addColumn<qint64>("categoryId");
    QTest::newRow("no section") << qint64(0);
    QTest::newRow("one section") << qint64(5);
}

void TestComposeScreen::publishSends()
{
    QFETCH(qint64, categoryId);
    auto site = signedInSite(FakeServer::json(R"({"id":77,"title":{"rendered":"عنوان"},"status":"publish"})", 201));
    ComposeScreenState compose;
    compose.setApi(site->api.get());
    compose.setAuth(site->auth.get());
    QSignalSpy published(&compose, &ComposeScreenState::published);
    compose.setProperty("title", u"  عنوان  "_s);
    compose.setProperty("body", u"\n  "_s + kTwenty + u"\n\n"_s);
    compose.setProperty("categoryId", categoryId);
    // Returns when the whole attempt has ended, so the checks below can look once instead of
    // polling.
    blockingWait(compose.publishTask());

    QCOMPARE(published.count(), 1);
    QCOMPARE(published.first().first().value<Article>().id, 77);
    QVERIFY(compose.publishing()); // the screen is closing
    // start() was not called, so no category list was asked for and the single request is the post
    // itself.
    QCOMPARE(site->server.requests().size(), 1);
    const FakeServer::Request &post = site->server.requests().first();
    // The header is built from the app password in the login answer, "pw", and not from the
    // "secret" that was typed.
    QCOMPARE(post.header("Authorization"), (Credentials{u"sara"_s, u"pw"_s}).header());
    const Json body = Json::parse(post.body.toStdString());
    QCOMPARE(QString::fromStdString(body["title"].get<std::string>()), u"عنوان"_s);
    QCOMPARE(QString::fromStdString(body["content"].get<std::string>()), kTwenty);
    QCOMPARE(QString::fromStdString(body["status"].get<std::string>()), u"publish"_s);
    // A categoryId of 0 means no section: the key must be missing from the body, not sent as an
    // array holding 0. With 5 the body carries [5].
    if (categoryId)
        QVERIFY(body["categories"] == Json::array({categoryId}));
    else
        QVERIFY(!body.contains("categories"));
}

void TestComposeScreen::lockedWhilePublishing()
{
    FakeServer::Reply slow = FakeServer::json(R"({"id":78})", 201);
    // Holds back the answer so that the second publish() below surely comes while the first is
    // still under way.
    slow.delayMs = 300;
    auto site = signedInSite(slow);
    ComposeScreenState compose;
    compose.setApi(site->api.get());
    compose.setAuth(site->auth.get());
    QSignalSpy published(&compose, &ComposeScreenState::published);
    compose.setProperty("title", u"عنوان"_s);
    compose.setProperty("body", kTwenty);
    compose.publish();
    // publish() must take the lock before it returns. The event loop has not run yet, so a lock
    // taken later would leave room for a double tap.
    QVERIFY(compose.publishing());
    compose.publish();
    QTRY_COMPARE(published.count(), 1);
    QCOMPARE(site->server.requests().size(), 1);
}

void TestComposeScreen::refusalKeepsEveryField()
{
    // The site's message comes wrapped in a paragraph tag, and the error shown further down must
    // be the same text without it.
    auto site = signedInSite(
        FakeServer::json(R"({"code":"rest_cannot_create","message":"<p>عذرًا، غير مسموح لك بنشر المقالات.</p>"})", 403));
    ComposeScreenState compose;
    compose.setApi(site->api.get());
    compose.setAuth(site->auth.get());
    QSignalSpy published(&compose, &ComposeScreenState::published);
    // The outer spaces are there on purpose: trimming is for what is sent, and the fields must
    // come back exactly as typed.
    compose.setProperty("title", u" عنوان "_s);
    compose.setProperty("body", kTwenty + u" "_s);
    compose.setProperty("categoryId", 3);
    blockingWait(compose.publishTask());
    QCOMPARE(compose.error(), u"عذرًا، غير مسموح لك بنشر المقالات."_s);
    QVERIFY(!compose.publishing());
    QCOMPARE(published.count(), 0);
    QCOMPARE(compose.property("title").toString(), u" عنوان "_s);
    QCOMPARE(compose.property("body").toString(), kTwenty + u" "_s);
    QCOMPARE(compose.property("categoryId").toLongLong(), 3);

    // An invalid second attempt shows the field messages, sends nothing,
    // and a valid one clears the old error as it starts.
    compose.setProperty("title", u""_s);
    blockingWait(compose.publishTask());
    QCOMPARE(compose.titleError(), u"العنوان مطلوب"_s);
    // Still 1, which is the refused post from the first attempt.
    QCOMPARE(site->server.requests().size(), 1);
    compose.setProperty("title", u"عنوان"_s);
    // Uses publish() and not the awaited task, because the server refuses this attempt as well.
    // The cleared error can be seen only before that answer is read.
    compose.publish();
    QCOMPARE(compose.error(), QString());
    QCOMPARE(compose.titleError(), QString());
    // Lets the attempt finish before the state and the site are destroyed. The lock opens again
    // because this is a refusal; after a success it would stay closed.
    QTRY_VERIFY(!compose.publishing());
}

void TestComposeScreen::nothingWithoutCredentials()
{
    FakeServer server;
    Api api(server.baseUrl());
    AuthProvider auth(&api);
    ComposeScreenState compose;
    compose.setApi(&api);
    compose.setAuth(&auth);
    // Both fields are valid, so the missing credentials are the one thing that can stop this
    // attempt.
    compose.setProperty("title", u"عنوان"_s);
    compose.setProperty("body", kTwenty);
    blockingWait(compose.publishTask());
    QVERIFY(server.requests().isEmpty());
    QVERIFY(!compose.publishing());
    QCOMPARE(compose.error(), QString());
}

void TestComposeScreen::categories_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("names");
    // The ids run 5, 3, so sorting by id would break the expected order. The second name also
    // checks that the entity "&amp;" is turned into a plain "&".
    QTest::newRow("loaded in order") << 200
                                     << QByteArray(R"([{"id":5,"name":"رياضة"},{"id":3,"name":"اقتصاد &amp; أعمال"}])")
                                     << QStringList{u"رياضة"_s, u"اقتصاد & أعمال"_s};
    QTest::newRow("empty list") << 200 << QByteArray("[]") << QStringList{};
    QTest::newRow("failure hides the list") << 500 << QByteArray(R"({"code":"x","message":"خطأ"})") << QStringList{};
}

void TestComposeScreen::categories()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, names);
    FakeServer server;
    server.setReply(FakeServer::json(reply, status));
    Api api(server.baseUrl());
    ComposeScreenState compose;
    compose.setApi(&api);
    QSignalSpy loaded(&compose, &ComposeScreenState::categoriesChanged);
    compose.start();
    compose.start(); // once per opening
    QTRY_COMPARE(server.requests().size(), 1);
    // Gives the answer time to be read, and a second request time to arrive if the repeated
    // start() had sent one.
    QTest::qWait(100);
    QStringList got;
    for (const QVariant &term : compose.categoriesForView())
        got << term.value<Term>().name;
    QCOMPARE(got, names);
    QCOMPARE(server.requests().size(), 1);
}

// An article not published when the composer closes, or when the app quits,
// is in the next composer its writer opens, and only in theirs; once
// published it is gone.
void TestComposeScreen::unpublishedArticleIsKeptForItsWriter()
{
    // init() resets only the credentials, so a draft left in storage has to be cleared here.
    Storage::setArticleDraft({});
    auto site = signedInSite(FakeServer::json(R"({"id":79,"title":{"rendered":"مسودة"}})", 201));
    {
        ComposeScreenState compose;
        compose.setApi(site->api.get());
        compose.setAuth(site->auth.get());
        // Comes before the fields are filled, since start() is also what brings back a kept draft.
        compose.start();
        compose.setProperty("title", u"مسودة"_s);
        compose.setProperty("body", kTwenty);
        compose.setProperty("categoryId", 5);
        DraftKeeper::instance()->keepAll(); // as at a quit
        QVERIFY(Storage::articleDraft());
        QCOMPARE(Storage::articleDraft()->title, u"مسودة"_s);
        // Changed after keepAll(), so this title can reach the storage only when the composer
        // closes. The last composer looks for it.
        compose.setProperty("title", u"مسودة أخيرة"_s);
    } // closed without publishing

    // Someone else's composer (here, nobody's) starts empty and leaves it.
    {
        Api api(site->server.baseUrl());
        // Must come before the new provider is made, or that one would restore the writer's login.
        // The provider in site keeps its own credentials and serves as the writer again below.
        Storage::forgetAllCredentials();
        AuthProvider nobody(&api);
        // Until the restore has ended, missing credentials could simply mean that it is still
        // running.
        blockingWait(nobody.restoreFinished());
        QVERIFY(!nobody.credentials());
        ComposeScreenState other;
        other.setApi(&api);
        other.setAuth(&nobody);
        other.start();
        QCOMPARE(other.property("title").toString(), QString());
        QCOMPARE(other.property("body").toString(), QString());
    }
    QVERIFY(Storage::articleDraft());

    ComposeScreenState again;
    again.setApi(site->api.get());
    again.setAuth(site->auth.get());
    // Attached before start() so that it sees the restore, which must announce all three fields
    // with one signal.
    QSignalSpy fields(&again, &ComposeScreenState::fieldsChanged);
    again.start();
    QCOMPARE(fields.count(), 1);
    QCOMPARE(again.property("title").toString(), u"مسودة أخيرة"_s);
    QCOMPARE(again.property("body").toString(), kTwenty);
    QCOMPARE(again.property("categoryId").toLongLong(), 5);

    QSignalSpy published(&again, &ComposeScreenState::published);
    blockingWait(again.publishTask());
    QCOMPARE(published.count(), 1);
    // The composer is still open with its fields filled. Keeping drafts now must not write the
    // published article back.
    DraftKeeper::instance()->keepAll();
    QVERIFY(!Storage::articleDraft());
}

QTEST_GUILESS_MAIN(TestComposeScreen)
#include "tst_compose_screen.moc"
