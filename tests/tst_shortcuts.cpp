// The keyboard shortcuts in the app's window, each pressed as a US keyboard
// sends it and, where its key is a letter or a digit, as the Arabic layout
// sends it (the key event carries the Arabic character: Ctrl+ب for the key of
// F): what the window shows afterwards, or what reaches the site.

#include "private_storage.h"
#include "app.h"
#include "desktop/keyboard_shortcuts.h"
#include "fake_audio_player.h"
#include "fake_server.h"
#include "state/navigation.h"
#include "quick_items.h"
#include "services/api.h"
#include "services/storage.h"
#include "state/radio_provider.h"
#include "utils/coro.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

// One key press as a keyboard sends it: the key, the text it types and the
// modifiers held.
struct Press
{
    int key = 0;
    QString text;
    Qt::KeyboardModifiers modifiers;
};

// With the US layout: a letter key arrives as its capital Qt::Key_*.
Press us(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QString text = key < 0x7f ? QString(QChar(key)).toLower() : QString();
    return {key, text, modifiers};
}

// With the Arabic layout: the same key arrives as the character it types.
Press arabic(char16_t character, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {int(character), QString(QChar(character)), modifiers};
}

Article openArticle()
{
    Article a;
    a.id = 77;
    a.title = u"خبر بتعليقات"_s;
    a.commentsOpen = true;
    return a;
}

} // namespace

Q_DECLARE_METATYPE(Press)

const QStringList screenNames{u"homeScreen"_s, u"sectionsScreen"_s, u"radioScreen"_s, u"searchScreen"_s,
                              u"accountScreen"_s};

class TestShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void onlyHomeBeforeTheFirstFrame();
    void arabicLayoutTwins_data();
    void arabicLayoutTwins();

    void tabs_data();
    void tabs();
    void search_data();
    void search();
    void refresh_data();
    void refresh();
    void back_data();
    void back();
    void spacePlaysAndPausesTheRadio();
    void help_data();
    void help();
    void sendInTheComposer();
    void sendInTheCommentBox();

private:
    QStringList m_builtAtLoad;
    void press(const Press &press);
    void type(const QString &text);
    QQuickItem *find(const QString &name) const;
    QQuickItem *scaffold() const { return find(u"rootScaffold"_s); }
    int depth() const { return AppScope::instance()->navigator()->depth(); }
    // Requests to the site for the latest articles (the home tab's list).
    qsizetype homeRequests() const;

    PrivateStorage m_storage;
    FakeServer m_site;
    Api *m_api = nullptr;
    QPointer<FakeAudioPlayer> m_speech;
    RadioProvider *m_radio = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestShortcuts::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora tests"_s));
    QQuickStyle::setStyle(u"Material"_s);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);

    // Lists are empty; anything else is an empty object.
    m_site.setHandler([](const FakeServer::Request &request) {
        if (request.method == "GET" && request.queryValue(u"rest_route"_s).startsWith(u"/wp/v2/"_s))
            return FakeServer::json("[]");
        return FakeServer::json("{}");
    });
    m_api = new Api(m_site.baseUrl(), this);
    AppScope::instance()->setApi(m_api);

    RadioProvider::Options options;
    m_speech = new FakeAudioPlayer;
    options.speechPlayer = m_speech;
    options.chimePlayer = new FakeAudioPlayer;
    options.voice = RadioProvider::defaultVoice;
    options.prefetch = false;
    m_radio = new RadioProvider(options, this);
    AppScope::instance()->setRadio(m_radio);
}

void TestShortcuts::init()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->load(QUrl(u"qrc:/Kivora/Main.qml"_s));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    // Before any frame: what the window was built with.
    m_builtAtLoad.clear();
    for (const QString &name : screenNames)
        if (find(name))
            m_builtAtLoad.append(name);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(scaffold());
    QTRY_VERIFY(scaffold()->property("tabsBuilt").toBool());
}

// The first frame waits for the home tab alone; the other tabs are built
// after it, and then all of them are there.
void TestShortcuts::onlyHomeBeforeTheFirstFrame()
{
    QCOMPARE(m_builtAtLoad, QStringList{u"homeScreen"_s});
    for (const QString &name : screenNames)
        QVERIFY2(find(name), qPrintable(name));
}

