// The sign-in state: restore at creation, sign-in, registration, sign-out,
// the exact notifications, and a restore that answers after a sign-in.
// Runs against the local WordPress and, for timing and odd answers, the
// in-process server.

#include "private_storage.h"
#include "fake_server.h"
#include "services/storage.h"
#include "site_admin.h"
#include "site_env.h"
#include "state/auth_provider.h"
#include "utils/coro.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

// The two flags are read together at one instant, so a test can check the order of the states
// passed through and not just the final one.
struct Snapshot
{
    bool busy;
    bool authenticated;
};

// Records the provider's state at each notification.
class Recorder : public QObject
{
public:
    // The provider is held as a raw pointer and must live as long as notifications can arrive. The
    // tests declare the recorder after the provider, so it is destroyed first, and the connection
    // ends with it because the recorder is its context object.
    explicit Recorder(AuthProvider *auth)
    {
        // Both objects live in the same thread, so the lambda runs inside the emit and sees the
        // flags as they are at that moment. A queued call would read them later and could record
        // the final state several times over.
        connect(auth, &AuthProvider::changed, this, [this, auth] {
            states.append({auth->busy(), auth->isAuthenticated()});
        });
    }
    QList<Snapshot> states;
};

// Runs the task to its end and turns an ApiException into its message. Any other exception passes
// through to the caller, and the value of a task that succeeds is dropped.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        blockingWait(std::move(task));
    } catch (const ApiException &e) {
        return e.message();
    }
    // A marker instead of an empty string keeps success apart from a failure whose message is
    // empty. Callers compare with this exact text.
    return u"<no failure>"_s;
}

// The reply to a profile check. The user name is spliced into the JSON as it is, so it must hold
// no quote or backslash. The display name differs from the one the tests store as last seen, which
// lets them tell a fresh profile from a kept one.
FakeServer::Reply userReply(const char *username)
{
    return FakeServer::json(QByteArray(R"({"id":5,"name":"مستخدم","username":")") + username
                            + R"(","roles":["author"]})");
}

// The reply to a sign-in or a registration: the user nested under "user", with the application
// password beside it. Both arguments are spliced in unescaped, as in userReply().
FakeServer::Reply authReply(const char *username, const char *password)
{
    return FakeServer::json(QByteArray(R"({"user":{"id":6,"name":"جديد","username":")") + username
                            + R"(","roles":["subscriber"]},"app_password":")" + password + R"("})");
}

// Builds the user a test stores as last seen. The id is 5, as in userReply(), so the two describe
// the same account; there is one role, and no avatar unless the caller gives one.
WpUser profile(const QString &name, const QString &username, const QString &role,
               std::optional<QString> avatar = std::nullopt)
{
    WpUser user;
    user.id = 5;
    user.name = name;
    user.username = username;
    user.avatarUrl = std::move(avatar);
    user.roles = {role};
    return user;
}

} // namespace

// Storage is shared by all the tests and reached through static functions, so init() clears it
// before each one. A test first fills Storage and prepares the server, then creates the provider,
// because creation starts the restore; restoreFinished() is the point from which the outcome can
// be checked. Spies are attached after creation and count only what is notified from then on.
class TestAuthProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nothingStored();
    void restoreWithValidCredentials();
    void restoreWaitsForTheCredentialStore();
    void refusedCredentialsAreErased_data();
    void refusedCredentialsAreErased();
    void startWithoutAVerdictKeepsTheSignIn_data();
    void startWithoutAVerdictKeepsTheSignIn();
    void laterCheckConfirmsOrSignsOut_data();
    void laterCheckConfirmsOrSignsOut();
    void signInAndOut();
    void refusedSignInKeepsTheSignedInUser();
    void registration();
    void registrationSendsTheDisplayNameOnlyWhenGiven();
    void restoreAnsweringAfterASignIn_data();
    void restoreAnsweringAfterASignIn();
    void signInStaysWithItsSite_data();
    void signInStaysWithItsSite();
    void entryOfTheEarlierFormatIsNotSentElsewhere();

