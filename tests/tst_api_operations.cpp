// What each site operation sends and how it reads answers the real site
// cannot be made to give on demand.

#include "fake_server.h"
#include "private_storage.h"
#include "services/api.h"
#include "services/storage.h"
#include "utils/coro.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the parameter names in the order the request holds them, values left out. Comparing the
// whole list catches a parameter that is missing, added or moved, where a lookup by name would
// catch only a missing one.
QStringList keysOf(const FakeServer::Request &request)
{
    QStringList keys;
    for (const auto &[key, value] : request.query)
        keys << key;
    return keys;
}

// Callers compare dump() of the parsed body with dump() of a parsed literal, so spacing in the raw
// bytes does not count, while an extra or missing key does.
Json bodyOf(const FakeServer::Request &request)
{
    return Json::parse(request.body.toStdString());
}

// The data tables carry this as an int, so a row casts on the way in and the test casts the result
// of outcomeOf before comparing.
enum class Outcome { Value, Api, Format };

// Runs the task to its end and drops its value, so a test that needs the value has to make the
// call again. The message is written only for an ApiException; after a value or a FormatException
// it stays as the caller left it, and signInReplies counts on that for its empty expectations. An
// exception of another type passes through to the test.
template<typename T>
Outcome outcomeOf(QCoro::Task<T> task, QString *message = nullptr)
{
    try {
        blockingWait(std::move(task));
        return Outcome::Value;
    } catch (const ApiException &e) {
        if (message)
            *message = e.message();
        return Outcome::Api;
    } catch (const FormatException &) {
        return Outcome::Format;
    }
}

} // namespace

class TestApiOperations : public QObject
{
    Q_OBJECT

private slots:
    void articleQueries_data();
    void articleQueries();
    void totalPages_data();
    void totalPages();
    void listsSkipNonObjects();
    void listFailsAsAWhole();
    void otherQueries();
    void commentBodies();
    void postBodies();
    void counters_data();
    void counters();
    void readerIdOnCountersOnly();
    void signInReplies_data();
    void signInReplies();
    void registrationBody();
    void articlesAskedAhead();
    void articlesAskedAheadFailure();
};

// A 0 in a filter column means the filter is not set. The expected text is the sent query as
// key=value pairs joined by single spaces, in sending order, so moving a parameter in the Api
// breaks these rows.
void TestApiOperations::articleQueries_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<qint64>("category");
    QTest::addColumn<qint64>("tag");
    QTest::addColumn<qint64>("author");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults") << 1 << 0LL << 0LL << 0LL << ""
                              << "rest_route=/wp/v2/posts page=1 per_page=12 _embed=1 orderby=date";
    // An empty search adds no search parameter and keeps orderby=date; page 2 shows that the page
    // number is passed on.
    QTest::newRow("empty search") << 2 << 0LL << 0LL << 0LL << ""
                                  << "rest_route=/wp/v2/posts page=2 per_page=12 _embed=1 orderby=date";
    QTest::newRow("search")
        << 1 << 0LL << 0LL << 0LL << "الطاقة الشمسية"
        << "rest_route=/wp/v2/posts page=1 per_page=12 _embed=1 orderby=relevance search=الطاقة الشمسية";
    // With a search text the order changes from date to relevance, and the filters follow in a
    // fixed order: categories, tags, author, search.
    QTest::newRow("all filters")
        << 3 << 4LL << 9LL << 2LL << "x"
        << "rest_route=/wp/v2/posts page=3 per_page=12 _embed=1 orderby=relevance categories=4 "
           "tags=9 author=2 search=x";
}

void TestApiOperations::articleQueries()
{
    QFETCH(int, page);
    QFETCH(qint64, category);
    QFETCH(qint64, tag);
    QFETCH(qint64, author);
    QFETCH(QString, search);
    FakeServer server;
    server.setReply(FakeServer::json("[]"));
    Api api(server.baseUrl());
    ApiArticleQuery query;
    query.page = page;
    // Assigned only when not zero, so that the other rows run with the query's own defaults
    // instead of an explicit 0.
    if (category)
        query.categoryId = category;
    if (tag)
        query.tagId = tag;
    if (author)
        query.authorId = author;
    query.search = search;
    blockingWait(api.fetchArticles(query));
    QStringList sent;
    // The values are compared decoded: the Arabic search text of the "search" row is expected as
    // typed, its space included.
    for (const auto &[key, value] : server.requests().first().query)
        sent << key + u'=' + value;
    QTEST(sent.join(u' '), "expected");
}

