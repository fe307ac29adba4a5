// The request envelope and the failure rules of the site client, against an
// in-process server that can answer anything.

#include "fake_server.h"
#include "services/api.h"

#include "utils/coro.h"
#include <QSemaphore>
#include <QTcpServer>
#include <QThreadPool>
#include <QTcpSocket>
#include <QtTest>

#ifndef Q_OS_WIN
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Runs a site operation to completion and returns the text of its failure,
// or an empty string when it succeeded.
template<typename T>
QString failureOf(QCoro::Task<T> task, QString *kind = nullptr)
{
    // Only the client's two failure types become text; any other exception passes through and
    // breaks the test. `kind` is written on failure alone, so it keeps its earlier value when the
    // operation succeeds.
    try {
        blockingWait(std::move(task));
    } catch (const ApiException &e) {
        if (kind)
            *kind = QStringLiteral("api");
        return e.toString();
    } catch (const FormatException &e) {
        if (kind)
            *kind = QStringLiteral("format");
        return e.toString();
    }
    return QString();
}

// Starts a site operation without waiting for it; `ended` then receives
// the text of its failure, or an empty string when it succeeded.
template<typename T>
QCoro::Task<void> watch(QCoro::Task<T> task, std::shared_ptr<std::optional<QString>> ended)
{
    // The task and the shared pointer are held by the coroutine itself, so a test that returns
    // early leaves it nothing dangling to write to. An optional without a value means the
    // operation is still running, which an empty string could not express.
    try {
        co_await std::move(task);
        *ended = QString();
    } catch (const ApiException &e) {
        *ended = e.toString();
    } catch (const FormatException &e) {
        *ended = e.toString();
    }
}

// Keys in order of arrival, repeats included, so that one comparison checks the order and that
// nothing extra was sent.
QStringList keysOf(const FakeServer::Request &request)
{
    QStringList keys;
    for (const auto &[key, value] : request.query)
        keys << key;
    return keys;
}

} // namespace

// Tests share no server and no client: those that need them make their own, so the recorded
// requests start from none. Most wait for the result with blockingWait or failureOf; the ones that
// must look at an operation while it is still running, or bound the wait, start it with watch and
// poll `ended`. A slot ending in _data supplies the rows for the slot of the same name.
class TestApiEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void getSendsRouteFirstInTheQuery();
    void queryValuesAreEncoded();
    void noAuthorizationWithoutCredentials();
    void credentialsAndBodies();
    void counterSendsParametersInTheQuery();
    void failures_data();
    void failures();
    void textFormIsTheMessageAlone();
    void connectionRefused();
    void connectTimeout();
    void slowAnswerOnAnOpenConnectionIsNotATimeout();
    void stalledSiteFailsAsUnreachable_data();
    void stalledSiteFailsAsUnreachable();
    void oversizedReply_data();
    void oversizedReply();
    void repliesAreDecodedOffTheUiThread();
    void malformedReplyDetailGoesToTheLogOnly();
    void redirects_data();
    void redirects();
};