private:
    // A member, not a local of initTestCase(), so that it lives through all the tests.
    PrivateStorage m_storage;
};

// Qt Test calls this once before the first test, and a failure here skips them all. The same name
// is used as the keychain service in entryOfTheEarlierFormatIsNotSentElsewhere(), so the two must
// change together.
void TestAuthProvider::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora auth tests"_s));
}

// Runs before each test and before each data row, so rows do not inherit one another's sign-in.
// The last user is cleared for the configured site alone. The flush is waited for so that the
// erasing is not still under way when the test stores its own values.
void TestAuthProvider::init()
{
    Storage::forgetAllCredentials();
    Storage::setLastUser(SiteEnv::siteUrl(), std::nullopt);
    blockingWait(Storage::flush());
}

void TestAuthProvider::nothingStored()
{
    FakeServer server;
    Api api(server.baseUrl());
    AuthProvider auth(&api);
    QSignalSpy spy(&auth, &AuthProvider::changed);
    blockingWait(auth.restoreFinished());
    // A count of zero proves little if the event loop has had no time to deliver anything, so it
    // runs for another 50 ms to give a late notification or request the chance to show up.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
    QVERIFY(server.requests().isEmpty());
    QVERIFY(!auth.isAuthenticated());
    QVERIFY(!auth.credentials());
}

void TestAuthProvider::restoreWithValidCredentials()
{
    REQUIRE_SITE();
    Api api(SiteEnv::siteUrl());
    // Signs in through the Api and not through a provider, so the provider created below knows
    // nothing but what it finds in Storage.
    const AuthResult signedIn = blockingWait(api.login(SiteEnv::user("AUTHOR"), SiteEnv::password("AUTHOR")));
    Storage::setCredentials(api.baseUrl(), signedIn.credentials);

    AuthProvider auth(&api);
    // While the profile check runs, the credentials are there but nobody
    // counts as signed in.
    QVERIFY(auth.credentials().has_value());
    QVERIFY(!auth.isAuthenticated());
    // Attached before the event loop runs again, so the one notification that ends the restore
    // cannot be missed.
    QSignalSpy spy(&auth, &AuthProvider::changed);
    blockingWait(auth.restoreFinished());
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.user()->username, SiteEnv::user("AUTHOR"));
    QCOMPARE(Storage::credentials(api.baseUrl()), std::optional<Credentials>(signedIn.credentials));
}

// At launch the credential store answers after the provider exists: the
// restore waits for it, then checks what it gave.
void TestAuthProvider::restoreWaitsForTheCredentialStore()
{
    FakeServer server;
    server.setReply(userReply("sara"));
    Storage::setCredentials(server.baseUrl(), Credentials{u"sara"_s, u"abcd efgh ijkl mnop qrst uvwx"_s});
    // The entry has to be written before the store is closed, or there would be nothing to read
    // back after reopening.
    blockingWait(Storage::flush());
    Storage::close();
    // Not waited for, unlike the Storage::init() calls in other tests. The provider is therefore
    // created while the answer of the store may still be outstanding, which is the case this test
    // is about.
    Storage::open(server.baseUrl());

    Api api(server.baseUrl());
    AuthProvider auth(&api);
    QSignalSpy spy(&auth, &AuthProvider::changed);
    blockingWait(auth.restoreFinished());
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.user()->username, u"sara"_s);
    QCOMPARE(server.requests().size(), 1);
    // The one request is the profile check; the route travels in the rest_route query parameter,
    // not in the path.
    QCOMPARE(server.requests().first().queryValue(u"rest_route"_s), u"/wp/v2/users/me"_s);
}

void TestAuthProvider::refusedCredentialsAreErased_data()
{
    QTest::addColumn<bool>("revoked");
    QTest::newRow("unknown application password") << false;
    QTest::newRow("application password revoked by the administrator") << true;
}

