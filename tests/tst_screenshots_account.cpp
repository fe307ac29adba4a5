// The account tab, the sign-in screens, the composer and the comments
// section in a real window (run under Xvfb with the xcb platform). The site
// is the in-process server, so that every picture shows the same accounts.
// Pictures go to $KIVORA_SCREENSHOTS (default build/screenshots).

#include "app_window.h"
#include "state/app_scope.h"
#include "fake_server.h"
#include "private_storage.h"
#include "state/navigation.h"
#include "services/storage.h"
#include "state/auth_provider.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "utils/coro.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Runs the account screens of the app against an in-process server, checking state and saving
// pictures. Before each test a fresh server, API and auth provider are built in that order and
// published through AppScope; afterwards they are torn down in reverse, window first. The server's
// handler reads the test's members on each request, so a test steers the replies by changing those
// members. Most tests load the whole app and walk through its pages, while the comment tests load
// a small scene of their own. The plugin import links the statically built QML module in, which
// the scenes' "import Kivora" needs.
Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

// One sample user of the fake site. The pointers refer to string literals, so copying an Account
// into m_account is cheap and leaves nothing to free.
struct Account
{
    const char *username;
    const char *name;
    const char *role;
};

const Account kAuthor{"demo_author", "سارة الكاتبة", "author"};
const Account kContributor{"demo_contributor", "مازن المساهم", "contributor"};
// The empty display name exercises the avatar's fallback, where no first letter can be taken and
// "؟" is expected instead.
const Account kNameless{"anon", "", "subscriber"};

// Builds the user object by plain concatenation, with no JSON escaping, so the fields of an
// Account must not contain quotes or backslashes. Every account gets id 7, which accountTab later
// expects as the authorId of the user's own feed.
QByteArray userJson(const Account &account)
{
    return QByteArray(R"({"id":7,"name":")") + account.name + R"(","username":")" + account.username + R"(","roles":[")"
           + account.role + R"("]})";
}

} // namespace

class TestScreenshotsAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accountTab_data();
    void accountTab();
    void signOutAtOnce();
    void darkSegmentSwitchesAndStays();
    void aboutDialogAndLicences();
    void signInThroughTheScreen();
    void registerLinkTakesTheLoginPlace();
    void composerPublishesAndOpensTheArticle();
    void commentsSection_data();
    void commentsSection();
    void keptDraftsComeBackIntoTheFields();

private:
    // Loads the full app at 900 by 760 and keeps the window in m_window for the tests that click,
    // type or grab directly. The pointer has to be cleared whenever m_app is closed.
    QQuickWindow *loadApp() { return m_window = m_app.load(900, 760); }
    // A visible item by name, on the top page (or within that item).
    QQuickItem *item(const QString &name, QQuickItem *within = nullptr);
    // A visible item by name anywhere in the window.
    QQuickItem *findItem(const QString &name) const { return m_app.shown(name); }
    void click(QQuickItem *target);
    void signIn(const Account &account);
    void showAccountTab();
    QQuickWindow *showComments(const Article &article);

    PrivateStorage m_storage;
    // Holds the loaded window. It must be closed while the objects below still exist, because the
    // scene reaches the API and the auth provider through AppScope.
    AppWindow m_app;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<AuthProvider> m_auth;
    QQuickWindow *m_window = nullptr;
    // What the in-process site answers to a sign-in, a profile and a post.
    Account m_account = kAuthor;
    // Copied into the reply when a post request arrives, so it has to be set before the publish
    // button is pressed. init() puts it back to 0, which keeps one test's delay out of the next.
    int m_publishDelayMs = 0;
};

void TestScreenshotsAccount::initTestCase()
{
    // The returned text names what the environment lacks and is empty when nothing does. A failure
    // here in initTestCase keeps the tests from running at all, instead of letting each fail for
    // the same reason.
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The tests store credentials, drafts and the theme, so the storage is opened under a name of
    // its own before any of them runs.
    QVERIFY(m_storage.open(u"Kivora account view tests"_s));
}

