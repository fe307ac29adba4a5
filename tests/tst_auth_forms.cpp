// The sign-in and registration forms: their validators as tables, what a
// submit sends (or does not), the error box's text, the busy flag that
// locks the main button, and closing on success.

#include "private_storage.h"
#include "fake_server.h"
#include "screens/login_screen.h"
#include "screens/register_screen.h"
#include "services/storage.h"
#include "state/auth_provider.h"
#include "utils/coro.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The exact texts the validators return. The tests compare whole strings, so a changed wording in
// a form must be changed here too. An empty string means the field is accepted, and QString()
// compares equal to it.
const QString kRequired = u"مطلوب"_s;
const QString kThree = u"ثلاثة أحرف على الأقل"_s;
const QString kBadMail = u"بريد غير صالح"_s;
const QString kEight = u"ثمانية أحرف على الأقل"_s;

// A successful answer used for both sign-in and registration, with the user and the app password
// that turn the provider to authenticated.
FakeServer::Reply signedIn()
{
    return FakeServer::json(
        R"({"user":{"id":3,"name":"سارة","username":"sara","roles":["author"]},"app_password":"pw"})");
}

// The body is UTF-8 JSON. Strings taken out of it go through QString::fromStdString, which decodes
// UTF-8, so Arabic text compares correctly.
Json bodyOf(const FakeServer::Request &request)
{
    return Json::parse(request.body.toStdString());
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row.
class TestAuthForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loginValidators_data();
    void loginValidators();
    void registerValidators_data();
    void registerValidators();

    void invalidFormsSendNothing();
    void loginSendsWhatWasTyped();
    void refusalShowsInTheErrorBox();
    void refusalWithoutAMessageShowsASentence_data();
    void refusalWithoutAMessageShowsASentence();
    void busyLocksTheButton();
    void registrationDisplayName_data();
    void registrationDisplayName();

private:
    // A member and not a local, so that it lasts from initTestCase to the end of the run.
    PrivateStorage m_storage;
};

void TestAuthForms::initTestCase()
{
    // When initTestCase fails, Qt Test runs none of the test functions, so no form is tried
    // without this storage open.
    QVERIFY(m_storage.open(u"Kivora form tests"_s));
}

void TestAuthForms::init()
{
    // Qt Test calls init before each test function and before each row of a table, so credentials
    // left by one sign-in are gone before the next case.
    Storage::forgetAllCredentials();
}

void TestAuthForms::loginValidators_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("usernameError");
    QTest::addColumn<QString>("passwordError");
    QTest::newRow("both empty") << u""_s << u""_s << kRequired << kRequired;
    // The user name is judged after trimming: three spaces count as empty, while the password
    // beside it gets no message. Each field is checked separately.
    QTest::newRow("user name of spaces") << u"   "_s << u"secret"_s << kRequired << u""_s;
    QTest::newRow("tab and newline only") << u"\t\n"_s << u"x"_s << kRequired << u""_s;
    // Unlike the user name, the password is not trimmed, so three spaces are a password.
    QTest::newRow("password of spaces passes") << u"sara"_s << u"   "_s << u""_s << u""_s;
    QTest::newRow("e-mail as user name") << u"sara@example.org"_s << u"p"_s << u""_s << u""_s;
}

void TestAuthForms::loginValidators()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, usernameError);
    QFETCH(QString, passwordError);
    // The validators are static, so the rows need neither a form nor a server. A failed QCOMPARE
    // returns at once, and the password of that row is then not checked.
    QCOMPARE(LoginScreenState::validateUsername(username), usernameError);
    QCOMPARE(LoginScreenState::validatePassword(password), passwordError);
}