void TestAuthProvider::refusedCredentialsAreErased()
{
    QFETCH(bool, revoked);
    REQUIRE_SITE();
    Api api(SiteEnv::siteUrl());
    // The first row keeps this made-up password for a real user name. The revoked row replaces it
    // with one the site did issue and then withdrew, so both ways of being refused go through the
    // same checks.
    Credentials stored{SiteEnv::user("AUTHOR"), u"abcd efgh ijkl mnop qrst uvwx"_s};
    if (revoked) {
        const AuthResult signedIn = blockingWait(api.login(SiteEnv::user("AUTHOR"), SiteEnv::password("AUTHOR")));
        SiteAdmin::revokeApplicationPassword(signedIn);
        stored = signedIn.credentials;
    }
    Storage::setCredentials(api.baseUrl(), stored);
    // A last seen user is stored as well, so that the checks after the restart show it is erased
    // together with the credentials and not left behind.
    Storage::setLastUser(api.baseUrl(), profile(u"مستخدم"_s, stored.username, u"author"_s));
    AuthProvider auth(&api);
    QSignalSpy spy(&auth, &AuthProvider::changed);
    blockingWait(auth.restoreFinished());
    QCOMPARE(spy.count(), 1);
    QVERIFY(!auth.isAuthenticated());
    QVERIFY(!auth.credentials());
    QVERIFY(!auth.user());

    // Gone for good: the next start finds nothing.
    blockingWait(Storage::flush());
    // Closing and opening again makes the two checks below read what was really kept, not what the
    // running store still had at hand.
    Storage::close();
    blockingWait(Storage::init(api.baseUrl()));
    QVERIFY(!Storage::credentials(api.baseUrl()));
    QVERIFY(!Storage::lastUser(api.baseUrl()));
}

void TestAuthProvider::startWithoutAVerdictKeepsTheSignIn_data()
{
    // The column picks the branch in the test that prepares the server. The rows have in common
    // that the site never says whether the credentials are good.
    QTest::addColumn<QString>("situation");
    QTest::newRow("site down") << "down";
    QTest::newRow("site stops answering") << "stalled";
    QTest::newRow("server error") << "5xx";
    QTest::newRow("malformed answer") << "malformed";
}

// Only a refusal may end a sign-in. In each row the check fails for another reason, so the stored
// credentials and the last seen user have to stay, with unconfirmed() telling that the site has
// not vouched for them this time.
void TestAuthProvider::startWithoutAVerdictKeepsTheSignIn()
{
    QFETCH(QString, situation);
    FakeServer fake;
    QUrl site = fake.baseUrl();
    if (situation == u"down") {
        // Nothing is expected to answer at this address. Storage and the Api below use the same
        // variable, so the entry is stored for the very site that is then asked.
        site = FakeServer::closedOrigin();
    } else if (situation == u"stalled") {
        FakeServer::Reply stalled = userReply("sara");
        // The reply itself is valid, but it stalls before its first byte. Without the inactivity
        // timeout set below, the restore would have nothing to end it.
        stalled.stallAfterBytes = 0;
        fake.setReply(stalled);
    } else if (situation == u"5xx") {
        fake.setReply(FakeServer::json(R"({"code":"x","message":"الموقع في صيانة."})", 503));
    } else {
        // Well-formed JSON of the wrong shape: a list where userReply() gives an object. It must
        // count as no verdict, not as a refusal.
        fake.setReply(FakeServer::json(R"([{"id":1}])"));
    }
    const Credentials stored{u"sara"_s, u"abcd efgh ijkl mnop qrst uvwx"_s};
    // The avatar is set here so that the comparison after the restart also covers the optional
    // field.
    const WpUser lastSeen = profile(u"سارة"_s, u"sara"_s, u"author"_s, u"https://example.org/a.png"_s);
    Storage::setCredentials(site, stored);
    Storage::setLastUser(site, lastSeen);

    Api api(site);
    // Has to come before the provider, whose creation starts the request this timeout is meant
    // for.
    api.setInactivityTimeout(std::chrono::milliseconds(300));
    AuthProvider auth(&api);
    QSignalSpy spy(&auth, &AuthProvider::changed);
    blockingWait(auth.restoreFinished());
    QCOMPARE(spy.count(), 1);
    // Still signed in, as the site last confirmed.
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.credentials(), std::optional<Credentials>(stored));
    QCOMPARE(auth.user(), std::optional<WpUser>(lastSeen));
    QVERIFY(auth.unconfirmed());

    // And after a restart.
    blockingWait(Storage::flush());
    Storage::close();
    blockingWait(Storage::init(site));
    QCOMPARE(Storage::credentials(site), std::optional<Credentials>(stored));
    QCOMPARE(Storage::lastUser(site), std::optional<WpUser>(lastSeen));
}