void TestApiEnvelope::getSendsRouteFirstInTheQuery()
{
    FakeServer server;
    // An empty list without any paging headers is a valid page for fetchArticles.
    server.setReply(FakeServer::json("[]"));
    Api api(server.baseUrl());

    ApiArticleQuery query;
    query.page = 2;
    const Paged<Article> page = blockingWait(api.fetchArticles(query));
    QCOMPARE(page.items.size(), 0);

    QCOMPARE(server.requests().size(), 1);
    // A reference into the server's own list, good as long as no further request is recorded.
    const auto &request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.url.path(), QStringLiteral("/"));
    // The route travels as a parameter and the path stays "/", a form WordPress accepts whatever
    // its permalink settings. The list is compared whole: a filter that was not set must not
    // appear as an empty parameter.
    QCOMPARE(keysOf(request), (QStringList{"rest_route", "page", "per_page", "_embed", "orderby"}));
    QCOMPARE(request.queryValue("rest_route"), QStringLiteral("/wp/v2/posts"));
    QCOMPARE(request.queryValue("page"), QStringLiteral("2"));
    // The query sets only the page; 12 per page and ordering by date are what the client adds by
    // itself.
    QCOMPARE(request.queryValue("per_page"), QStringLiteral("12"));
    QCOMPARE(request.queryValue("_embed"), QStringLiteral("1"));
    QCOMPARE(request.queryValue("orderby"), QStringLiteral("date"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    // A GET has no body to describe, so it must not announce a content type.
    QVERIFY(!request.hasHeader("Content-Type"));
    QVERIFY(!request.hasHeader("Cookie"));
}

void TestApiEnvelope::queryValuesAreEncoded()
{
    FakeServer server;
    server.setReply(FakeServer::json("[]"));
    Api api(server.baseUrl());

    // "+", "&", "=" and "#" must arrive as characters, not as syntax.
    ApiArticleQuery query;
    // Left unescaped, "#" would end the query as a fragment and "&" would start another parameter.
    // The space and the Arabic word have to survive too.
    query.search = QStringLiteral("C++ & a=b #عاجل");
    blockingWait(api.fetchArticles(query));
    const auto &request = server.requests().first();
    QCOMPARE(request.queryValue("search"), query.search);
    // Searching changes the default order from date to relevance.
    QCOMPARE(request.queryValue("orderby"), QStringLiteral("relevance"));
    QCOMPARE(keysOf(request).first(), QStringLiteral("rest_route"));
    // The decoded comparison above would accept a bare "+", which PHP reads as a space. It has to
    // travel as %2B, and spaces as something other than "+".
    QVERIFY(!request.rawQuery.contains('+'));
}

void TestApiEnvelope::noAuthorizationWithoutCredentials()
{
    FakeServer server;
    server.setReply(FakeServer::json("{\"views\": 3}"));
    Api api(server.baseUrl());
    QCOMPARE(blockingWait(api.incrementView(5)), 3);
    const auto &request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    // The header must be missing altogether, not present with an empty value.
    QVERIFY(!request.hasHeader("Authorization"));
    // A POST without a body is sent without a content type as well.
    QVERIFY(request.body.isEmpty());
    QVERIFY(!request.hasHeader("Content-Type"));
}

void TestApiEnvelope::credentialsAndBodies()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"id": 7, "name": "سارة", "slug": "sara", "roles": ["author"]})"));
    Api api(server.baseUrl());
    const Credentials credentials{QStringLiteral("sara"), QStringLiteral("abcd efgh")};

    const WpUser me = blockingWait(api.fetchMe(credentials));
    QCOMPARE(me.username, QStringLiteral("sara"));
    // A copy, not a reference: the next call adds to the server's list and may move its elements,
    // and this variable is assigned again below.
    auto request = server.requests().at(0);
    // The space inside the password is kept: what gets encoded is "sara:abcd efgh", exactly as
    // stored.
    QCOMPARE(request.header("Authorization"), QByteArray("Basic ") + QByteArray("sara:abcd efgh").toBase64());
    QCOMPARE(keysOf(request), (QStringList{"rest_route", "context"}));
    QCOMPARE(request.queryValue("context"), QStringLiteral("edit"));

    // Only the answer changes; requests already recorded stay, so the next one is at index 1.
    server.setReply(
        FakeServer::json(R"({"id": 1, "post": 9, "author_name": "ضيف", "content": {"rendered": "<p>مرحبا</p>"}})"));
    blockingWait(api.postComment(9, QStringLiteral("مرحبا"), std::nullopt, QStringLiteral("ضيف"), QString()));
    request = server.requests().at(1);
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(request.header("Content-Type").startsWith("application/json"));
    // The same client sent credentials a moment ago. They belong to a single call and must not
    // linger into a guest's comment.
    QVERIFY(!request.hasHeader("Authorization"));
    const Json body = Json::parse(request.body.toStdString());
    // A comment without a parent has no "parent" key at all, while an empty e-mail is sent as an
    // empty string. Comparing the whole text also rules out extra keys.
    QCOMPARE(body.dump(), Json::parse(R"({"post":9,"content":"مرحبا","author_name":"ضيف","author_email":""})").dump());
}