void TestAuthForms::registerValidators_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("user name empty") << u"username"_s << u""_s << kRequired;
    // Four spaces would satisfy the three-letter minimum if counted raw. The expected message
    // shows that emptiness after trimming is decided first.
    QTest::newRow("user name of spaces") << u"username"_s << u"    "_s << kRequired;
    QTest::newRow("user name of two letters") << u"username"_s << u"ab"_s << kThree;
    // Two letters here are four bytes in UTF-8, so a check that counted bytes would wrongly accept
    // them.
    QTest::newRow("two Arabic letters") << u"username"_s << u"سر"_s << kThree;
    QTest::newRow("three letters inside spaces") << u"username"_s << u"  abc  "_s << u""_s;
    // One emoji is two UTF-16 code units: with one letter that makes three.
    QTest::newRow("emoji counts two units") << u"username"_s << u"a😀"_s << u""_s;
    QTest::newRow("e-mail empty") << u"email"_s << u" "_s << kRequired;
    QTest::newRow("at-sign without full stop") << u"email"_s << u"sara@example"_s << kBadMail;
    QTest::newRow("full stop without at-sign") << u"email"_s << u"sara.example.org"_s << kBadMail;
    // The check asks only that both signs are present. Here the full stop stands before the
    // at-sign and the address still passes.
    QTest::newRow("both, in any order") << u"email"_s << u"a.b@c"_s << u""_s;
    QTest::newRow("usual address") << u"email"_s << u" sara@example.org "_s << u""_s;
    // An empty registration password gets the length message, not the "required" one that the
    // sign-in form gives.
    QTest::newRow("password empty") << u"password"_s << u""_s << kEight;
    QTest::newRow("password of seven") << u"password"_s << u"1234567"_s << kEight;
    QTest::newRow("password of eight") << u"password"_s << u"12345678"_s << u""_s;
    QTest::newRow("password of eight spaces") << u"password"_s << u"        "_s << u""_s;
    QTest::newRow("Arabic password of eight") << u"password"_s << u"كلمةسرية"_s << u""_s;
    // The site counts characters: four emoji are eight UTF-16 units but four characters.
    QTest::newRow("four emoji are four characters") << u"password"_s << u"😀😀😀😀"_s << kEight;
    QTest::newRow("eight emoji") << u"password"_s << u"😀😀😀😀😀😀😀😀"_s << u""_s;
}

void TestAuthForms::registerValidators()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Whatever is neither "username" nor "email" goes to the password validator, so a misspelt
    // field name in a row would be tested as a password.
    const QString got = field == u"username"_s ? RegisterScreenState::validateUsername(text)
                        : field == u"email"_s  ? RegisterScreenState::validateEmail(text)
                                               : RegisterScreenState::validatePassword(text);
    QCOMPARE(got, message);
}

void TestAuthForms::invalidFormsSendNothing()
{
    FakeServer server;
    // The server would accept anything, so a form that sent its request in spite of an error would
    // show up in the request list and in isAuthenticated.
    server.setReply(signedIn());
    // The provider is given a pointer to the Api, and the form a pointer to the provider. Declared
    // in this order, they are destroyed in reverse, and no pointer outlives its target.
    Api api(server.baseUrl());
    AuthProvider auth(&api);

    LoginScreenState login;
    login.setAuth(&auth);
    QSignalSpy loginDone(&login, &AuthFormState::succeeded);
    // Fields are set by property name. QObject::setProperty reports an unknown name only through
    // its return value, which is not looked at here, so a renamed property would show up only in
    // the later checks.
    login.setProperty("username", u"   "_s);
    login.setProperty("password", u"secret"_s);
    blockingWait(login.submitTask());
    QCOMPARE(login.usernameError(), kRequired);
    QCOMPARE(login.passwordError(), QString());

    RegisterScreenState registration;
    registration.setAuth(&auth);
    registration.setProperty("username", u"ab"_s);
    registration.setProperty("email", u"sara@example"_s);
    registration.setProperty("password", u"12345"_s);
    blockingWait(registration.submitTask());
    QCOMPARE(registration.usernameError(), kThree);
    QCOMPARE(registration.emailError(), kBadMail);
    QCOMPARE(registration.passwordError(), kEight);

    // Both forms share this server, so one empty list covers both submits.
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(loginDone.count(), 0);
    QVERIFY(!auth.isAuthenticated());

    // Corrected, the same form goes through and the messages go away.
    login.setProperty("username", u"sara"_s);
    blockingWait(login.submitTask());
    QCOMPARE(login.usernameError(), QString());
    QCOMPARE(loginDone.count(), 1);
    QVERIFY(auth.isAuthenticated());
}