void TestAuthProvider::laterCheckConfirmsOrSignsOut_data()
{
    QTest::addColumn<bool>("siteRefuses");
    QTest::newRow("site back, profile confirmed") << false;
    QTest::newRow("site back, credentials refused") << true;
}

void TestAuthProvider::laterCheckConfirmsOrSignsOut()
{
    QFETCH(bool, siteRefuses);
    FakeServer server;
    // The first check gets a server error, which leaves the provider signed in but unconfirmed.
    // That is the starting point checkAgain() needs in order to have something to do.
    server.setReply(FakeServer::json(R"({"code":"x","message":"خطأ في الخادم."})", 500));
    Storage::setCredentials(server.baseUrl(), Credentials{u"sara"_s, u"pw"_s});
    Storage::setLastUser(server.baseUrl(), profile(u"سارة"_s, u"sara"_s, u"subscriber"_s));
    Api api(server.baseUrl());
    AuthProvider auth(&api);
    blockingWait(auth.restoreFinished());
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(server.requests().size(), 1);

    // The same server changes its answer between the two checks, as a site does when it comes
    // back. A 401 is a verdict, unlike the 500 before it.
    server.setReply(siteRefuses ? FakeServer::json(R"({"code":"rest_not_logged_in","message":"x"})", 401)
                                : userReply("sara"));
    QSignalSpy spy(&auth, &AuthProvider::changed);
    auth.checkAgain();
    // restoreFinished() covers the check started by checkAgain() too, not just the one from
    // creation.
    blockingWait(auth.restoreFinished());
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!auth.unconfirmed());
    if (siteRefuses) {
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!Storage::credentials(api.baseUrl()));
        QVERIFY(!Storage::lastUser(api.baseUrl()));
    } else {
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.user()->name, u"مستخدم"_s); // the fresh profile
        QCOMPARE(Storage::lastUser(api.baseUrl())->name, u"مستخدم"_s);
    }
    // Confirmed or refused, there is nothing left to check.
    auth.checkAgain();
    // The wait must also end when checkAgain() started nothing. The count staying at 2 shows that
    // no third request was sent.
    blockingWait(auth.restoreFinished());
    QCOMPARE(server.requests().size(), 2);
}

void TestAuthProvider::signInAndOut()
{
    REQUIRE_SITE();
    Api api(SiteEnv::siteUrl());
    AuthProvider auth(&api);
    // init() has emptied the store, so the restore adds no notification of its own to the ones
    // counted here.
    Recorder recorder(&auth);
    // A user name typed with spaces around it signs in trimmed.
    blockingWait(auth.login(u"  "_s + SiteEnv::user("AUTHOR") + u" "_s, SiteEnv::password("AUTHOR")));
    // One sign-in notifies three times: busy is raised with nobody signed in, then the user is set
    // while still busy, then busy is lowered. A listener that waits for busy to fall therefore
    // finds the user already there.
    QCOMPARE(recorder.states.size(), 3);
    QCOMPARE(recorder.states[0].busy, true);
    QCOMPARE(recorder.states[0].authenticated, false);
    QCOMPARE(recorder.states[1].busy, true);
    QCOMPARE(recorder.states[1].authenticated, true);
    QCOMPARE(recorder.states[2].busy, false);
    QVERIFY(auth.user()->canPublish());
    QCOMPARE(Storage::credentials(api.baseUrl()), auth.credentials());

    // Cleared so that the counts below belong to the sign-outs alone: 1 after the first, 2 after
    // the second. Nothing is awaited in between, so logout() has to notify and erase before it
    // returns.
    recorder.states.clear();
    auth.logout();
    QCOMPARE(recorder.states.size(), 1);
    QVERIFY(!auth.isAuthenticated());
    QVERIFY(!Storage::credentials(api.baseUrl()));
    // Signing out while signed out still erases and notifies.
    Storage::setCredentials(api.baseUrl(), Credentials{u"x"_s, u"y"_s});
    auth.logout();
    QCOMPARE(recorder.states.size(), 2);
    QVERIFY(!Storage::credentials(api.baseUrl()));
}