void TestApiEnvelope::counterSendsParametersInTheQuery()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"love": 4, "like": 1})"));
    Api api(server.baseUrl());
    // The reply counts two reactions; the result is the one for the type asked about, 4 for "love"
    // and not 1 for "like". The false argument becomes action=remove.
    QCOMPARE(blockingWait(api.react(12, QStringLiteral("love"), false)), 4);
    const auto &request = server.requests().first();
    QCOMPARE(keysOf(request), (QStringList{"rest_route", "type", "action"}));
    QCOMPARE(request.queryValue("rest_route"), QStringLiteral("/kivora/v1/react/12"));
    QCOMPARE(request.queryValue("action"), QStringLiteral("remove"));
    QVERIFY(request.body.isEmpty());
}

void TestApiEnvelope::failures_data()
{
    // Each row gives the server's answer (status, content type, body), then what the caller must
    // get: "api" for ApiException or "format" for FormatException, and the exact sentence.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    const QByteArray json = "application/json; charset=UTF-8";
    // The general sentence, expected wherever the site gave no message fit to show.
    const QString unexpected = QStringLiteral("حدث خطأ غير متوقّع.");
    QTest::newRow("404 with message") << 404 << json
                                      << QByteArray(
                                             R"({"code":"rest_post_invalid_id","message":"معرّف المقال غير صالح."})")
                                      << "api" << QStringLiteral("معرّف المقال غير صالح.");
    // The leading space and the two spaces before the link are still there in the expected text:
    // only the tags go.
    QTest::newRow("tags stripped, spaces kept")
        << 403 << json
        << QByteArray(R"({"message":" كلمة <strong>المرور</strong> غير صحيحة.  <a href=\"x\">نسيت؟</a>"})") << "api"
        << QStringLiteral(" كلمة المرور غير صحيحة.  نسيت؟");
    // Removing tags does not decode entities, so the text keeps "&amp;" as five characters.
    QTest::newRow("entities left as they are")
        << 400 << json << QByteArray(R"({"message":"a &amp; b"})") << "api" << QStringLiteral("a &amp; b");
    // The site's throttle: its own sentence, shown like its other refusals.
    QTest::newRow("429 throttled")
        << 429 << json
        << QByteArray(
               R"({"code":"kivora_too_many_requests","message":"طلبات كثيرة من هذا العنوان. حاول مرة أخرى بعد قليل.","data":{"status":429,"retry_after":600}})")
        << "api" << QStringLiteral("طلبات كثيرة من هذا العنوان. حاول مرة أخرى بعد قليل.");
    QTest::newRow("502 html page") << 502 << QByteArray("text/html")
                                   << QByteArray("<html><body><h1>Bad Gateway</h1></body></html>") << "api"
                                   << unexpected;
    // A server error may carry a usable sentence as well, and it is shown just like that of a 4xx.
    QTest::newRow("500 json message") << 500 << json << QByteArray(R"({"message":"قاعدة البيانات مشغولة."})") << "api"
                                      << QStringLiteral("قاعدة البيانات مشغولة.");
    // This row and the next two are valid JSON with no message to take: it is null, missing, or
    // the body is a list that merely contains the word.
    QTest::newRow("null message") << 400 << json << QByteArray(R"({"code":"x","message":null})") << "api" << unexpected;
    QTest::newRow("absent message") << 401 << json << QByteArray(R"({"code":"x"})") << "api" << unexpected;
    QTest::newRow("error list") << 400 << json << QByteArray(R"(["message"])") << "api" << unexpected;
    // A plain number is turned into text, unlike the objects and lists further down, which are
    // refused.
    QTest::newRow("number message") << 400 << json << QByteArray(R"({"message":42})") << "api" << QStringLiteral("42");
    // Status 200 does not help: JSON that cannot be parsed is an "api" failure. JSON that parses
    // but has the wrong shape, as in the next row, is a "format" one.
    QTest::newRow("malformed json") << 200 << json << QByteArray(R"({"id": 1,)") << "api" << unexpected;
    QTest::newRow("list instead of object")
        << 200 << json << QByteArray("[]") << "format" << QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
    // A page labelled as HTML counts as the wrong format, not as broken JSON.
    QTest::newRow("html with 200") << 200 << QByteArray("text/html") << QByteArray("<html></html>") << "format"
                                   << QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
    // 7.0 is a whole number in value but a floating-point number in JSON, and an id is accepted
    // only as an integer.
    QTest::newRow("float id") << 200 << json << QByteArray(R"({"id": 7.0})") << "format"
                              << QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
    // A program's dump in place of a sentence is never shown.
    QTest::newRow("object message") << 500 << json
                                    << QByteArray(
                                           R"({"message":{"error":"SQLSTATE[HY000] [2002] Connection refused"}})")
                                    << "api" << unexpected;
    QTest::newRow("list message") << 400 << json << QByteArray(R"({"message":["Invalid parameter(s): id"]})") << "api"
                                  << unexpected;
    // 200 nested lists are well-formed JSON. A plain list gives "format" in the row above, so
    // "api" here shows that the depth itself was refused during parsing.
    QTest::newRow("nested too deeply") << 200 << json << QByteArray(200, '[') + QByteArray(200, ']') << "api"
                                       << unexpected;
    // A message with nothing left to read is no message: never a blank error.
    QTest::newRow("empty message") << 403 << json << QByteArray(R"({"code":"x","message":""})") << "api" << unexpected;
    // The check for an empty message has to come after the tags are removed: "<b></b>" is not
    // empty before that.
    QTest::newRow("message of tags only")
        << 403 << json << QByteArray(R"({"message":"<b></b>"})") << "api" << unexpected;
    // In a raw string the escapes reach the JSON parser, which makes real characters of them. The
    // no-break space must count as blank like the others.
    QTest::newRow("message of spaces") << 400 << json << QByteArray(R"({"message":" \n\t\u00a0 "})") << "api"
                                       << unexpected;
    // The right-to-left mark is invisible but is not white space in Unicode, so trimming alone
    // would leave a message of one unseen character.
    QTest::newRow("message of tags, spaces and a direction mark")
        << 500 << json << QByteArray(R"({"message":" <p> </p>\u200f<br/> "})") << "api" << unexpected;
}