void TestAuthForms::loginSendsWhatWasTyped()
{
    FakeServer server;
    server.setReply(signedIn());
    Api api(server.baseUrl());
    AuthProvider auth(&api);
    LoginScreenState login;
    login.setAuth(&auth);
    login.setProperty("username", u"  sara  "_s);
    login.setProperty("password", u"  pass word "_s);
    blockingWait(login.submitTask());
    // This check must come before first(): it leaves the function if the list is empty.
    QCOMPARE(server.requests().size(), 1);
    const Json body = bodyOf(server.requests().first());
    QCOMPARE(QString::fromStdString(body["username"].get<std::string>()), u"sara"_s);
    QCOMPARE(QString::fromStdString(body["password"].get<std::string>()), u"  pass word "_s);
}

void TestAuthForms::refusalShowsInTheErrorBox()
{
    FakeServer server;
    server.setReply(
        FakeServer::json(R"({"code":"bad","message":"<strong>خطأ:</strong> كلمة المرور غير صحيحة."})", 403));
    Api api(server.baseUrl());
    AuthProvider auth(&api);

    LoginScreenState login;
    login.setAuth(&auth);
    QSignalSpy done(&login, &AuthFormState::succeeded);
    login.setProperty("username", u"sara"_s);
    login.setProperty("password", u"wrong"_s);
    blockingWait(login.submitTask());
    // The tags of the server's message are stripped and its text is kept.
    QCOMPARE(login.error(), u"خطأ: كلمة المرور غير صحيحة."_s);
    QCOMPARE(done.count(), 0);
    QVERIFY(!login.busy());
    // The fields keep what was typed.
    QCOMPARE(login.property("password").toString(), u"wrong"_s);

    // A new attempt clears the old error first; with the site unreachable
    // the box then shows the connection message.
    Api down(FakeServer::closedOrigin());
    AuthProvider offline(&down);
    RegisterScreenState registration;
    registration.setAuth(&offline);
    registration.setProperty("username", u"sara"_s);
    registration.setProperty("email", u"sara@example.org"_s);
    registration.setProperty("password", u"12345678"_s);
    QStringList shown;
    // Each signal records the text at that moment, so the list shows the order of changes and not
    // just the final error.
    connect(&registration, &AuthFormState::errorChanged, this, [&] { shown << registration.error(); });
    const QString offlineText = u"تعذّر الاتصال بالخادم. تحقّق من الإنترنت."_s;
    blockingWait(registration.submitTask());
    blockingWait(registration.submitTask());
    // Two attempts give two pairs: cleared, then the connection message. The clearing is signalled
    // on the first attempt too, before any error was shown.
    QCOMPARE(shown, (QStringList{u""_s, offlineText, u""_s, offlineText}));
}

void TestAuthForms::refusalWithoutAMessageShowsASentence_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty message") << QByteArray(R"({"code":"bad","message":""})");
    // Not empty as received, but nothing is left once the tags are removed. The next row is the
    // same case for trimming.
    QTest::newRow("only tags") << QByteArray(R"({"code":"bad","message":"<strong></strong>"})");
    QTest::newRow("only spaces") << QByteArray(R"({"code":"bad","message":"   "})");
}