// A missing or non-numeric header counts as one page, but a "0" from the site is kept as 0 and not
// raised to 1.
void TestApiOperations::totalPages_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("pages");
    QTest::newRow("absent") << QByteArray() << 1;
    QTest::newRow("three") << QByteArray("3") << 3;
    QTest::newRow("not a number") << QByteArray("many") << 1;
    QTest::newRow("zero") << QByteArray("0") << 0;
}

void TestApiOperations::totalPages()
{
    QFETCH(QByteArray, header);
    FakeServer server;
    FakeServer::Reply reply = FakeServer::json(R"([{"id":1},{"id":2}])");
    // isNull, not isEmpty: the default-made QByteArray of the "absent" row stands for no header at
    // all, which is not the same as a header with an empty value.
    if (!header.isNull())
        reply.headers.append({"X-WP-TotalPages", header});
    server.setReply(reply);
    Api api(server.baseUrl());
    const Paged<Article> page = blockingWait(api.fetchArticles());
    QCOMPARE(page.items.size(), 2);
    QTEST(page.totalPages, "pages");
}

// Six entries come back, four of them a number, a text, a null and a list. Those are passed over
// without an error, and the object after them is still read, so two terms remain.
void TestApiOperations::listsSkipNonObjects()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"([{"id":1,"name":"أ"}, 5, "x", null, [], {"id":2,"name":"ب"}])"));
    Api api(server.baseUrl());
    const QList<Term> terms = blockingWait(api.fetchCategories());
    QCOMPARE(terms.size(), 2);
    QCOMPARE(terms.last().name, u"ب"_s);
}

// The counterpart of listsSkipNonObjects: an entry that is an object but holds a field of the
// wrong type is not skipped, it fails the whole answer. Here the good {"id":1} is lost along with
// {"id":"2"}.
void TestApiOperations::listFailsAsAWhole()
{
    FakeServer server;
    Api api(server.baseUrl());
    server.setReply(FakeServer::json(R"([{"id":1}, {"id":"2"}])"));
    QCOMPARE(outcomeOf(api.fetchArticles()), Outcome::Format);
    // A single object where a list is due is a format failure too, not a list of one.
    server.setReply(FakeServer::json(R"({"id":1})"));
    QCOMPARE(outcomeOf(api.fetchComments(1)), Outcome::Format);
    // A post id has to be a JSON integer; 1.5 is refused, not rounded.
    server.setReply(FakeServer::json(R"([{"post": 1.5}])"));
    QCOMPARE(outcomeOf(api.fetchComments(1)), Outcome::Format);
}

void TestApiOperations::otherQueries()
{
    FakeServer server;
    Api api(server.baseUrl());
    server.setReply(FakeServer::json("{\"id\": 44}"));
    QCOMPARE(blockingWait(api.fetchArticle(44)).id, 44);
    server.setReply(FakeServer::json("[]"));
    blockingWait(api.fetchCategories());
    blockingWait(api.fetchComments(44));

    // Read after the last call, so indexes 0, 1 and 2 are the article, the categories and the
    // comments, in the order asked above.
    const auto &requests = server.requests();
    QCOMPARE(requests[0].queryValue("rest_route"), u"/wp/v2/posts/44"_s);
    QCOMPARE(keysOf(requests[0]), (QStringList{"rest_route", "_embed"}));
    QCOMPARE(keysOf(requests[1]), (QStringList{"rest_route", "per_page", "orderby", "order", "hide_empty"}));
    QCOMPARE(requests[1].queryValue("orderby"), u"count"_s);
    QCOMPARE(requests[1].queryValue("order"), u"desc"_s);
    QCOMPARE(requests[1].queryValue("hide_empty"), u"true"_s);
    QCOMPARE(keysOf(requests[2]), (QStringList{"rest_route", "post", "per_page", "orderby", "order"}));
    QCOMPARE(requests[2].queryValue("order"), u"asc"_s);
    QCOMPARE(requests[2].queryValue("per_page"), u"100"_s);
}