void TestScreenshotsAccount::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
    // Done before the auth provider is built, so that a sign-in stored by an earlier test cannot
    // carry over and each test begins signed out.
    Storage::forgetAllCredentials();
    m_account = kAuthor;
    m_publishDelayMs = 0;
    m_server = std::make_unique<FakeServer>();
    // The handler captures this and looks at m_account and m_publishDelayMs only when a request
    // comes in, so changes made after init() still take effect. Routes are matched on the
    // rest_route query value, and the first match wins.
    m_server->setHandler([this](const FakeServer::Request &request) {
        const QString route = request.queryValue(u"rest_route"_s);
        if (route == u"/kivora/v1/login"_s) {
            // The password "wrong" is the one that is refused, with a 403 and the message that the
            // login screen must show. Any other password signs in as m_account.
            if (Json::parse(request.body.toStdString()).value("password", "") == "wrong")
                return FakeServer::json(R"({"code":"bad","message":"كلمة المرور غير صحيحة."})", 403);
            FakeServer::Reply reply
                = FakeServer::json(R"({"user":)" + userJson(m_account) + R"(,"app_password":"pw"})");
            // The delay keeps the sign-in pending long enough for signInThroughTheScreen to see
            // the busy ring and the disabled button.
            reply.delayMs = 300;
            return reply;
        }
        // Only a POST creates the article. A read of the same route falls through to the empty
        // list at the end, which is what the feeds get.
        if (route == u"/wp/v2/posts"_s && request.method == "POST") {
            FakeServer::Reply reply = FakeServer::json(R"({"id":4321,"title":{"rendered":"عنوان جديد"}})", 201);
            reply.delayMs = m_publishDelayMs;
            return reply;
        }
        // The order matters to the composer tests: index 1 in the section box is the category with
        // id 5.
        if (route == u"/wp/v2/categories"_s)
            return FakeServer::json(R"([{"id":3,"name":"اقتصاد","count":4},{"id":5,"name":"رياضة","count":2}])");
        // The POST has to be matched before the next branch, which does not look at the method and
        // would answer a new comment with the list of old ones.
        if (route == u"/wp/v2/comments"_s && request.method == "POST")
            return FakeServer::json(R"({"id":99,"author_name":"ريم","content":{"rendered":"<p>جديد</p>"}})", 201);
        if (route == u"/wp/v2/comments"_s)
            return FakeServer::json(
                R"([{"id":1,"author_name":"سامي","date_gmt":"2024-05-01T10:00:00","content":{"rendered":"<p>تغطية ممتازة، شكرًا لكم.</p>"}},{"id":2,"author_name":"ليلى","date_gmt":"2024-05-02T10:00:00","content":{"rendered":"<p>أتمنى متابعة الموضوع في الأيام القادمة مع مزيد من التفاصيل.</p>"}}])");
        // Anything not handled above gets an empty list, so the app's other loads succeed with no
        // content.
        return FakeServer::json("[]");
    });
    // The server has to exist first, since the API is built with its base URL. The auth provider
    // in turn is built on the API.
    m_api = std::make_unique<Api>(m_server->baseUrl());
    AppScope::instance()->setApi(m_api.get());
    m_auth = std::make_unique<AuthProvider>(m_api.get());
    AppScope::instance()->setAuth(m_auth.get());
}

// QtTest calls this after a failed test as well, so a check that returned early still leaves
// nothing behind. The window goes first, then each object is withdrawn from AppScope before it is
// destroyed, so that the scope never holds a dangling pointer. The auth provider goes before the
// API it was given, and the server goes last.
void TestScreenshotsAccount::cleanup()
{
    m_app.close();
    m_window = nullptr;
    AppScope::instance()->setAuth(nullptr);
    m_auth.reset();
    AppScope::instance()->setApi(nullptr);
    m_api.reset();
    m_server.reset();
}

// With no container given, the search covers just the top page, so the same name can be used on
// several pages: "usernameField" means the login's field or the register screen's, depending on
// which is on top. A null container also means the top page, so callers make sure that theirs was
// found. Returns null when there is no page or no visible match.
QQuickItem *TestScreenshotsAccount::item(const QString &name, QQuickItem *within)
{
    QQuickItem *in = within ? within : m_app.topPage();
    return in ? m_app.shown(name, in) : nullptr;
}

// A missing target is recorded as a failure here, but QVERIFY returns from this helper only. The
// calling test goes on to its next line.
void TestScreenshotsAccount::click(QQuickItem *target)
{
    QVERIFY(target);
    m_app.click(target);
}