void TestShortcuts::cleanup()
{
    m_engine.reset();
    m_window = nullptr;
    m_site.clearRequests();
}

void TestShortcuts::press(const Press &press)
{
    QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key(press.key), press.text, press.modifiers);
}

void TestShortcuts::type(const QString &text)
{
    for (const QChar ch : text)
        press({ch.toUpper().unicode(), QString(ch), Qt::NoModifier});
}

QQuickItem *TestShortcuts::find(const QString &name) const
{
    return m_window ? findQuickItem(m_window->contentItem(), name) : nullptr;
}

qsizetype TestShortcuts::homeRequests() const
{
    qsizetype count = 0;
    for (const auto &request : m_site.requests())
        if (request.queryValue(u"rest_route"_s) == u"/wp/v2/posts"_s)
            ++count;
    return count;
}

// The sequences the shortcuts are bound to: each letter's and digit's
// Arabic-layout twin is among them; keys named alike in every layout have none.
void TestShortcuts::arabicLayoutTwins_data()
{
    QTest::addColumn<QStringList>("sequences");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("search") << KeyboardShortcuts::search() << QStringList{u"Ctrl+F"_s, u"Ctrl+ب"_s};
    QTest::newRow("refresh") << KeyboardShortcuts::refresh() << QStringList{u"F5"_s, u"Ctrl+R"_s, u"Ctrl+ق"_s};
    QTest::newRow("help") << KeyboardShortcuts::help() << QStringList{u"F1"_s, u"Ctrl+/"_s, u"Ctrl+ظ"_s};
    QTest::newRow("tab 1") << KeyboardShortcuts::tab(1) << QStringList{u"Ctrl+1"_s, u"Ctrl+١"_s};
    QTest::newRow("tab 5") << KeyboardShortcuts::tab(5) << QStringList{u"Ctrl+5"_s, u"Ctrl+٥"_s};
    QTest::newRow("back") << KeyboardShortcuts::back() << QStringList{u"Esc"_s, u"Alt+Left"_s};
    QTest::newRow("a lower-case letter") << KeyboardShortcuts::withArabicLayout({u"Ctrl+k"_s})
                                         << QStringList{u"Ctrl+k"_s, u"Ctrl+ن"_s};
}

void TestShortcuts::arabicLayoutTwins()
{
    QFETCH(QStringList, sequences);
    QFETCH(QStringList, expected);
    QCOMPARE(sequences, expected);
}

void TestShortcuts::tabs_data()
{
    QTest::addColumn<Press>("press");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("fromAPushedPage");
    const char16_t arabicDigits[] = u"١٢٣٤٥";
    for (int n = 1; n <= 5; ++n) {
        QTest::addRow("Ctrl+%d", n) << us(Qt::Key_0 + n, Qt::ControlModifier) << n - 1 << false;
        QTest::addRow("Ctrl+%d, Arabic digits", n)
            << arabic(arabicDigits[n - 1], Qt::ControlModifier) << n - 1 << false;
    }
    QTest::newRow("Ctrl+2 over an article") << us(Qt::Key_2, Qt::ControlModifier) << 1 << true;
}

void TestShortcuts::tabs()
{
    QFETCH(Press, press);
    QFETCH(int, tab);
    QFETCH(bool, fromAPushedPage);
    // Start elsewhere than the tab asked for.
    QMetaObject::invokeMethod(scaffold(), "showTab", Q_ARG(QVariant, tab == 4 ? 3 : 4));
    QVERIFY(scaffold()->property("currentIndex").toInt() != tab);
    if (fromAPushedPage) {
        QVERIFY(Nav::article(openArticle()));
        QTRY_COMPARE(depth(), 2);
    }
    this->press(press);
    QTRY_COMPARE(scaffold()->property("currentIndex").toInt(), tab);
    QTRY_COMPARE(depth(), 1);
}

