// The request envelope and the failure rules of the site client, against an
// in-process server that can answer anything.

#include "fake_server.h"
#include "services/api.h"

#include "utils/coro.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Runs a site operation to completion and returns the text of its failure,
// or an empty string when it succeeded.
template<typename T>
QString failureOf(QCoro::Task<T> task, QString *kind = nullptr)
{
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

QStringList keysOf(const FakeServer::Request &request)
{
    QStringList keys;
    for (const auto &[key, value] : request.query)
        keys << key;
    return keys;
}

} // namespace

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
};

void TestApiEnvelope::getSendsRouteFirstInTheQuery()
{
    FakeServer server;
    server.setReply(FakeServer::json("[]"));
    Api api(server.baseUrl());

    ApiArticleQuery query;
    query.page = 2;
    const Paged<Article> page = blockingWait(api.fetchArticles(query));
    QCOMPARE(page.items.size(), 0);

    QCOMPARE(server.requests().size(), 1);
    const auto &request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.url.path(), QStringLiteral("/"));
    QCOMPARE(keysOf(request), (QStringList{"rest_route", "page", "per_page", "_embed", "orderby"}));
    QCOMPARE(request.queryValue("rest_route"), QStringLiteral("/wp/v2/posts"));
    QCOMPARE(request.queryValue("page"), QStringLiteral("2"));
    QCOMPARE(request.queryValue("per_page"), QStringLiteral("12"));
    QCOMPARE(request.queryValue("_embed"), QStringLiteral("1"));
    QCOMPARE(request.queryValue("orderby"), QStringLiteral("date"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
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
    query.search = QStringLiteral("C++ & a=b #عاجل");
    blockingWait(api.fetchArticles(query));
    const auto &request = server.requests().first();
    QCOMPARE(request.queryValue("search"), query.search);
    QCOMPARE(request.queryValue("orderby"), QStringLiteral("relevance"));
    QCOMPARE(keysOf(request).first(), QStringLiteral("rest_route"));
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
    QVERIFY(!request.hasHeader("Authorization"));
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
    auto request = server.requests().at(0);
    QCOMPARE(request.header("Authorization"), QByteArray("Basic ") + QByteArray("sara:abcd efgh").toBase64());
    QCOMPARE(keysOf(request), (QStringList{"rest_route", "context"}));
    QCOMPARE(request.queryValue("context"), QStringLiteral("edit"));

    server.setReply(FakeServer::json(R"({"id": 1, "post": 9, "author_name": "ضيف", "content": {"rendered": "<p>مرحبا</p>"}})"));
    blockingWait(api.postComment(9, QStringLiteral("مرحبا"), std::nullopt, QStringLiteral("ضيف"), QString()));
    request = server.requests().at(1);
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(request.header("Content-Type").startsWith("application/json"));
    QVERIFY(!request.hasHeader("Authorization"));
    const Json body = Json::parse(request.body.toStdString());
    QCOMPARE(body.dump(), Json::parse(R"({"post":9,"content":"مرحبا","author_name":"ضيف","author_email":""})").dump());
}

void TestApiEnvelope::counterSendsParametersInTheQuery()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"love": 4, "like": 1})"));
    Api api(server.baseUrl());
    QCOMPARE(blockingWait(api.react(12, QStringLiteral("love"), false)), 4);
    const auto &request = server.requests().first();
    QCOMPARE(keysOf(request), (QStringList{"rest_route", "type", "action"}));
    QCOMPARE(request.queryValue("rest_route"), QStringLiteral("/kivora/v1/react/12"));
    QCOMPARE(request.queryValue("action"), QStringLiteral("remove"));
    QVERIFY(request.body.isEmpty());
}