// Signs in through the real provider, without the login screen. m_account must be set first,
// because the server answers with whatever it holds at that moment, whatever username was sent.
// The call blocks until the login is done, so the next line can rely on the signed-in state.
void TestScreenshotsAccount::signIn(const Account &account)
{
    m_account = account;
    blockingWait(m_auth->login(QString::fromUtf8(account.username), u"secret"_s));
    QVERIFY(m_auth->isAuthenticated());
}

// Selects the tab with index 4 and waits until its screen is visible. Callers look up
// "accountScreen" right after this and use the result without waiting again.
void TestScreenshotsAccount::showAccountTab()
{
    QObject *tabs = m_app.tabs();
    QVERIFY(tabs);
    QMetaObject::invokeMethod(tabs, "select", Q_ARG(int, 4));
    QTRY_VERIFY(findItem(u"accountScreen"_s));
    // Laid out at the window's size before anything in it is tapped.
    QVERIFY(m_app.settle());
}

// The comments section alone, under an article, in a right-to-left window.
QQuickWindow *TestScreenshotsAccount::showComments(const Article &article)
{
    // The article is handed over as an initial property of the window, so the section has it from
    // the start. At x 16 and a width of parent.width - 32, the section is 588 wide in the 620
    // window, with 16 free on either side.
    return m_app.loadData(R"(
import QtQuick
import QtQuick.Controls
import Kivora
ApplicationWindow {
    id: win
    property var article
    width: 620; height: 560; visible: true
    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    CommentsSection { x: 16; y: 16; width: parent.width - 32; article: win.article }
})",
                          620, 560, {{u"article"_s, QVariant::fromValue(article)}});
}

void TestScreenshotsAccount::accountTab_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<QString>("who");
    // Two modes times four users give eight rows, tagged for example "light author" or "dark
    // signed-out".
    for (const auto mode : {ThemeProvider::Light, ThemeProvider::Dark})
        for (const char *who : {"signed-out", "author", "contributor", "nameless"})
            QTest::addRow("%s %s", mode == ThemeProvider::Light ? "light" : "dark", who)
                << mode << QString::fromLatin1(who);
}

void TestScreenshotsAccount::accountTab()
{
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(QString, who);
    QVERIFY(AppWindow::setTheme(mode));
    if (who == u"author"_s)
        signIn(kAuthor);
    else if (who == u"contributor"_s)
        signIn(kContributor);
    else if (who == u"nameless"_s)
        signIn(kNameless);
    // The sign-in comes before the app is loaded, so the account tab is built for the signed-in
    // user from the start; signOutAtOnce covers the change while it is open.
    QVERIFY(loadApp());
    showAccountTab();
    QQuickItem *screen = findItem(u"accountScreen"_s);

    if (who == u"signed-out"_s) {
        QVERIFY(item(u"signedOutCard"_s, screen));
        QVERIFY(!item(u"profileCard"_s, screen));
    } else {
        QVERIFY(!item(u"signedOutCard"_s, screen));
        QVERIFY(item(u"profileCard"_s, screen));
        QQuickItem *mine = item(u"myArticlesButton"_s, screen);
        QVERIFY(mine);
        QQuickItem *compose = item(u"composeButton"_s, screen);
        QQuickItem *letter = item(u"avatarLetter"_s, screen);
        QVERIFY(letter);
        if (who == u"author"_s) {
            // "كتابة مقال" and "مقالاتي" share the row equally; in the
            // right-to-left row the composer comes first, on the right.
            QVERIFY(compose);
            // One pixel of tolerance allows for an odd row width that cannot be split evenly.
            QVERIFY(qAbs(compose->width() - mine->width()) <= 1);
            // Scene x grows to the right whatever the reading direction, so the larger x is the
            // button on the right.
            QVERIFY(compose->mapToScene({0, 0}).x() > mine->mapToScene({0, 0}).x());
            QCOMPARE(letter->property("text").toString(), u"س"_s);
            QCOMPARE(item(u"profileUsername"_s, screen)->property("text").toString(), u"@demo_author"_s);
        } else {
            // Only "مقالاتي", over the whole row.
            QVERIFY(!compose);
            QQuickItem *card = item(u"profileCard"_s, screen);
            QVERIFY(qAbs(mine->width() - (card->width() - 32)) <= 1);
            // The letter is the first of the display name, so "مازن المساهم" gives "م"; the
            // account with no name gets the question mark.
            QCOMPARE(letter->property("text").toString(), who == u"nameless"_s ? u"؟"_s : u"م"_s);
        }
    }
    // The nameless rows only check the fallback letter and save no picture. The others are saved
    // as for example account_author_dark.
    if (who != u"nameless"_s)
        QVERIFY(m_app.save(u"account_%1_%2"_s.arg(who, mode == ThemeProvider::Light ? u"light"_s : u"dark"_s)));

    if (who == u"contributor"_s) {
        // "مقالاتي" opens the feed of the user's own articles.
        click(item(u"myArticlesButton"_s, screen));
        QTRY_COMPARE(AppScope::instance()->navigator()->depth(), 2);
        // 7 is the id that userJson gives to every account, and the title below is built from the
        // display name.
        QCOMPARE(m_app.topPage()->property("authorId").toLongLong(), 7LL);
        QCOMPARE(m_app.topPage()->property("title").toString(), u"مقالات مازن المساهم"_s);
    }
}