void TestApiOperations::commentBodies()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"id":5,"author_name":"سارة","content":{"rendered":"<p>شكرا</p>"}})"));
    Api api(server.baseUrl());
    const Credentials auth{u"sara"_s, u"app pass"_s};
    // Signed in: no guest name or e-mail, even when given.
    blockingWait(api.postComment(3, u"شكرا"_s, auth, u"اسم"_s, u"a@b.c"_s));
    const auto &request = server.requests().first();
    // The whole body is compared, so a guest name or e-mail slipping in beside the two expected
    // keys would fail here.
    QCOMPARE(bodyOf(request).dump(), Json::parse(R"({"post":3,"content":"شكرا"})").dump());
    // The expected value comes from the same Credentials, so this proves that the header is sent,
    // not how it is encoded.
    QCOMPARE(request.header("Authorization"), auth.header());
}

// The two calls differ only in their category list: an empty one leaves the key out of the body,
// {4, 7} is sent as a list of numbers.
void TestApiOperations::postBodies()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"id":90,"title":{"rendered":"عنوان"}})"));
    Api api(server.baseUrl());
    const Credentials auth{u"sara"_s, u"app pass"_s};
    QCOMPARE(blockingWait(api.createPost(auth, u"عنوان"_s, u"<p>نص</p>"_s, {})).id, 90);
    blockingWait(api.createPost(auth, u"عنوان"_s, u"<p>نص</p>"_s, {4, 7}));

    const auto &requests = server.requests();
    QCOMPARE(keysOf(requests[0]), (QStringList{"rest_route", "_embed"}));
    QCOMPARE(requests[0].header("Authorization"), auth.header());
    // Comparing the whole body also proves that "categories" is absent, and not sent as an empty
    // list, which the site would have to interpret.
    QCOMPARE(bodyOf(requests[0]).dump(),
             Json::parse(R"({"title":"عنوان","content":"<p>نص</p>","status":"publish"})").dump());
    QCOMPARE(bodyOf(requests[1])["categories"].dump(), std::string("[4,7]"));
}

// A counter that is missing, null or in an answer that is not an object reads as 0, while one of
// the wrong type is a format failure. 12.0 fails although it is a whole number, because it is
// written as a float. In the Format rows the value column is not looked at.
void TestApiOperations::counters_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("value");

    QTest::newRow("view") << "view" << QByteArray(R"({"views":12})") << int(Outcome::Value) << 12LL;
    QTest::newRow("view list") << "view" << QByteArray("[12]") << int(Outcome::Value) << 0LL;
    QTest::newRow("view missing") << "view" << QByteArray(R"({"shares":3})") << int(Outcome::Value) << 0LL;
    QTest::newRow("view null") << "view" << QByteArray(R"({"views":null})") << int(Outcome::Value) << 0LL;
    QTest::newRow("view float") << "view" << QByteArray(R"({"views":12.0})") << int(Outcome::Format) << 0LL;
    QTest::newRow("share") << "share" << QByteArray(R"({"shares":7})") << int(Outcome::Value) << 7LL;
    // The answer holds several kinds; the count of the kind sent (wow, 5) must be returned, not
    // the first one (like, 2).
    QTest::newRow("react reads its kind")
        << "react" << QByteArray(R"({"like":2,"wow":5})") << int(Outcome::Value) << 5LL;
    QTest::newRow("react text") << "react" << QByteArray(R"({"wow":"5"})") << int(Outcome::Format) << 0LL;
}

void TestApiOperations::counters()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    QFETCH(qint64, value);
    FakeServer server;
    server.setReply(FakeServer::json(body));
    Api api(server.baseUrl());
    // Calling the lambda starts the request, so it is called in just one of the two branches below
    // and the server sees one request per row. It captures by reference and must not outlive this
    // function.
    auto task = [&]() -> QCoro::Task<qint64> {
        if (op == u"view")
            return api.incrementView(8);
        if (op == u"share")
            return api.share(8);
        return api.react(8, u"wow"_s, true);
    };
    if (outcome == int(Outcome::Value))
        QCOMPARE(blockingWait(task()), value);
    else
        QCOMPARE(int(outcomeOf(task())), outcome);
    const auto &request = server.requests().first();
    // Reached by the failing rows as well: what is sent does not depend on how the answer reads.
    // The counters go out with an empty body and without sign-in.
    QVERIFY(request.body.isEmpty());
    QVERIFY(!request.hasHeader("Authorization"));
}