void TestApiEnvelope::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    FakeServer server;
    FakeServer::Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    server.setReply(reply);
    Api api(server.baseUrl());

    QString caughtKind;
    // fetchArticle expects an object, which is why the rows with a list or a floating-point id
    // fail even with status 200. Were a row to succeed, the text and the kind would both be empty
    // and the comparisons would fail.
    QCOMPARE(failureOf(api.fetchArticle(7), &caughtKind), message);
    QCOMPARE(caughtKind, kind);
}

void TestApiEnvelope::textFormIsTheMessageAlone()
{
    const ApiException e(QStringLiteral("تعذّر النشر."));
    QCOMPARE(e.toString(), QStringLiteral("تعذّر النشر."));
    // what() holds UTF-8, so it must be decoded as such for the Arabic to compare equal.
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("تعذّر النشر."));
    QCOMPARE(errorText(std::make_exception_ptr(e)), QStringLiteral("تعذّر النشر."));
    // The text of a foreign exception is for developers; the reader gets the general sentence
    // instead of "x".
    QCOMPARE(errorText(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("حدث خطأ غير متوقّع."));
}

void TestApiEnvelope::connectionRefused()
{
    Api api(FakeServer::closedOrigin());
    QString kind;
    QCOMPARE(failureOf(api.fetchCategories(), &kind), QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من الإنترنت."));
    // A failure of the network has the same type as a refusal by the site; only the sentence
    // differs.
    QCOMPARE(kind, QStringLiteral("api"));
}

void TestApiEnvelope::connectTimeout()
{
#ifdef Q_OS_WIN
    QSKIP(
        "Windows refuses a connection to a listener whose queue is full (WSAECONNREFUSED) rather than "
        "leaving it unanswered, so no connect time-out can be staged on loopback");
#else
    // A loopback listener whose accept queue is full: the kernel drops new
    // connection attempts, so connecting never completes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    // The port stays 0 from the initialiser, so the kernel chooses one; getsockname reads it back
    // below.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A backlog of 0 still admits a connection on Linux, so the queue has to be filled before new
    // attempts go unanswered.
    QCOMPARE(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    QList<QTcpSocket *> fillers;
    // Nothing ever calls accept, so a connection that gets through keeps its place in the queue.
    // Three attempts are more than it holds.
    for (int i = 0; i < 3; ++i) {
        auto *filler = new QTcpSocket(this);
        filler->connectToHost(QHostAddress::LocalHost, port);
        fillers << filler;
    }
    // The accept queue is full once one of them is through.
    QTRY_VERIFY(std::any_of(fillers.begin(), fillers.end(),
                            [](QTcpSocket *filler) { return filler->state() == QAbstractSocket::ConnectedState; }));

    Api api(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    // Shortens the wait. The failure must be the same sentence as for a refused connection.
    api.setConnectTimeout(300ms);
    QCOMPARE(failureOf(api.fetchCategories()), QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من الإنترنت."));

    // The fillers have the test object as parent and would otherwise stay connected into the
    // following tests.
    qDeleteAll(fillers);
    ::close(listener);
#endif
}

void TestApiEnvelope::slowAnswerOnAnOpenConnectionIsNotATimeout()
{
    FakeServer server;
    FakeServer::Reply reply = FakeServer::json(R"([{"id": 3, "name": "رياضة", "count": 4}])");
    // 900 ms is well past the 200 ms allowed for connecting. If that limit also covered the wait
    // for an answer, the call would fail 700 ms before the reply is sent.
    reply.delayMs = 900;
    server.setReply(reply);
    Api api(server.baseUrl());
    api.setConnectTimeout(200ms);
    const QList<Term> terms = blockingWait(api.fetchCategories());
    QCOMPARE(terms.size(), 1);
    QCOMPARE(terms.first().name, QStringLiteral("رياضة"));
}

void TestApiEnvelope::stalledSiteFailsAsUnreachable_data()
{
    // The first row never gets a byte of an answer; the other two get complete headers that
    // promise a body which does not come. The POST is there because repeating it would have an
    // effect on the site.
    QTest::addColumn<bool>("afterHeaders");
    QTest::addColumn<bool>("post");
    QTest::newRow("no answer to a GET") << false << false;
    QTest::newRow("headers, then nothing, to a GET") << true << false;
    QTest::newRow("headers, then nothing, to a POST") << true << true;
}

void TestApiEnvelope::stalledSiteFailsAsUnreachable()
{
    QFETCH(bool, afterHeaders);
    QFETCH(bool, post);
    FakeServer server;
    FakeServer::Reply reply = FakeServer::json(R"({"views": 4})");
    // Exactly one of the two stalls is set: without headers, stall is true and stallAfterBytes
    // stays at -1 (off); with headers, stall is false and 0 body bytes follow them.
    reply.stall = !afterHeaders;
    reply.stallAfterBytes = afterHeaders ? 0 : -1;
    server.setReply(reply);
    Api api(server.baseUrl());
    // Counts silence on a connection that is already open, unlike the limit for connecting.
    api.setInactivityTimeout(300ms);

    // Watched rather than waited for: a client that never gave up would hang blockingWait, while
    // here the test fails after ten seconds.
    auto ended = std::make_shared<std::optional<QString>>();
    if (post)
        watch(api.incrementView(5), ended);
    else
        watch(api.fetchCategories(), ended);
    // Well before the 20 s that connecting may take: the connection is up.
    QTRY_VERIFY_WITH_TIMEOUT(ended->has_value(), 10000);
    QCOMPARE(**ended, QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من الإنترنت."));
    // The request is not tried again after the stall; for the view counter a second POST could
    // count the same visit twice.
    QCOMPARE(server.requests().size(), 1);
}

void TestApiEnvelope::oversizedReply_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("failure");
    // The body built in the test is 5293 bytes long, between the two limits, so the same answer
    // passes under 8000 and fails under 4000.
    QTest::newRow("within the limit") << qint64(8000) << QString();
    QTest::newRow("beyond the limit") << qint64(4000) << QStringLiteral("حدث خطأ غير متوقّع.");
}

void TestApiEnvelope::oversizedReply()
{
    QFETCH(qint64, limit);
    QFETCH(QString, failure);
    // Each entry takes 23 bytes plus the digits of its id, the Arabic name counting two bytes a
    // letter. 200 entries make 4600 + 492, and 199 commas and two brackets bring it to 5293.
    QByteArray body = "[";
    for (int id = 1; id <= 200; ++id)
        body += (id > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"name":"قسم"})";
    body += "]";
    // Keeps the rows meaningful: should the entries change in size, this fails before a limit is
    // tested on the wrong side.
    QVERIFY(body.size() > 4000 && body.size() < 8000);
    FakeServer server;
    server.setReply(FakeServer::json(body));
    Api api(server.baseUrl());
    api.setMaxReplyBytes(limit);
    // Too large a reply gets the general sentence, not the one about the connection, since the
    // site did answer.
    QCOMPARE(failureOf(api.fetchCategories()), failure);
}

void TestApiEnvelope::repliesAreDecodedOffTheUiThread()
{
    // Every worker of the shared pool held: an answer can arrive, but it is
    // decoded only once a worker is free.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    QSemaphore busy;
    QSemaphore release;
    for (int i = 0; i < workers; ++i)
        pool->start([&busy, &release] {
            busy.release();
            release.acquire();
        });
    // Starting the jobs is not enough: this waits until each has reported in, so that no worker is
    // still free to decode.
    busy.acquire(workers);
    // A failed check returns from the test at once. The guard then frees the workers, which would
    // otherwise block the pool for the tests that follow; being declared after the semaphores, it
    // runs before they are destroyed.
    auto releaseWorkers = qScopeGuard([&release, workers] { release.release(workers); });

    FakeServer server;
    server.setReply(FakeServer::json(R"([{"id": 3, "name": "رياضة", "count": 4}])"));
    Api api(server.baseUrl());
    auto ended = std::make_shared<std::optional<QString>>();
    watch(api.fetchCategories(), ended);
    // The server answers on this thread and needs no worker, so the request gets through although
    // the pool is full.
    QTRY_COMPARE(server.requests().size(), 1);
    // Ample time for a reply over loopback. Had it been decoded on this thread, the operation
    // would have ended by now.
    QTest::qWait(300);
    QVERIFY(!ended->has_value());

    // The workers are released by hand on the next line; without dismissing the guard they would
    // be released twice.
    releaseWorkers.dismiss();
    release.release(workers);
    QTRY_VERIFY(ended->has_value());
    QCOMPARE(**ended, QString());
}

namespace {
// A Qt message handler is a plain function and cannot capture, so it finds the test's list through
// this pointer. Null means that nobody is recording.
QStringList *g_logged = nullptr;

void recordSiteClientLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Only the site client's category is kept; while this handler is installed, other messages are
    // dropped.
    if (g_logged && qstrcmp(context.category, "kivora.api") == 0)
        g_logged->append(message);
}
} // namespace

void TestApiEnvelope::malformedReplyDetailGoesToTheLogOnly()
{
    QStringList logged;
    g_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(recordSiteClientLog);
    // For a check that fails midway: otherwise the handler would stay installed and write to a
    // list that no longer exists.
    auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        g_logged = nullptr;
    });

    FakeServer server;
    // Both answers are valid JSON with one wrong type. The login reply has a list where the user
    // object belongs, next to a freshly issued password, so an error that quoted the reply would
    // leak it. Any other route gets the fractional id 7.5.
    server.setHandler([](const FakeServer::Request &request) {
        if (request.queryValue(QStringLiteral("rest_route")) == QLatin1String("/kivora/v1/login"))
            return FakeServer::json(R"({"app_password": "Issued Secret 1234", "user": ["x"]})");
        return FakeServer::json(R"({"id": 7.5, "name": "سارة"})");
    });
    Api api(server.baseUrl());
    const QString badFormat = QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
    QCOMPARE(failureOf(api.fetchMe(Credentials{QStringLiteral("sara"), QStringLiteral("Stored Secret 5678")})),
             badFormat);
    QCOMPARE(failureOf(api.login(QStringLiteral("sara"), QStringLiteral("Typed Secret 9012"))), badFormat);
    // Recording ends before the checks, so what they print goes to the usual handler. The guard is
    // dismissed because its work is done here.
    restore.dismiss();
    qInstallMessageHandler(previous);
    g_logged = nullptr;

    // What was wrong, for developers...
    const QString all = logged.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QLatin1String("'id' must be an integer")), qPrintable(all));
    QVERIFY2(all.contains(QLatin1String("'user' must be an object")), qPrintable(all));
    // ...and never a secret.
    const QByteArray header = Credentials{QStringLiteral("sara"), QStringLiteral("Stored Secret 5678")}.header();
    // One secret is sent in a header, one is typed at sign-in and one comes back in the reply. The
    // last entry skips the six characters of "Basic " and so looks for the encoded credentials
    // alone, which would give the password away just as well.
    for (const char *secret : {"Stored Secret", "Typed Secret", "Issued Secret", "Basic", header.constData() + 6})
        QVERIFY2(!all.contains(QLatin1String(secret)), secret);
}