void TestScreenshotsAccount::signOutAtOnce()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    signIn(kAuthor);
    QVERIFY(loadApp());
    showAccountTab();
    QQuickItem *screen = findItem(u"accountScreen"_s);
    // Signing out while the composer is open leaves it open.
    click(item(u"composeButton"_s, screen));
    QTRY_VERIFY(item(u"composeScreen"_s));
    m_auth->logout();
    QVERIFY(item(u"composeScreen"_s));
    AppScope::instance()->navigator()->pop();
    QTRY_COMPARE(AppScope::instance()->navigator()->depth(), 1);
    // The account screen lies under the composer and was never reloaded, so this shows that it
    // followed the sign-out by itself.
    QTRY_VERIFY(item(u"signedOutCard"_s, screen));

    // Signing in again with the same window open must bring the profile back on the screen already
    // loaded.
    signIn(kAuthor);
    QTRY_VERIFY(item(u"logoutButton"_s, screen));
    QTest::qWait(300);
    click(item(u"logoutButton"_s, screen));
    QTRY_VERIFY(item(u"signedOutCard"_s, screen));
    QVERIFY(!m_auth->isAuthenticated());
    // Signing out must also remove the credentials stored under this site's address, not just the
    // state in memory.
    QVERIFY(!Storage::credentials(m_api->baseUrl()));
}

void TestScreenshotsAccount::darkSegmentSwitchesAndStays()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QVERIFY(loadApp());
    showAccountTab();
    QQuickItem *selector = item(u"themeSelector"_s, findItem(u"accountScreen"_s));
    QVERIFY(selector);
    QTest::qWait(300);
    // Three equal segments, right to left: light, dark, system.
    const QPointF darkSegment = selector->mapToScene(QPointF(selector->width() / 2, selector->height() / 2));
    // The middle of the selector lies in the second of the three segments, which is the dark one
    // from either side. A real mouse press is sent, so the control's own handling is tested and
    // not just its property.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, darkSegment.toPoint());
    // One tap has to reach four places: the colours in use, the provider's mode, the stored
    // setting and the selector's index.
    QTRY_VERIFY(AppTheme::instance()->isDark());
    QCOMPARE(AppScope::instance()->theme()->mode(), ThemeProvider::Dark);
    QCOMPARE(Storage::themeMode(), u"dark"_s);
    QCOMPARE(selector->property("currentIndex").toInt(), 1);
    // The tap stored "dark", so the light theme is put back for whatever runs next.
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
}