void TestShortcuts::search_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("Ctrl+F") << us(Qt::Key_F, Qt::ControlModifier);
    QTest::newRow("Ctrl+ب (F, Arabic layout)") << arabic(u'ب', Qt::ControlModifier);
}

void TestShortcuts::search()
{
    QFETCH(Press, press);
    this->press(press);
    QTRY_COMPARE(scaffold()->property("currentIndex").toInt(), 3);
    QQuickItem *field = find(u"searchField"_s);
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
}

void TestShortcuts::refresh_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("F5") << us(Qt::Key_F5);
    QTest::newRow("Ctrl+R") << us(Qt::Key_R, Qt::ControlModifier);
    QTest::newRow("Ctrl+ق (R, Arabic layout)") << arabic(u'ق', Qt::ControlModifier);
}

void TestShortcuts::refresh()
{
    QFETCH(Press, press);
    // The home tab's first load, then its answer (an empty list).
    QTRY_VERIFY(homeRequests() >= 1);
    QTRY_VERIFY(find(u"homeLoading"_s) && !find(u"homeLoading"_s)->isVisible());
    const qsizetype before = homeRequests();
    this->press(press);
    QTRY_VERIFY(homeRequests() > before);
}

void TestShortcuts::back_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("Escape") << us(Qt::Key_Escape);
    QTest::newRow("Alt+Left") << us(Qt::Key_Left, Qt::AltModifier);
}

void TestShortcuts::back()
{
    QFETCH(Press, press);
    QVERIFY(Nav::article(openArticle()));
    QTRY_COMPARE(depth(), 2);
    this->press(press);
    QTRY_COMPARE(depth(), 1);
    // At the root there is nothing to go back to.
    this->press(press);
    QCOMPARE(depth(), 1);
    QVERIFY(m_window->isVisible());
}

void TestShortcuts::spacePlaysAndPausesTheRadio()
{
    Article a;
    a.id = 5;
    a.title = u"خبر للراديو"_s;
    // The radio tab's own queue (empty here) is in before the playlist.
    press(us(Qt::Key_3, Qt::ControlModifier));
    QTRY_VERIFY(find(u"queueLoading"_s) && !find(u"queueLoading"_s)->isVisible());
    m_radio->loadPlaylist({a}, u"راديو كيفورا"_s);
    const auto stop = qScopeGuard([this] { m_radio->stop(); });
    press(us(Qt::Key_1, Qt::ControlModifier));
    QTRY_COMPARE(scaffold()->property("currentIndex").toInt(), 0);

    // Elsewhere than the radio tab, a radio not started is left alone (keys
    // are handled in order: once the next one has switched tabs, the space
    // has had its effect).
    press(us(Qt::Key_Space));
    press(us(Qt::Key_3, Qt::ControlModifier));
    QTRY_COMPARE(scaffold()->property("currentIndex").toInt(), 2);
    QVERIFY(!m_radio->playing());
    press(us(Qt::Key_Space));
    QTRY_VERIFY(m_radio->playing());
    press(us(Qt::Key_Space));
    QTRY_VERIFY(!m_radio->playing());

    // Once started, it answers on every tab.
    press(us(Qt::Key_1, Qt::ControlModifier));
    QTRY_COMPARE(scaffold()->property("currentIndex").toInt(), 0);
    press(us(Qt::Key_Space));
    QTRY_VERIFY(m_radio->playing());

    // Typed into a text field, a space is a space.
    QMetaObject::invokeMethod(scaffold(), "showSearch");
    QQuickItem *field = find(u"searchField"_s);
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    press(us(Qt::Key_Space));
    QTRY_COMPARE(field->property("text").toString(), u" "_s);
    QVERIFY(m_radio->playing());

    // On a button the reader has reached from the keyboard, the space is
    // that button's, as everywhere else: here the tab bar's first tab.
    QQuickItem *tab = find(u"railItem0"_s);
    if (!tab || !tab->isVisible())
        tab = find(u"navBarItem0"_s);
    QVERIFY(tab);
    tab->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tab->hasActiveFocus());
    press(us(Qt::Key_Space));
    QTRY_COMPARE(scaffold()->property("currentIndex").toInt(), 0);
    QVERIFY(m_radio->playing());
}