namespace {

// What the site (or the other host) answers once it is really asked.
FakeServer::Reply answerFor(const FakeServer::Request &request)
{
    // Each answer has the shape its operation expects. A redirect followed by mistake therefore
    // ends in success, and the test sees an empty failure where it wanted a sentence.
    const QString route = request.queryValue(QStringLiteral("rest_route"));
    // Sign-in and registration share this prefix and this answer.
    if (route.startsWith(QLatin1String("/kivora/v1/")))
        return FakeServer::json(
            R"({"user":{"id":3,"name":"سارة","username":"sara","roles":["author"]},"app_password":"pw"})");
    if (route == QLatin1String("/wp/v2/users/me"))
        return FakeServer::json(R"({"id": 3, "name": "سارة", "slug": "sara", "roles": ["author"]})");
    if (route == QLatin1String("/wp/v2/comments"))
        return FakeServer::json(R"({"id": 1, "post": 9})");
    if (route == QLatin1String("/wp/v2/categories"))
        return FakeServer::json(R"([{"id": 3, "name": "رياضة", "count": 4}])");
    // Publishing and reading a post both end here; an id is enough for either.
    return FakeServer::json(R"({"id": 9})");
}

// Runs one operation; the text of its failure, empty when it succeeded.
QString attempt(Api &api, const QString &operation)
{
    const Credentials sara{QStringLiteral("sara"), QStringLiteral("abcd efgh")};
    // The names are those in the rows of redirects_data and have to match them letter for letter.
    if (operation == QLatin1String("sign-in"))
        return failureOf(api.login(QStringLiteral("sara"), QStringLiteral("typed-password")));
    if (operation == QLatin1String("registration"))
        return failureOf(api.registerUser(QStringLiteral("sara"), QStringLiteral("sara@example.org"),
                                          QStringLiteral("typed-password")));
    if (operation == QLatin1String("signed-in read"))
        return failureOf(api.fetchMe(sara));
    if (operation == QLatin1String("publishing"))
        return failureOf(api.createPost(sara, QStringLiteral("عنوان"), QStringLiteral("نص"), {}));
    if (operation == QLatin1String("protected post"))
        return failureOf(api.fetchArticle(9, QStringLiteral("post-password")));
    if (operation == QLatin1String("guest comment"))
        return failureOf(api.postComment(9, QStringLiteral("مرحبا"), std::nullopt, QStringLiteral("ضيف"),
                                         QStringLiteral("guest@example.org")));
    // "anonymous read" has no branch of its own, and a name that matches none is treated as one
    // too.
    return failureOf(api.fetchCategories());
}

} // namespace