void TestScreenshotsAccount::aboutDialogAndLicences()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QVERIFY(loadApp());
    showAccountTab();
    QQuickItem *screen = findItem(u"accountScreen"_s);
    QTest::qWait(300);
    click(item(u"aboutEntry"_s, screen));
    QQuickItem *root = m_window->contentItem();
    // The dialog's content is looked up in the whole window, because a popup is shown in the
    // window's overlay and not inside the page that opened it.
    QTRY_VERIFY(m_app.shown(u"aboutVersion"_s));
    QCOMPARE(m_app.shown(u"aboutVersion"_s)->property("text").toString(), u"1.0.0"_s);
    QCOMPARE(m_app.shown(u"aboutLine"_s)->property("text").toString(),
             u"تطبيق كيفورا للأخبار العربية — يعمل على نظام واحد من البيانات مع الموقع."_s);
    QVERIFY(!m_app.shown(u"aboutSlogan"_s)->property("text").toString().isEmpty());
    QVERIFY(m_app.save(u"about_light"_s));
    // The dialog's surface is drawn on either scene graph (Material's shadow
    // layer shows nothing on the software one).
    auto *about = screen->findChild<QObject *>(u"aboutDialog"_s);
    QVERIFY(about);
    // The background is the item that paints the dialog's surface. Its own colour is what the
    // grabbed pixel is compared with below.
    auto *surface = about->property("background").value<QQuickItem *>();
    QVERIFY(surface);
    const QRectF surfaceRect = AppWindow::sceneRect(surface);
    // Samples one pixel 8 in from the left edge at mid height, which keeps clear of the corners.
    // Scene coordinates are used as image pixels, which holds at a device pixel ratio of 1.
    const QColor shown
        = m_window->grabWindow().pixelColor(QPoint(int(surfaceRect.left()) + 8, int(surfaceRect.center().y())));
    const QColor expected = surface->property("color").value<QColor>();
    // Each channel may differ by 3, enough for rounding while drawing but not for a surface that
    // was left unpainted.
    QVERIFY2(qAbs(shown.red() - expected.red()) <= 3 && qAbs(shown.green() - expected.green()) <= 3
                 && qAbs(shown.blue() - expected.blue()) <= 3,
             qPrintable(shown.name() + u" where the dialog is "_s + expected.name()));

    click(m_app.shown(u"licencesButton"_s));
    QTRY_VERIFY(m_app.shown(u"licenceName"_s));
    QStringList names;
    // A std::function is used because the lambda calls itself, which it can do only through a
    // named variable captured by reference.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *it) {
        if (it->objectName() == u"licenceName"_s)
            names << it->property("text").toString();
        for (QQuickItem *child : it->childItems())
            collect(child);
    };
    collect(root);
    // Each of these must be listed; further entries are allowed, and a missing one is named in the
    // failure.
    for (const QString &component :
         {u"Qt"_s, u"QCoro"_s, u"QtKeychain"_s, u"nlohmann/json"_s, u"gumbo"_s, u"Cairo"_s, u"Tajawal"_s})
        QVERIFY2(names.contains(component), qPrintable(component));
    QVERIFY(m_app.save(u"licences_light"_s));
}

void TestScreenshotsAccount::signInThroughTheScreen()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QVERIFY(loadApp());
    showAccountTab();
    Navigator *navigator = AppScope::instance()->navigator();
    click(item(u"loginButton"_s, findItem(u"accountScreen"_s)));
    QTRY_VERIFY(item(u"loginScreen"_s));
    QTest::qWait(400);

    // An empty form: the messages under the fields, nothing sent.
    click(item(u"submitButton"_s));
    // Both fields call their message "fieldError", so it is looked up within the field it belongs
    // to.
    QTRY_VERIFY(item(u"fieldError"_s, item(u"usernameField"_s)));
    QCOMPARE(item(u"fieldError"_s, item(u"usernameField"_s))->property("text").toString(), u"مطلوب"_s);
    QVERIFY(item(u"fieldError"_s, item(u"passwordField"_s)));
    // Nothing sent: the tabs' launch loads are reads, a sign-in is a POST.
    for (const auto &request : m_server->requests())
        QVERIFY2(request.method != "POST", request.rawQuery.constData());

    // The eye button shows and hides the password.
    QQuickItem *password = item(u"passwordField"_s);
    // The named item wraps the actual text input, which it exposes as "field"; echo mode and focus
    // have to be read from that inner object.
    QObject *passwordInput = password->property("field").value<QObject *>();
    QCOMPARE(passwordInput->property("echoMode").toInt(), 2); // TextInput.Password
    click(item(u"eyeButton"_s, password));
    // 0 is TextInput.Normal, the typed text in the clear.
    QTRY_COMPARE(passwordInput->property("echoMode").toInt(), 0);
    click(item(u"eyeButton"_s, password));
    QTRY_COMPARE(passwordInput->property("echoMode").toInt(), 2);

    // A refused password: the site's message in the error box.
    item(u"usernameField"_s)->setProperty("text", u"demo_author"_s);
    password->setProperty("text", u"wrong"_s);
    click(item(u"submitButton"_s));
    QTRY_VERIFY(item(u"errorBox"_s));
    QCOMPARE(item(u"errorText"_s, item(u"errorBox"_s))->property("text").toString(), u"كلمة المرور غير صحيحة."_s);
    // The username is filled in now, so the "required" message from the empty attempt must have
    // gone.
    QVERIFY(!item(u"fieldError"_s, item(u"usernameField"_s)));
    QVERIFY(m_app.save(u"login_error_light"_s));

    // Enter in the password field submits; while busy the ring shows and
    // the button is disabled; then the screen closes on the profile.
    password->setProperty("text", u"secret"_s);
    passwordInput->setProperty("focus", true);
    // Key events go to the item with active focus, so the Return below would miss the field if it
    // were sent before the focus arrived.
    QTRY_VERIFY(passwordInput->property("activeFocus").toBool());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(item(u"busyRing"_s));
    QVERIFY(!item(u"submitButton"_s)->isEnabled());
    QVERIFY(!item(u"errorBox"_s)); // cleared on the new attempt
    // The login page was the second on the stack. Its closing leaves the tabs alone, at depth 1.
    QTRY_COMPARE(navigator->depth(), 1);
    QVERIFY(m_auth->isAuthenticated());
    QTRY_VERIFY(item(u"profileCard"_s, findItem(u"accountScreen"_s)));
}