// The counters learn who counts from a random id kept in the preferences;
// no other request carries it.
void TestApiOperations::readerIdOnCountersOnly()
{
    PrivateStorage storage;
    QVERIFY(storage.open(u"Kivora reader id tests"_s));
    FakeServer server;
    // Each counter route answers with its own key alone, so a count of 3 comes back only if the
    // right key is read. The empty list serves the two fetches at the end, comments and articles.
    server.setHandler([](const FakeServer::Request &request) {
        const QString route = request.queryValue(u"rest_route"_s);
        if (route.startsWith(u"/kivora/v1/view/"))
            return FakeServer::json(R"({"views":3})");
        if (route.startsWith(u"/kivora/v1/share/"))
            return FakeServer::json(R"({"shares":3})");
        if (route.startsWith(u"/kivora/v1/react/"))
            return FakeServer::json(R"({"love":3})");
        return FakeServer::json("[]");
    });
    Api api(server.baseUrl());
    QCOMPARE(blockingWait(api.incrementView(8)), 3);
    QCOMPARE(blockingWait(api.react(8, u"love"_s, true)), 3);
    QCOMPARE(blockingWait(api.share(8)), 3);
    QCOMPARE(blockingWait(api.fetchComments(8)).size(), 0);
    (void)blockingWait(api.fetchArticles());

    const QByteArray id = Storage::readerId().toLatin1();
    // The id is 32 lower-case hexadecimal digits; it is printed when the check fails.
    QVERIFY2(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(QString::fromLatin1(id)).hasMatch(), id.constData());
    const auto &requests = server.requests();
    QCOMPARE(requests.size(), 5);
    // Requests 0 to 2 are view, react and share, and must carry the id; 3 and 4 are the comments
    // and the articles, and must not. Adding a call above shifts these ranges.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(requests.at(i).header("X-Kivora-Reader"), id);
    for (int i = 3; i < 5; ++i)
        QVERIFY(!requests.at(i).hasHeader("X-Kivora-Reader"));

    // Made once: the same id after the preferences are read again.
    Storage::close();
    Storage::open();
    QCOMPARE(Storage::readerId().toLatin1(), id);
    QVERIFY(QFile(storage.path()).exists());
}

// Without a usable app_password the answer is an ApiException with a readable message, also when
// the whole answer is a list. With the password there but the user missing or not an object, it is
// a FormatException, which leaves the message column empty.
void TestApiOperations::signInReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");

    QTest::newRow("good") << QByteArray(
        R"({"user":{"id":2,"username":"sara","name":"سارة","roles":["author"]},"app_password":"p w"})")
                          << int(Outcome::Value) << "";
    QTest::newRow("no app_password") << QByteArray(R"({"user":{"id":2}})") << int(Outcome::Api)
                                     << "استجابة غير صالحة من الخادم.";
    QTest::newRow("null app_password") << QByteArray(R"({"user":{"id":2},"app_password":null})") << int(Outcome::Api)
                                       << "استجابة غير صالحة من الخادم.";
    QTest::newRow("not an object") << QByteArray(R"(["app_password"])") << int(Outcome::Api)
                                   << "استجابة غير صالحة من الخادم.";
    QTest::newRow("no user") << QByteArray(R"({"app_password":"x"})") << int(Outcome::Format) << "";
    QTest::newRow("user not an object") << QByteArray(R"({"app_password":"x","user":"sara"})") << int(Outcome::Format)
                                        << "";
}

void TestApiOperations::signInReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    FakeServer server;
    server.setReply(FakeServer::json(body));
    Api api(server.baseUrl());
    QString message;
    QCOMPARE(int(outcomeOf(api.login(u"SARA@example.org "_s, u" secret "_s), &message)), outcome);
    QTEST(message, "message");
    // outcomeOf has dropped the result, so the good row signs in a second time to look inside it.
    // The server repeats the same reply.
    if (outcome == int(Outcome::Value)) {
        const AuthResult result = blockingWait(api.login(u"SARA@example.org"_s, u"secret"_s));
        // The user name comes from the site, not from what was typed.
        QCOMPARE(result.credentials.username, u"sara"_s);
        QCOMPARE(result.credentials.appPassword, u"p w"_s);
        QVERIFY(result.user.canPublish());
    }
    // The first request is the one made through outcomeOf, with spaces around the typed text. They
    // must reach the site untouched, in the name as in the password.
    const auto &request = server.requests().first();
    QCOMPARE(request.queryValue("rest_route"), u"/kivora/v1/login"_s);
    QCOMPARE(bodyOf(request).dump(), Json::parse(R"({"username":"SARA@example.org ","password":" secret "})").dump());
}