void TestApiEnvelope::redirects_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("elsewhere"); // to another origin, or within the site
    QTest::addColumn<bool>("followed");

    // Credentials, passwords and bodies never follow a redirect: not to
    // another host (which would collect them), not within the site either.
    for (int status : {302, 307, 308}) {
        // Three statuses, two operations and two targets make twelve rows. After a 302 clients
        // commonly turn a POST into a GET, while 307 and 308 keep the method and the body, so both
        // ways of passing something on are covered.
        for (const char *operation : {"sign-in", "signed-in read"}) {
            QTest::addRow("%s, %d to another origin", operation, status) << operation << status << true << false;
            QTest::addRow("%s, %d within the site", operation, status) << operation << status << false << false;
        }
    }
    // 307 and 308 are the statuses that would carry a POST body along, here with a password, a
    // draft or a guest's address in it.
    QTest::newRow("registration, 307 to another origin") << "registration" << 307 << true << false;
    QTest::newRow("publishing, 308 to another origin") << "publishing" << 308 << true << false;
    QTest::newRow("protected post, 302 to another origin") << "protected post" << 302 << true << false;
    QTest::newRow("guest comment, 307 to another origin") << "guest comment" << 307 << true << false;
    // An anonymous read follows the site's own redirects, and only those.
    QTest::newRow("anonymous read, 302 to another origin") << "anonymous read" << 302 << true << false;
    QTest::newRow("anonymous read, 308 to another origin") << "anonymous read" << 308 << true << false;
    for (int status : {301, 302, 307, 308})
        QTest::addRow("anonymous read, %d within the site", status) << "anonymous read" << status << false << true;
}