void TestAuthProvider::refusedSignInKeepsTheSignedInUser()
{
    REQUIRE_SITE();
    Api api(SiteEnv::siteUrl());
    AuthProvider auth(&api);
    blockingWait(auth.login(SiteEnv::user("AUTHOR"), SiteEnv::password("AUTHOR")));
    const auto before = auth.credentials();
    Recorder recorder(&auth);
    // The right password with one letter added, so the refusal is about the password and not about
    // the user.
    const QString message = failureOf(auth.login(SiteEnv::user("AUTHOR"), SiteEnv::password("AUTHOR") + u"x"_s));
    QVERIFY2(message != u"<no failure>"_s && !message.isEmpty(), qPrintable(message));
    // Two notifications, not the three of a successful sign-in: busy goes up and down, and the
    // middle step is absent because the user does not change.
    QCOMPARE(recorder.states.size(), 2);
    QCOMPARE(recorder.states[0].busy, true);
    QCOMPARE(recorder.states[1].busy, false);
    QVERIFY(!auth.busy());
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.credentials(), before);
    QCOMPARE(Storage::credentials(api.baseUrl()), before);
}

void TestAuthProvider::registration()
{
    REQUIRE_SITE();
    Api api(SiteEnv::siteUrl());
    AuthProvider auth(&api);
    Recorder recorder(&auth);
    // The user name already belongs to the author account, so the site refuses the registration
    // although the other fields are fine.
    const QString taken = failureOf(
        auth.registerUser(std::nullopt, u"new-reader@example.org"_s, u"Strong-Pass-123"_s, SiteEnv::user("AUTHOR")));
    QVERIFY(taken != u"<no failure>"_s);
    QCOMPARE(recorder.states.size(), 2);
    QVERIFY(!auth.isAuthenticated());

    // The site keeps its users between runs, so the milliseconds in the name keep a second run
    // from colliding with the first.
    const QString name = u"reader%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    blockingWait(auth.registerUser(u"  قارئة  "_s, u" "_s + name + u"@example.org "_s, u"Strong-Pass-123"_s,
                                   u" "_s + name + u" "_s));
    // A failed QCOMPARE returns from the function at once; the guard still deletes the user then.
    // It takes the id by value now, while auth.user() is known to hold the new account.
    const auto cleanup = qScopeGuard([id = auth.user()->id] { SiteAdmin::deleteUser(id); });
    // The recorder was not cleared: 2 notifications from the refused attempt and 3 from this one
    // make 5.
    QCOMPARE(recorder.states.size(), 5);
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.user()->username, name);
    QCOMPARE(auth.user()->name, u"قارئة"_s);
    QCOMPARE(Storage::credentials(api.baseUrl())->username, name);
}

void TestAuthProvider::registrationSendsTheDisplayNameOnlyWhenGiven()
{
    FakeServer server;
    server.setReply(authReply("new", "pw"));
    Api api(server.baseUrl());
    AuthProvider auth(&api);
    // No display name leaves the key out of the request, while the blank one in the next call is
    // trimmed and sent as an empty string. The password keeps its surrounding spaces, since they
    // may be part of it.
    blockingWait(auth.registerUser(std::nullopt, u"a@b.c"_s, u" pw "_s, u"new"_s));
    blockingWait(auth.registerUser(u"   "_s, u"a@b.c"_s, u" pw "_s, u"new"_s));
    // Nothing was stored, so there is no profile check ahead of the registrations, and they are
    // requests 0 and 1.
    const Json first = Json::parse(server.requests()[0].body.toStdString());
    const Json second = Json::parse(server.requests()[1].body.toStdString());
    QVERIFY(!first.contains("name"));
    QCOMPARE(first["password"].get<std::string>(), std::string(" pw "));
    QCOMPARE(second["name"].get<std::string>(), std::string());
}