void TestAuthForms::refusalWithoutAMessageShowsASentence()
{
    QFETCH(QByteArray, reply);
    FakeServer server;
    server.setReply(FakeServer::json(reply, 403));
    Api api(server.baseUrl());
    AuthProvider auth(&api);

    LoginScreenState login;
    login.setAuth(&auth);
    login.setProperty("username", u"sara"_s);
    login.setProperty("password", u"wrong"_s);
    blockingWait(login.submitTask());
    // One request shows that the sentence answers the server's refusal and not a validator's.
    QCOMPARE(server.requests().size(), 1);
    // The error box is shown, with a sentence to read.
    QCOMPARE(login.error(), u"حدث خطأ غير متوقّع."_s);
}

void TestAuthForms::busyLocksTheButton()
{
    FakeServer server;
    FakeServer::Reply slow = signedIn();
    // The delay keeps the first request under way while the other presses are made.
    slow.delayMs = 400;
    server.setReply(slow);
    Api api(server.baseUrl());
    AuthProvider auth(&api);

    LoginScreenState login;
    RegisterScreenState registration;
    login.setAuth(&auth);
    registration.setAuth(&auth);
    QSignalSpy busyChanges(&registration, &AuthFormState::busyChanged);
    login.setProperty("username", u"sara"_s);
    login.setProperty("password", u"secret"_s);
    registration.setProperty("username", u"sara"_s);
    registration.setProperty("email", u"sara@example.org"_s);
    // Nine characters, so the registration form is valid and only the busy flag can hold it back.
    registration.setProperty("password", u"secret-pw"_s);

    // submit() returns while the request is still running, unlike the blockingWait calls
    // elsewhere, and busy must already be true at that point.
    login.submit();
    // Both screens read the one busy flag.
    QVERIFY(login.busy());
    QVERIFY(registration.busy());
    QVERIFY(busyChanges.count() >= 1);
    login.submit();        // a second press (or Enter) while busy
    registration.submit(); // and the other screen's button
    // QTRY_VERIFY runs the event loop until the condition holds or its timeout ends; the delayed
    // reply arrives during this wait.
    QTRY_VERIFY(auth.isAuthenticated());
    QTRY_VERIFY(!login.busy());
    QCOMPARE(server.requests().size(), 1);
}

void TestAuthForms::registrationDisplayName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty field sends no name") << u""_s << false << u""_s;
    // Whether the name is sent depends on the raw text, and its value on the trimmed text: nothing
    // typed leaves the key out, three spaces send it as "".
    QTest::newRow("spaces send an empty name") << u"   "_s << true << u""_s;
    QTest::newRow("name trimmed") << u"  سارة  "_s << true << u"سارة"_s;
}

void TestAuthForms::registrationDisplayName()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    QFETCH(QString, name);
    FakeServer server;
    server.setReply(signedIn());
    Api api(server.baseUrl());
    AuthProvider auth(&api);
    RegisterScreenState registration;
    registration.setAuth(&auth);
    QSignalSpy done(&registration, &AuthFormState::succeeded);
    registration.setProperty("displayName", typed);
    registration.setProperty("username", u" sara "_s);
    registration.setProperty("email", u" sara@example.org "_s);
    // Six letters and two spaces make exactly eight characters. Trimmed, the password would be too
    // short and nothing would be sent.
    registration.setProperty("password", u" secret "_s);
    blockingWait(registration.submitTask());
    QCOMPARE(done.count(), 1);
    const Json body = bodyOf(server.requests().first());
    QCOMPARE(body.contains("name"), sent);
    // The key is read only in rows that expect it, after the comparison above has confirmed that
    // it is there.
    if (sent)
        QCOMPARE(QString::fromStdString(body["name"].get<std::string>()), name);
    QCOMPARE(QString::fromStdString(body["username"].get<std::string>()), u"sara"_s);
    QCOMPARE(QString::fromStdString(body["email"].get<std::string>()), u"sara@example.org"_s);
    QCOMPARE(QString::fromStdString(body["password"].get<std::string>()), u" secret "_s);
}

// Runs with a QCoreApplication, which gives the event loop the requests need without a display.
// The moc include after it is required because a class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestAuthForms)
#include "tst_auth_forms.moc"