void TestScreenshotsAccount::registerLinkTakesTheLoginPlace()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QVERIFY(loadApp());
    Navigator *navigator = AppScope::instance()->navigator();
    QVERIFY(navigator->open(Navigator::Login));
    QTRY_VERIFY(item(u"registerLink"_s));
    QTest::qWait(400);
    click(item(u"registerLink"_s));
    QTRY_VERIFY(item(u"registerScreen"_s));
    // The depth is still 2, as it was with the login page on top: the register page replaced it
    // and was not pushed above it.
    QCOMPARE(navigator->depth(), 2);
    QTest::qWait(400);

    // Validation on submit only, with the messages of each field.
    item(u"usernameField"_s)->setProperty("text", u"ab"_s);
    item(u"emailField"_s)->setProperty("text", u"reader@example"_s);
    item(u"passwordField"_s)->setProperty("text", u"1234567"_s);
    // The bad values are already in the fields, yet no message may show before the button is
    // pressed.
    QVERIFY(!item(u"fieldError"_s, item(u"usernameField"_s)));
    click(item(u"submitButton"_s));
    QTRY_VERIFY(item(u"fieldError"_s, item(u"usernameField"_s)));
    // Each value falls just short: "ab" has two letters where three are asked for, the address has
    // no dot after the @, and the password has seven characters where eight are needed.
    QCOMPARE(item(u"fieldError"_s, item(u"usernameField"_s))->property("text").toString(), u"ثلاثة أحرف على الأقل"_s);
    QCOMPARE(item(u"fieldError"_s, item(u"emailField"_s))->property("text").toString(), u"بريد غير صالح"_s);
    QCOMPARE(item(u"fieldError"_s, item(u"passwordField"_s))->property("text").toString(), u"ثمانية أحرف على الأقل"_s);
    // Nothing sent: the tabs' launch loads are reads, a sign-in is a POST.
    for (const auto &request : m_server->requests())
        QVERIFY2(request.method != "POST", request.rawQuery.constData());
    QVERIFY(m_app.save(u"register_errors_light"_s));

    // "لديك حساب؟" goes back to what opened the sign-in, not to it.
    click(item(u"loginLink"_s));
    QTRY_COMPARE(navigator->depth(), 1);
}