void TestApiEnvelope::redirects()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(bool, elsewhere);
    QFETCH(bool, followed);

    FakeServer site;
    // The same host on another port is already another origin, so a second local server can stand
    // for a foreign site.
    FakeServer other;
    other.setHandler(answerFor);
    const QUrl target = elsewhere ? other.baseUrl() : site.baseUrl();
    site.setHandler([status, target](const FakeServer::Request &request) {
        // The marker tells the second visit from the first. Without it a redirect within the site
        // would lead back to itself for ever.
        if (request.hasQuery(QStringLiteral("moved")))
            return answerFor(request);
        FakeServer::Reply moved;
        moved.status = status;
        moved.contentType = "text/html";
        moved.body = "<html>moved</html>";
        // The original query is repeated as it was sent, so the route and its parameters survive
        // the move and answerFor can choose the right reply.
        moved.headers.append({"Location", target.toEncoded() + "/?" + request.rawQuery + "&moved=1"});
        return moved;
    });
    Api api(site.baseUrl());

    const QString failure = attempt(api, operation);

    // Whatever is refused reaches no one else: no header, no password.
    for (const FakeServer::Request &request : other.requests()) {
        // Checked before the counts below, so that a leak is reported with the very header or body
        // that got out.
        QVERIFY2(!request.hasHeader("Authorization"), request.header("Authorization").constData());
        QVERIFY2(request.body.isEmpty(), request.body.constData());
    }
    if (followed) {
        QCOMPARE(failure, QString());
        // Once asked, once at the address it moved to (a request the
        // network sends again on a new connection may come twice).
        const auto moved
            = std::count_if(site.requests().cbegin(), site.requests().cend(),
                            [](const FakeServer::Request &r) { return r.hasQuery(QStringLiteral("moved")); });
        // Normally one request carries the marker and one does not, two in all; the bounds leave
        // room for a repeat of either.
        QVERIFY(moved >= 1);
        QVERIFY(site.requests().size() - moved >= 1);
        QCOMPARE(other.requests().size(), 0);
    } else {
        // A redirect that is not followed looks to the reader like a site that cannot be reached,
        // and the single request shows that the client stopped there.
        QCOMPARE(failure, QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من الإنترنت."));
        QCOMPARE(site.requests().size(), 1);
        QCOMPARE(other.requests().size(), 0);
    }
}

// Runs with a core application only: the network needs an event loop, but no display.
QTEST_GUILESS_MAIN(TestApiEnvelope)
#include "tst_api_envelope.moc"