void TestAuthProvider::restoreAnsweringAfterASignIn_data()
{
    QTest::addColumn<bool>("restoreSucceeds");
    QTest::newRow("late profile") << true;
    QTest::newRow("late refusal") << false;
}

void TestAuthProvider::restoreAnsweringAfterASignIn()
{
    QFETCH(bool, restoreSucceeds);
    FakeServer server;
    // Answers by route: the profile check of the restore gets the old account or a refusal, and
    // anything else is taken for the sign-in and gets the new one.
    server.setHandler([restoreSucceeds](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) == u"/wp/v2/users/me") {
            FakeServer::Reply reply
                = restoreSucceeds ? userReply("old")
                                  : FakeServer::json(R"({"code":"x","message":"بيانات الدخول غير صالحة."})", 401);
            // The sign-in is answered without a delay, so 600 ms puts the answer of the restore
            // well behind it.
            reply.delayMs = 600;
            return reply;
        }
        return authReply("new", "fresh");
    });
    Storage::setCredentials(server.baseUrl(), Credentials{u"old"_s, u"stale"_s});
    Api api(server.baseUrl());
    AuthProvider auth(&api);
    blockingWait(auth.login(u"new"_s, u"secret"_s));
    QCOMPARE(auth.user()->username, u"new"_s);
    blockingWait(auth.restoreFinished());
    // One profile check and one sign-in. Had the restore sent nothing, the checks below would pass
    // without testing the late answer.
    QVERIFY(server.requests().size() == 2);

    // The late answer concerns the old credentials. Acting on it would either put the old user
    // back or, after the refusal, erase the fresh password just stored.
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.user()->username, u"new"_s);
    QCOMPARE(auth.credentials()->appPassword, u"fresh"_s);
    QCOMPARE(Storage::credentials(api.baseUrl())->appPassword, u"fresh"_s);
}

void TestAuthProvider::signInStaysWithItsSite_data()
{
    QTest::addColumn<QString>("there");
    QTest::newRow("nothing stored there") << u"nothing"_s;
    QTest::newRow("its own sign-in refused there (401)") << u"refused"_s;
    QTest::newRow("its own sign-in confirmed there") << u"confirmed"_s;
    QTest::newRow("signed in and out there") << u"signed out"_s;
}