void TestScreenshotsAccount::composerPublishesAndOpensTheArticle()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    signIn(kAuthor);
    QVERIFY(loadApp());
    showAccountTab();
    Navigator *navigator = AppScope::instance()->navigator();
    click(item(u"composeButton"_s, findItem(u"accountScreen"_s)));
    QTRY_VERIFY(item(u"composeScreen"_s));
    QTRY_VERIFY(item(u"sectionBox"_s)); // categories loaded
    QTest::qWait(400);

    click(item(u"publishButton"_s));
    QTRY_VERIFY(item(u"titleError"_s));
    QCOMPARE(item(u"titleError"_s)->property("text").toString(), u"العنوان مطلوب"_s);
    QCOMPARE(item(u"bodyError"_s)->property("text").toString(), u"النص قصير جدًا"_s);

    // No section is preselected; choosing one sends it.
    QQuickItem *sections = item(u"sectionBox"_s);
    // -1 is the combo box's value for nothing chosen.
    QCOMPARE(sections->property("currentIndex").toInt(), -1);
    // Emits the signal that a pick from the list would give. Index 1 is the second category the
    // server sent, id 5, which is the id expected in the request body further down.
    QMetaObject::invokeMethod(sections, "activated", Q_ARG(int, 1));
    item(u"titleField"_s)->setProperty("text", u"  عنوان جديد  "_s);
    item(u"bodyField"_s)->setProperty("text", u"نص المقال الأول، وفيه ما يكفي من الكلمات."_s);
    QVERIFY(m_app.save(u"compose_light"_s));
    // Drops the sign-in's POST and the launch loads, so the requests examined below all come from
    // after this point.
    m_server->clearRequests();
    // Holds the reply back for 400 ms, so that the ring, the disabled button and the second press
    // all fall within the time the post is pending.
    m_publishDelayMs = 400;
    click(item(u"publishButton"_s));
    QTRY_VERIFY(item(u"publishRing"_s));
    QVERIFY(!item(u"publishButton"_s)->isEnabled());
    click(item(u"publishButton"_s)); // a second press sends nothing

    // 4321 is the id in the server's reply to the post, so the page that opens must be the article
    // just created.
    QTRY_COMPARE(m_app.topPage()->property("articleId").toLongLong(), 4321LL);
    QCOMPARE(navigator->depth(), 2); // the composer is gone, the article is on top
    QQuickItem *snack = findItem(u"snackText"_s);
    QVERIFY(snack);
    QCOMPARE(snack->property("text").toString(), u"تم نشر مقالك"_s);
    // The article page counts its view with a POST of its own, so only
    // those to the posts collection are counted.
    QList<FakeServer::Request> posts;
    for (const auto &request : m_server->requests())
        if (request.method == "POST" && request.queryValue(u"rest_route"_s) == u"/wp/v2/posts"_s)
            posts << request;
    QCOMPARE(posts.size(), 1);
    const Json body = Json::parse(posts.first().body.toStdString());
    // The title was typed with two spaces on either side and must arrive without them.
    QCOMPARE(QString::fromStdString(body["title"].get<std::string>()), u"عنوان جديد"_s);
    QVERIFY(body["categories"] == Json::array({5}));
    // The message bar goes away by itself after its four seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!findItem(u"snackText"_s), 6000);
}

// "open" becomes the article's comment_status and "signedIn" decides whether the guest's name
// fields are expected. The row's tag also names the picture, "light guest" giving
// comments_light_guest.
void TestScreenshotsAccount::commentsSection_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("light guest") << ThemeProvider::Light << true << false;
    QTest::newRow("dark guest") << ThemeProvider::Dark << true << false;
    QTest::newRow("light signed in") << ThemeProvider::Light << true << true;
    QTest::newRow("light closed") << ThemeProvider::Light << false << false;
}

