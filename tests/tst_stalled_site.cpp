// A site that accepts a request, sends its headers and then stops: the
// screens and forms that wait on it get the connection failure within the
// inactivity time-out and can go on (the poller's side is in
// tst_notification_provider).

#include "fake_server.h"
#include "screens/login_screen.h"
#include "screens/sections_screen.h"
#include "services/api.h"
#include "state/auth_provider.h"
#include "utils/coro.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kConnection = u"تعذّر الاتصال بالخادم. تحقّق من الإنترنت."_s;

FakeServer::Reply stalled(FakeServer::Reply reply)
{
    reply.stallAfterBytes = 0;
    return reply;
}

// Well below the 20 s a connection may take: only the inactivity time-out
// can end the wait this early.
constexpr int kWithin = 10000;

} // namespace

class TestStalledSite : public QObject
{
    Q_OBJECT

private slots:
    void firstLoadShowsTheErrorWithRetry();
    void signInFormLeavesItsBusyState();
};

void TestStalledSite::firstLoadShowsTheErrorWithRetry()
{
    const FakeServer::Reply sections = FakeServer::json(R"([{"id": 3, "name": "رياضة", "count": 4}])");
    FakeServer server;
    server.setReply(stalled(sections));
    Api api(server.baseUrl());
    api.setInactivityTimeout(300ms);

    SectionsScreenState screen;
    screen.setApi(&api);
    screen.load();
    QVERIFY(screen.loading());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.loading(), kWithin);
    QCOMPARE(screen.error(), kConnection);
    QVERIFY(!screen.loaded());

    // The retry, once the site answers again.
    server.setReply(sections);
    screen.load();
    QTRY_VERIFY(screen.loaded());
    QCOMPARE(screen.error(), QString());
    QCOMPARE(screen.categories()->size(), 1);
}

void TestStalledSite::signInFormLeavesItsBusyState()
{
    const FakeServer::Reply signedIn = FakeServer::json(
        R"({"user":{"id":6,"name":"سارة","username":"sara","roles":["author"]},"app_password":"abcd efgh"})");
    FakeServer server;
    server.setReply(stalled(signedIn));
    Api api(server.baseUrl());
    api.setInactivityTimeout(300ms);
    AuthProvider auth(&api);

    LoginScreenState login;
    login.setAuth(&auth);
    QSignalSpy done(&login, &AuthFormState::succeeded);
    login.setProperty("username", u"sara"_s);
    login.setProperty("password", u"secret"_s);
    login.submit();
    QVERIFY(login.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!login.busy(), kWithin);
    QCOMPARE(login.error(), kConnection);
    QVERIFY(!auth.isAuthenticated());

    // The button works again.
    server.setReply(signedIn);
    login.submit();
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(auth.isAuthenticated());
}

QTEST_GUILESS_MAIN(TestStalledSite)
#include "tst_stalled_site.moc"