void TestApiEnvelope::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    const QByteArray json = "application/json; charset=UTF-8";
    const QString unexpected = QStringLiteral("حدث خطأ غير متوقّع.");
    QTest::newRow("404 with message") << 404 << json
                                      << QByteArray(R"({"code":"rest_post_invalid_id","message":"معرّف المقال غير صالح."})")
                                      << "api" << QStringLiteral("معرّف المقال غير صالح.");
    QTest::newRow("tags stripped, spaces kept")
        << 403 << json << QByteArray(R"({"message":" كلمة <strong>المرور</strong> غير صحيحة.  <a href=\"x\">نسيت؟</a>"})")
        << "api" << QStringLiteral(" كلمة المرور غير صحيحة.  نسيت؟");
    QTest::newRow("entities left as they are") << 400 << json << QByteArray(R"({"message":"a &amp; b"})") << "api"
                                               << QStringLiteral("a &amp; b");
    QTest::newRow("502 html page") << 502 << QByteArray("text/html")
                                   << QByteArray("<html><body><h1>Bad Gateway</h1></body></html>") << "api" << unexpected;
    QTest::newRow("500 json message") << 500 << json << QByteArray(R"({"message":"قاعدة البيانات مشغولة."})") << "api"
                                      << QStringLiteral("قاعدة البيانات مشغولة.");
    QTest::newRow("null message") << 400 << json << QByteArray(R"({"code":"x","message":null})") << "api" << unexpected;
    QTest::newRow("absent message") << 401 << json << QByteArray(R"({"code":"x"})") << "api" << unexpected;
    QTest::newRow("error list") << 400 << json << QByteArray(R"(["message"])") << "api" << unexpected;
    QTest::newRow("number message") << 400 << json << QByteArray(R"({"message":42})") << "api" << QStringLiteral("42");
    QTest::newRow("malformed json") << 200 << json << QByteArray(R"({"id": 1,)") << "api" << unexpected;
    QTest::newRow("list instead of object") << 200 << json << QByteArray("[]") << "format"
                                            << QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
    QTest::newRow("html with 200") << 200 << QByteArray("text/html") << QByteArray("<html></html>") << "format"
                                   << QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
    QTest::newRow("float id") << 200 << json << QByteArray(R"({"id": 7.0})") << "format"
                              << QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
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
    QCOMPARE(failureOf(api.fetchArticle(7), &caughtKind), message);
    QCOMPARE(caughtKind, kind);
}

void TestApiEnvelope::textFormIsTheMessageAlone()
{
    const ApiException e(QStringLiteral("تعذّر النشر."));
    QCOMPARE(e.toString(), QStringLiteral("تعذّر النشر."));
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("تعذّر النشر."));
    QCOMPARE(errorText(std::make_exception_ptr(e)), QStringLiteral("تعذّر النشر."));
    QCOMPARE(errorText(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("حدث خطأ غير متوقّع."));
}

void TestApiEnvelope::connectionRefused()
{
    Api api(FakeServer::closedOrigin());
    QString kind;
    QCOMPARE(failureOf(api.fetchCategories(), &kind), QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من الإنترنت."));
    QCOMPARE(kind, QStringLiteral("api"));
}

void TestApiEnvelope::connectTimeout()
{
    // A loopback listener whose accept queue is full: the kernel drops new
    // connection attempts, so connecting never completes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    QList<QTcpSocket *> fillers;
    for (int i = 0; i < 3; ++i) {
        auto *filler = new QTcpSocket(this);
        filler->connectToHost(QHostAddress::LocalHost, port);
        fillers << filler;
    }
    QTest::qWait(200);

    Api api(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    api.setConnectTimeout(300ms);
    QCOMPARE(failureOf(api.fetchCategories()), QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من الإنترنت."));

    qDeleteAll(fillers);
    ::close(listener);
}

void TestApiEnvelope::slowAnswerOnAnOpenConnectionIsNotATimeout()
{
    FakeServer server;
    FakeServer::Reply reply = FakeServer::json(R"([{"id": 3, "name": "رياضة", "count": 4}])");
    reply.delayMs = 900;
    server.setReply(reply);
    Api api(server.baseUrl());
    api.setConnectTimeout(200ms);
    const QList<Term> terms = blockingWait(api.fetchCategories());
    QCOMPARE(terms.size(), 1);
    QCOMPARE(terms.first().name, QStringLiteral("رياضة"));
}

QTEST_GUILESS_MAIN(TestApiEnvelope)
#include "tst_api_envelope.moc"