void TestScreenshotsAccount::commentsSection()
{
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(bool, open);
    QFETCH(bool, signedIn);
    QVERIFY(AppWindow::setTheme(mode));
    if (signedIn)
        signIn(kAuthor);
    Article article = Article::fromJson(
        Json::parse(open ? R"({"id":12,"comment_status":"open"})" : R"({"id":12,"comment_status":"closed"})"));
    // This scene is not the app and has no pages, so the lookups below search the window with
    // m_app.shown and not with item(), which starts from the top page.
    m_window = showComments(article);
    QVERIFY(m_window);
    QQuickItem *root = m_window->contentItem();

    // The server lists two comments for any article, so the header counts two even when the
    // article is closed to new ones.
    QTRY_COMPARE(m_app.shown(u"commentsHeader"_s)->property("text").toString(), u"التعليقات (2)"_s);
    QCOMPARE(bool(m_app.shown(u"commentComposer"_s)), open);
    QCOMPARE(bool(m_app.shown(u"guestFields"_s)), open && !signedIn);
    int tiles = 0;
    std::function<void(QQuickItem *)> count = [&](QQuickItem *it) {
        // The comparison adds 1 or 0, so hidden tiles are passed over while their children are
        // still visited.
        tiles += it->objectName() == u"commentTile"_s && it->isVisible();
        for (QQuickItem *child : it->childItems())
            count(child);
    };
    count(root);
    QCOMPARE(tiles, 2);
    QVERIFY(m_app.save(u"comments_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));

    if (open && !signedIn) {
        // A guest without a name is asked for one; with it the comment goes.
        m_app.shown(u"commentField"_s)->setProperty("text", u"تعليق"_s);
        click(m_app.shown(u"sendButton"_s));
        // The first press sends no comment: the name is empty, and the message bar asks for it.
        QTRY_VERIFY(m_app.shown(u"snackText"_s));
        QCOMPARE(m_app.shown(u"snackText"_s)->property("text").toString(), u"أدخل اسمك"_s);
        m_app.shown(u"guestNameField"_s)->setProperty("text", u"ريم"_s);
        click(m_app.shown(u"sendButton"_s));
        // The server still lists two comments on a read, so the 3 can only come from adding the
        // posted one to those already loaded.
        QTRY_COMPARE(m_app.shown(u"commentsHeader"_s)->property("text").toString(), u"التعليقات (3)"_s);
        QTRY_COMPARE(m_app.shown(u"snackText"_s)->property("text").toString(), u"تم نشر تعليقك"_s);
        // The field is emptied once the comment has gone out, so the same text is not left to be
        // sent twice.
        QCOMPARE(m_app.shown(u"commentField"_s)->property("text").toString(), QString());
    }
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
}

// What the reader wrote and did not send in an earlier run is in the
// fields again: the comment under its article, the article in the composer
// of the user who wrote it.
void TestScreenshotsAccount::keptDraftsComeBackIntoTheFields()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    // Stored under the article's id before the section is loaded, as an earlier run would have
    // left it. The id must match the one in the JSON below.
    Storage::setCommentDraft(13, {u"تعليق كتبته من قبل"_s, u"ريم"_s, u"reem@example.org"_s});
    const Article article = Article::fromJson(Json::parse(R"({"id":13,"comment_status":"open"})"));
    m_window = showComments(article);
    QVERIFY(m_window);
    QTRY_VERIFY(m_app.shown(u"commentField"_s));
    QCOMPARE(m_app.shown(u"commentField"_s)->property("text").toString(), u"تعليق كتبته من قبل"_s);
    QCOMPARE(m_app.shown(u"guestNameField"_s)->property("text").toString(), u"ريم"_s);
    QCOMPARE(m_app.shown(u"guestEmailField"_s)->property("text").toString(), u"reem@example.org"_s);
    // Kept again as the section goes; gone once wiped.
    m_app.close();
    m_window = nullptr;
    QVERIFY(Storage::commentDraft(13));
    // Saving an empty draft wipes the kept one, so the storage is left as it was found.
    Storage::setCommentDraft(13, {});

    signIn(kAuthor);
    // The draft carries the username of its writer, here the one who has just signed in, and 5 as
    // the id of its section.
    Storage::setArticleDraft({u"demo_author"_s, u"مقال لم يُنشر"_s, u"نص المقال الذي بدأته في المرة الماضية."_s, 5});
    QVERIFY(loadApp());
    showAccountTab();
    click(item(u"composeButton"_s, findItem(u"accountScreen"_s)));
    QTRY_VERIFY(item(u"composeScreen"_s));
    QTRY_VERIFY(item(u"sectionBox"_s));
    QCOMPARE(item(u"titleField"_s)->property("text").toString(), u"مقال لم يُنشر"_s);
    QCOMPARE(item(u"bodyField"_s)->property("text").toString(), u"نص المقال الذي بدأته في المرة الماضية."_s);
    // The draft holds the id 5 and the box an index; in the server's list that category comes
    // second, hence 1. The check waits, because the id can be matched only once the categories
    // have loaded.
    QTRY_COMPARE(item(u"sectionBox"_s)->property("currentIndex").toInt(), 1);
    QVERIFY(m_app.save(u"compose_kept_draft_light"_s));
    m_app.close();
    m_window = nullptr;
    // Wiped only after the window has closed, so that a draft kept as the composer goes away is
    // removed as well.
    Storage::setArticleDraft({});
}

// The tests open windows, grab pictures and send mouse and key events, so they need the main that
// creates a full GUI application.
QTEST_MAIN(TestScreenshotsAccount)
#include "tst_screenshots_account.moc"