// Three calls tell apart a display name not given, given and given empty. The first body is
// compared whole, so "name" must be missing there, not null or empty.
void TestApiOperations::registrationBody()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"user":{"id":9,"username":"new"},"app_password":"x"})"));
    Api api(server.baseUrl());
    blockingWait(api.registerUser(u"new"_s, u"n@example.org"_s, u"pass-1234"_s));
    blockingWait(api.registerUser(u"new"_s, u"n@example.org"_s, u"pass-1234"_s, u"اسم ظاهر"_s));
    blockingWait(api.registerUser(u"new"_s, u"n@example.org"_s, u"pass-1234"_s, u""_s));
    QCOMPARE(bodyOf(server.requests()[0]).dump(),
             Json::parse(R"({"username":"new","email":"n@example.org","password":"pass-1234"})").dump());
    QCOMPARE(
        bodyOf(server.requests()[1]).dump(),
        Json::parse(R"({"username":"new","email":"n@example.org","password":"pass-1234","name":"اسم ظاهر"})").dump());
    QCOMPARE(server.requests()[1].queryValue("rest_route"), u"/kivora/v1/register"_s);
    // An empty display name is still sent.
    QCOMPARE(bodyOf(server.requests()[2])["name"].dump(), std::string("\"\""));
}

// The tests need an application object for the event loop that carries requests and replies, but
// no GUI.
QTEST_GUILESS_MAIN(TestApiOperations)
// The home's first page asked for at launch: the first request of the same
// list takes that answer (one request on the wire, even while it is still
// on its way), other lists and later requests ask the site themselves.
void TestApiOperations::articlesAskedAhead()
{
    FakeServer server;
    // The two lists answer with different ids, so a result shows which request it came from. The
    // 300 ms delay leaves time to ask for page 2 while the request ahead is still unanswered.
    server.setHandler([](const FakeServer::Request &request) {
        FakeServer::Reply reply
            = FakeServer::json(request.queryValue(u"page"_s) == u"2"_s ? R"([{"id":20}])" : R"([{"id":10},{"id":11}])");
        reply.delayMs = 300;
        return reply;
    });
    Api api(server.baseUrl());
    api.fetchArticlesAhead();
    // Nothing is awaited after fetchArticlesAhead, so the event loop has to run here until the
    // request has reached the server.
    QTRY_COMPARE(server.requests().size(), 1);

    // Another list meanwhile goes to the site and leaves the one ahead alone;
    // by its end the one ahead has its answer, kept for its taker.
    Api::ArticleQuery second;
    second.page = 2;
    QCOMPARE(blockingWait(api.fetchArticles(second)).items.first().id, 20);
    QCOMPARE(server.requests().size(), 2);

    const Paged<Article> first = blockingWait(api.fetchArticles());
    QCOMPARE(first.items.size(), 2);
    QCOMPARE(first.items.first().id, 10);
    // Still two requests: ids 10 and 11 came from the one asked ahead, not from a third.
    QCOMPARE(server.requests().size(), 2);

    // Taken once: the same list again (a refresh) is asked for anew.
    QCOMPARE(blockingWait(api.fetchArticles()).items.size(), 2);
    QCOMPARE(server.requests().size(), 3);
}

// A failed request ahead must reach its taker like a failure of its own, and must not be kept for
// later calls.
void TestApiOperations::articlesAskedAheadFailure()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"code":"rest_error","message":"معطل"})", 500));
    Api api(server.baseUrl());
    api.fetchArticlesAhead();
    QTRY_COMPARE(server.requests().size(), 1);
    // Taken while on its way, its failure is the taker's; the next asks again.
    QString message;
    QCOMPARE(outcomeOf(api.fetchArticles(), &message), Outcome::Api);
    QCOMPARE(message, u"معطل"_s);
    // The count of 1 shows that the failure came from the request ahead and that fetchArticles did
    // not quietly try again.
    QCOMPARE(server.requests().size(), 1);
    // Changed only after the failure is taken; the next call then needs a second request to get
    // this answer.
    server.setReply(FakeServer::json(R"([{"id":1}])"));
    QCOMPARE(blockingWait(api.fetchArticles()).items.size(), 1);
    QCOMPARE(server.requests().size(), 2);
}

#include "tst_api_operations.moc"