// A sign-in belongs to the site that issued it: a run against another site
// sends it nothing and starts signed out (or with that site's own), and
// whatever happens there leaves the first site's sign-in as it was.
void TestAuthProvider::signInStaysWithItsSite()
{
    QFETCH(QString, there);
    // Two servers on ports of their own count as two sites, because entries are kept by base URL.
    FakeServer home;
    FakeServer other;
    const Credentials homeCredentials{u"sara"_s, u"home home home home home home"_s};
    const WpUser homeUser = profile(u"سارة"_s, u"sara"_s, u"author"_s);
    Storage::setCredentials(home.baseUrl(), homeCredentials);
    Storage::setLastUser(home.baseUrl(), homeUser);
    // Only these two rows give the other site a sign-in of its own; the remaining two start there
    // with nothing.
    if (there == u"refused"_s || there == u"confirmed"_s)
        Storage::setCredentials(other.baseUrl(), Credentials{u"omar"_s, u"other other other other other"_s});
    // Only the "confirmed" row gets a profile; in the others a check is refused. The last return
    // serves the login() of the "signed out" row.
    other.setHandler([there](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) == u"/wp/v2/users/me")
            return there == u"confirmed"_s ? userReply("omar")
                                           : FakeServer::json(R"({"code":"rest_not_logged_in","message":"x"})", 401);
        return authReply("omar", "fresh");
    });
    home.setReply(userReply("sara"));
    blockingWait(Storage::flush());

    // A run against the other site.
    Storage::close();
    // Opened without waiting, as at a launch; restoreFinished() below does the waiting.
    Storage::open(other.baseUrl());
    {
        // The scope ends the provider and its Api before Storage is closed and opened for the
        // first site again.
        Api api(other.baseUrl());
        AuthProvider auth(&api);
        blockingWait(auth.restoreFinished());
        if (there == u"signed out"_s) {
            blockingWait(auth.login(u"omar"_s, u"secret"_s));
            QVERIFY(auth.isAuthenticated());
            auth.logout();
        }
        QCOMPARE(auth.isAuthenticated(), there == u"confirmed"_s);
        if (there == u"nothing"_s)
            QVERIFY(other.requests().isEmpty());
        // Looks at every request the other server received, whichever route it was for, since a
        // single one with the home credentials would give them away.
        for (const FakeServer::Request &request : other.requests())
            QVERIFY(request.header("authorization") != homeCredentials.header());
        QVERIFY(auth.credentials() != std::optional<Credentials>(homeCredentials));
        blockingWait(Storage::flush());
    }

    // The next run at the first site: its sign-in as it was.
    Storage::close();
    blockingWait(Storage::init(home.baseUrl()));
    QCOMPARE(Storage::credentials(home.baseUrl()), std::optional<Credentials>(homeCredentials));
    QCOMPARE(Storage::lastUser(home.baseUrl()), std::optional<WpUser>(homeUser));
    Api api(home.baseUrl());
    AuthProvider auth(&api);
    blockingWait(auth.restoreFinished());
    QVERIFY(auth.isAuthenticated());
    QCOMPARE(auth.credentials(), std::optional<Credentials>(homeCredentials));
    // The request comes from the provider created just above, so a count of 1 also shows that the
    // run against the other site sent nothing here.
    QCOMPARE(home.requests().size(), 1);
    QCOMPARE(home.requests().first().header("authorization"), homeCredentials.header());
}

// An entry of the format before sites had their own (no origin) counts for
// the built-in site alone: a run against another site sends it nothing and
// leaves it where it is.
void TestAuthProvider::entryOfTheEarlierFormatIsNotSentElsewhere()
{
    // Written straight to the keychain, past Storage, because the entry has to lack the origin.
    // The service name is the one given in initTestCase().
    QKeychain::WritePasswordJob write(u"Kivora auth tests"_s);
    // The job is on the stack. With the default setting it would delete itself after finishing,
    // and the same goes for the read job below.
    write.setAutoDelete(false);
    write.setKey(u"credentials"_s);
    write.setTextData(uR"({"username":"sara","appPassword":"earlier earlier earlier earlier"})"_s);
    QSignalSpy written(&write, &QKeychain::Job::finished);
    write.start();
    QVERIFY(written.wait());
    QCOMPARE(write.error(), QKeychain::NoError);
    // The store was open while the entry was written behind its back; closing it makes the next
    // open read the keychain afresh.
    Storage::close();

    FakeServer elsewhere;
    Storage::open(elsewhere.baseUrl());
    Api api(elsewhere.baseUrl());
    {
        AuthProvider auth(&api);
        blockingWait(auth.restoreFinished());
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!auth.credentials());
        QVERIFY(elsewhere.requests().isEmpty());
        auth.logout(); // and a sign-out there erases only its own
    }
    blockingWait(Storage::flush());

    // Read back directly as well, and only after the flush, so that an erase started by logout()
    // would have taken effect by now.
    QKeychain::ReadPasswordJob read(u"Kivora auth tests"_s);
    read.setAutoDelete(false);
    read.setKey(u"credentials"_s);
    QSignalSpy done(&read, &QKeychain::Job::finished);
    read.start();
    QVERIFY(done.wait());
    QCOMPARE(read.error(), QKeychain::NoError);
    QVERIFY(read.textData().contains(u"earlier earlier"_s));
}

// Runs with a QCoreApplication, so no display is needed, while the event loop that the network and
// the coroutines depend on is there.
QTEST_GUILESS_MAIN(TestAuthProvider)
#include "tst_auth_provider.moc"