void TestShortcuts::help_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("F1") << us(Qt::Key_F1);
    QTest::newRow("Ctrl+/") << us(Qt::Key_Slash, Qt::ControlModifier);
    QTest::newRow("Ctrl+ظ (/, Arabic layout)") << arabic(u'ظ', Qt::ControlModifier);
}

void TestShortcuts::help()
{
    QFETCH(Press, press);
    QObject *sheet = m_window->findChild<QObject *>(u"shortcutsSheet"_s);
    QVERIFY(sheet);
    QVERIFY(!sheet->property("visible").toBool());
    this->press(press);
    QTRY_VERIFY(sheet->property("opened").toBool());

    // One row per shortcut, as the sheet lists them.
    auto *content = qvariant_cast<QQuickItem *>(sheet->property("contentItem"));
    QVERIFY(content);
    QStringList keys;
    for (QQuickItem *row : content->childItems())
        if (row->objectName() == u"shortcutRow"_s)
            keys.append(findQuickItem(row, u"shortcutKeys"_s)->property("text").toString());
    QCOMPARE(keys.size(), KeyboardShortcuts::sheet().size());
    QVERIFY(keys.contains(u"\u2066Ctrl+F\u2069"_s));
    QVERIFY(keys.contains(u"\u2066Ctrl+5\u2069"_s));
    if (QTest::currentDataTag() == "F1"_L1) {
        // A picture of the sheet, to be looked at.
        const QString dir
            = qEnvironmentVariable("KIVORA_SCREENSHOTS", QCoreApplication::applicationDirPath() + u"/../screenshots"_s);
        QDir().mkpath(dir);
        QTRY_COMPARE(sheet->property("y").toReal(),
                     m_window->height() - sheet->property("height").toReal()); // slid in
        QVERIFY(m_window->grabWindow().save(dir + u"/shortcuts-sheet.png"_s));
    }

    // Escape closes the sheet, not a page.
    this->press(us(Qt::Key_Escape));
    QTRY_VERIFY(!sheet->property("visible").toBool());
}

void TestShortcuts::sendInTheComposer()
{
    QVERIFY(Nav::compose());
    QTRY_COMPARE(depth(), 2);
    QQuickItem *screen = find(u"composeScreen"_s);
    QVERIFY(screen);
    QObject *compose = qvariant_cast<QObject *>(screen->property("state"));
    QObject *shortcut = screen->findChild<QObject *>(u"publishShortcut"_s);
    QVERIFY(shortcut);
    QTRY_VERIFY(shortcut->property("enabled").toBool()); // once the page is in place
    QVERIFY(compose->property("titleError").toString().isEmpty());

    // As the publish button: an empty article is refused with its reason.
    press(us(Qt::Key_Return, Qt::ControlModifier));
    QTRY_VERIFY(!compose->property("titleError").toString().isEmpty());
}

void TestShortcuts::sendInTheCommentBox()
{
    QVERIFY(Nav::article(openArticle()));
    QTRY_COMPARE(depth(), 2);
    QQuickItem *name = nullptr;
    QQuickItem *comment = nullptr;
    QTRY_VERIFY((name = find(u"guestNameField"_s)) && (comment = find(u"commentField"_s)));
    QTRY_VERIFY(find(u"commentComposer"_s)->isVisible());
    name->forceActiveFocus();
    type(u"Reader"_s);
    comment->forceActiveFocus();
    type(u"good"_s);
    QTRY_COMPARE(comment->property("text").toString(), u"good"_s);

    m_site.clearRequests();
    press(us(Qt::Key_Return, Qt::ControlModifier));
    QTRY_VERIFY(std::any_of(m_site.requests().cbegin(), m_site.requests().cend(), [](const auto &request) {
        return request.method == "POST" && request.queryValue(u"rest_route"_s) == u"/wp/v2/comments"_s
               && request.body.contains("good");
    }));
    // The comment is sent, not broken onto a new line.
    QVERIFY(!comment->property("text").toString().contains(u'\n'));
}

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
