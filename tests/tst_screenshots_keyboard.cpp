// The app as a reader without a mouse meets it, in a real window against
// the local site: Tab walks every screen through stops that are all in
// sight and all named for a screen reader; a list is one stop walked with
// the arrow keys; the accessibility Press action of the custom controls
// does what their click does; the focus ring shows on keyboard focus, in
// both themes, and not after a click.

#include "app_window.h"
#include "site_env.h"
#include "state/app_scope.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "widgets/item_sight.h"

#include <QAccessible>
#include <QFile>
#include <QTemporaryDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

QString describe(QQuickItem *item)
{
    if (!item)
        return u"(none)"_s;
    return u"%1 \"%2\" %3"_s.arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                                 accessibleName(item));
}

bool hasAction(QQuickItem *item, const QString &action)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
    return actions && actions->actionNames().contains(action);
}

// What a screen reader's "activate" sends.
bool press(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// In sight enough to be read: shown, with its middle inside the window and
// every clipping area around it (a sliver at the window's foot is not).
bool inSight(QQuickItem *item)
{
    if (!ItemSight::seen(item))
        return false;
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(0, 0, item->window()->width(), item->window()->height()).contains(middle))
        return false;
    for (QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem())
        if (ancestor->clip() && !ancestor->mapRectToScene(ancestor->boundingRect()).contains(middle))
            return false;
    return true;
}

} // namespace

class TestScreenshotsKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tabRoad_data();
    void tabRoad();
    void pressDoesWhatClickDoes_data();
    void pressDoesWhatClickDoes();
    void listIsOneStopWalkedByArrows_data();
    void listIsOneStopWalkedByArrows();
    void focusRingShowsForTheKeyboardOnly_data();
    void focusRingShowsForTheKeyboardOnly();
    void tabLeavesTheCommentBox_data();
    void tabLeavesTheCommentBox();
    void navigationTabsAreTabs_data();
    void navigationTabsAreTabs();

private:
    bool open(const QString &screen);
    // Tab from where focus is until it comes round again: every stop once,
    // described as it is reached (a list may let its rows go afterwards).
    struct Stop
    {
        QPointer<QQuickItem> item;
        QString text;
        bool named = false;
        bool seen = false;
    };
    QList<Stop> tabStops();
    QQuickItem *topPage() const { return m_app.topPage(true); }

    AppWindow m_app;
    std::unique_ptr<Api> m_api;
    QQuickWindow *m_window = nullptr;
};

void TestScreenshotsKeyboard::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void TestScreenshotsKeyboard::cleanup()
{
    m_app.close();
    m_window = nullptr;
    AppScope::instance()->setApi(nullptr);
    m_api.reset();
}

bool TestScreenshotsKeyboard::open(const QString &screen)
{
    m_api = std::make_unique<Api>(SiteEnv::siteUrl());
    AppScope::instance()->setApi(m_api.get());
    m_window = m_app.load(1100, 760, true);
    if (!m_window)
        return false;
    static const QStringList tabs{u"home"_s, u"sections"_s, u"radio"_s, u"search"_s, u"account"_s};
    if (tabs.contains(screen))
        return m_app.showTab(tabs.indexOf(screen)) && m_app.settle(20000);
    if (screen == u"article"_s) {
        if (!QTest::qWaitFor([this] { return m_app.shown(u"topTile"_s); }, 20000))
            return false;
        // Activated as a screen reader does: the tile may be below the fold.
        press(m_app.shown(u"topTile"_s));
    } else if (screen == u"feed"_s) {
        if (!m_app.showTab(1) || !QTest::qWaitFor([this] { return m_app.shown(u"categoryTile"_s); }, 20000))
            return false;
        m_app.settle(10000);
        m_app.click(m_app.shown(u"categoryTile"_s));
    }
    if (!QTest::qWaitFor([this] { return topPage() && topPage()->objectName() != u"rootScaffold"_s; }, 20000)) {
        qWarning() << "no page over the tabs";
        return false;
    }
    // An article's page may keep a picture loading: the road does not wait for it.
    m_app.settle(10000);
    return true;
}

QList<TestScreenshotsKeyboard::Stop> TestScreenshotsKeyboard::tabStops()
{
    QList<Stop> stops;
    for (int i = 0; i < 150; ++i) {
        QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *focused = m_window->activeFocusItem();
        const auto same = [focused](const Stop &stop) { return stop.item == focused; };
        if (std::any_of(stops.cbegin(), stops.cend(), same))
            break;
        Stop stop{focused, describe(focused), focused && !accessibleName(focused).isEmpty()};
        // A list scrolls the item it reaches into view (at once or animated).
        stop.seen = focused && QTest::qWaitFor([focused] { return inSight(focused); }, 3000);
        stops << stop;
    }
    return stops;
}

void TestScreenshotsKeyboard::tabRoad_data()
{
    QTest::addColumn<QString>("screen");
    for (const char *screen : {"home", "sections", "radio", "search", "account", "article", "feed"})
        QTest::newRow(screen) << QString::fromLatin1(screen);
}

// Every Tab stop is a control the reader can see once it is reached (a list
// scrolls it into view) and that a screen reader can name.
void TestScreenshotsKeyboard::tabRoad()
{
    REQUIRE_SITE();
    QFETCH(QString, screen);
    QVERIFY(open(screen));

    const QList<Stop> stops = tabStops();
    QStringList road;
    QStringList faults;
    for (const Stop &stop : stops) {
        road << stop.text;
        if (!stop.seen)
            faults << u"out of sight: "_s + stop.text;
        if (!stop.named)
            faults << u"no name: "_s + stop.text;
    }
    qInfo().noquote() << screen << stops.size() << "stops:\n  " << road.join(u"\n   "_s);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QVERIFY(stops.size() >= 2);
    QVERIFY2(stops.size() < 60, "a list is one stop, not one per item");
}

void TestScreenshotsKeyboard::pressDoesWhatClickDoes_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("control");
    // What the click changes: the tab shown, or the page pushed over the tabs.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("page");
    QTest::newRow("rail tab") << u"home"_s << u"railItem1"_s << 1 << QString();
    QTest::newRow("carousel slide") << u"home"_s << u"gallerySlide"_s << 0 << u"articleScreen"_s;
    QTest::newRow("ticker headline") << u"home"_s << u"tickerItem"_s << 0 << u"articleScreen"_s;
    QTest::newRow("top tile") << u"home"_s << u"topTile"_s << 0 << u"articleScreen"_s;
    QTest::newRow("featured card") << u"home"_s << u"cardTap"_s << 0 << u"articleScreen"_s;
    QTest::newRow("breaking banner") << u"home"_s << u"bannerBody"_s << 0 << u"articleScreen"_s;
    QTest::newRow("category chip") << u"home"_s << u"categoryChip"_s << 0 << u"feedScreen"_s;
    QTest::newRow("section tile") << u"sections"_s << u"categoryTile"_s << 1 << u"feedScreen"_s;
    QTest::newRow("account entry") << u"account"_s << u"savedEntry"_s << 4 << u"savedScreen"_s;
    QTest::newRow("sign in") << u"account"_s << u"loginButton"_s << 4 << u"loginScreen"_s;
    QTest::newRow("back") << u"article"_s << u"backButton"_s << 0 << u"rootScaffold"_s;
}

// A screen reader's "activate", voice control and switch access all send
// the Press action; for every custom control it must do what a click does.
void TestScreenshotsKeyboard::pressDoesWhatClickDoes()
{
    REQUIRE_SITE();
    QFETCH(QString, screen);
    QFETCH(QString, control);
    QFETCH(int, tab);
    QFETCH(QString, page);
    QVERIFY(open(screen));

    // Found whether in sight or not: a screen reader reaches it either way.
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = m_app.find(control, topPage())), 20000);
    QVERIFY2(hasAction(item, QAccessibleActionInterface::pressAction()), qPrintable(describe(item)));
    QVERIFY(press(item));
    QQuickItem *scaffold = m_app.find(u"rootScaffold"_s);
    QTRY_COMPARE_WITH_TIMEOUT(scaffold->property("currentIndex").toInt(), tab, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(topPage(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(topPage()->objectName(), page.isEmpty() ? u"rootScaffold"_s : page, 10000);
}

void TestScreenshotsKeyboard::listIsOneStopWalkedByArrows_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("next"); // the key to the next item
    QTest::addColumn<QString>("opens");
    QTest::newRow("home") << u"home"_s << u"homeList"_s << int(Qt::Key_Down) << u"articleScreen"_s;
    // Right to left: the next section is to the left.
    QTest::newRow("sections") << u"sections"_s << u"sectionsGrid"_s << int(Qt::Key_Left) << u"feedScreen"_s;
    QTest::newRow("feed") << u"feed"_s << u"feedList"_s << int(Qt::Key_Down) << u"articleScreen"_s;
}

// Tab reaches a list once; the arrow keys, Home and End walk its items,
// each brought into sight and focused; Enter opens the one reached; Tab
// then leaves the list rather than visiting its other items.
void TestScreenshotsKeyboard::listIsOneStopWalkedByArrows()
{
    REQUIRE_SITE();
    QFETCH(QString, screen);
    QFETCH(QString, list);
    QFETCH(int, next);
    QFETCH(QString, opens);
    QVERIFY(open(screen));
    QQuickItem *view = m_app.shown(list, topPage());
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->property("count").toInt() > 3, 20000);
    const auto inList = [this, view] {
        QQuickItem *focused = m_window->activeFocusItem();
        for (QQuickItem *i = focused; i; i = i->parentItem())
            if (i == view)
                return true;
        return false;
    };
    for (int i = 0; i < 40 && !inList(); ++i)
        QTest::keyClick(m_window, Qt::Key_Tab);
    QVERIFY2(inList(), "Tab never reaches the list");
    const int first = view->property("currentIndex").toInt();

    QPointer<QQuickItem> before = m_window->activeFocusItem();
    QTest::keyClick(m_window, Qt::Key(next));
    QTRY_VERIFY(m_window->activeFocusItem() != before);
    QVERIFY(inList());
    QVERIFY(view->property("currentIndex").toInt() > first);
    QTRY_VERIFY(ItemSight::seen(m_window->activeFocusItem()));
    QVERIFY(!accessibleName(m_window->activeFocusItem()).isEmpty());

    // Once more: on home the first step lands in the carousel, whose own
    // Home and End walk its slides.
    QTest::keyClick(m_window, Qt::Key(next));
    QTRY_VERIFY(ItemSight::seen(m_window->activeFocusItem()));
    // The last item loaded (the list may then ask for more; a footer
    // without a control may follow it).
    const int loaded = view->property("count").toInt();
    QTest::keyClick(m_window, Qt::Key_End);
    QTRY_VERIFY(view->property("currentIndex").toInt() >= loaded - 2);
    QTRY_VERIFY(ItemSight::seen(m_window->activeFocusItem()));
    QTest::keyClick(m_window, Qt::Key_Home);
    QTRY_COMPARE(view->property("currentIndex").toInt(), first);
    QTRY_VERIFY(ItemSight::seen(m_window->activeFocusItem()));
    QTest::keyClick(m_window, Qt::Key(next));
    QTRY_VERIFY(view->property("currentIndex").toInt() > first);

    // Tab goes on past the list once it has been through the item's own
    // controls (a tile's category chip), and Shift+Tab comes back to the item.
    QPointer<QQuickItem> reached = m_window->activeFocusItem();
    for (int i = 0; i < 3 && inList(); ++i)
        QTest::keyClick(m_window, Qt::Key_Tab);
    QVERIFY(!inList());
    QTest::keyClick(m_window, Qt::Key_Tab, Qt::ShiftModifier);
    QTRY_VERIFY(inList());
    QTRY_COMPARE(m_window->activeFocusItem(), reached.data());

    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(topPage() && topPage()->objectName() == opens, 10000);
}

void TestScreenshotsKeyboard::focusRingShowsForTheKeyboardOnly_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::newRow("light") << ThemeProvider::Light;
    QTest::newRow("dark") << ThemeProvider::Dark;
}

// The ring: 3 px of the theme's focus colour, 2 px clear of the control,
// once Tab has reached it; gone after a click, which keeps the focus.
void TestScreenshotsKeyboard::focusRingShowsForTheKeyboardOnly()
{
    QFETCH(ThemeProvider::Mode, mode);
    QVERIFY(AppWindow::setTheme(mode));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"ring.qml"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"(import QtQuick
import Kivora
Window {
    color: AppTheme.surface
    KIconButton { objectName: "button"; x: 60; y: 60; iconName: "close_round"; text: "إغلاق" }
    KFilledButton { objectName: "filled"; x: 60; y: 140; text: "دخول" }
})");
    file.close();
    m_window = m_app.loadFile(QUrl::fromLocalFile(file.fileName()), 300, 240, {}, true);
    QVERIFY(m_window);
    QQuickItem *button = m_app.find(u"button"_s);
    QVERIFY(button);
    const QRectF box = AppWindow::sceneRect(button);
    const QColor ring = AppTheme::instance()->secondary();
    const QColor surface = AppTheme::instance()->surface();
    // Right of the button, level with its middle: the gap, the ring, beyond.
    const int y = qRound(box.center().y());
    const auto pixel = [this, y](qreal x) { return m_window->grabWindow().pixelColor(qRound(x), y); };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
    };
    const qreal edge = box.right();
    QVERIFY(near(pixel(edge + 3.5), surface));

    QTest::keyClick(m_window, Qt::Key_Tab);
    QTRY_VERIFY(button->hasActiveFocus());
    QTRY_VERIFY2(near(pixel(edge + 3.5), ring), qPrintable(pixel(edge + 3.5).name()));
    QVERIFY2(near(pixel(edge + 0.5), surface), "a gap between the control and its ring");
    QVERIFY(near(pixel(edge + 7.5), surface));
    QVERIFY(AppWindow::save(m_window, u"focus-ring-%1"_s.arg(mode == ThemeProvider::Dark ? u"dark"_s : u"light"_s)));

    // Tab on: the next control has it, this one none.
    QQuickItem *filled = m_app.find(u"filled"_s);
    QTest::keyClick(m_window, Qt::Key_Tab);
    QTRY_VERIFY(filled->hasActiveFocus());
    QTRY_VERIFY(near(pixel(edge + 3.5), surface));
    const QRectF filledBox = AppWindow::sceneRect(filled);
    const auto filledPixel = [this, filledBox] {
        return m_window->grabWindow().pixelColor(qRound(filledBox.center().x()), qRound(filledBox.bottom() + 3.5));
    };
    QTRY_VERIFY(near(filledPixel(), ring));

    // A click keeps the focus where it is but takes the ring away.
    m_app.click(filled);
    QVERIFY(filled->hasActiveFocus());
    QTRY_VERIFY(near(filledPixel(), surface));
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
}

void TestScreenshotsKeyboard::tabLeavesTheCommentBox_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("next");
    QTest::newRow("Tab") << true << u"sendButton"_s;
    QTest::newRow("Shift+Tab") << false << u"guestEmailField"_s;
}

// The comment box takes several lines, yet Tab (the key as a keyboard
// sends it, with its tab character) goes on to the next control rather
// than into the text, so the reader is never caught in the box.
void TestScreenshotsKeyboard::tabLeavesTheCommentBox()
{
    REQUIRE_SITE();
    QFETCH(bool, forward);
    QFETCH(QString, next);
    QVERIFY(open(u"article"_s));
    QQuickItem *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = m_app.find(u"commentField"_s, topPage())), 20000);
    box->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasActiveFocus());
    QTest::keyClick(m_window, '\t', forward ? Qt::NoModifier : Qt::ShiftModifier);
    QTRY_VERIFY2(!box->hasActiveFocus(), "Tab stays in the comment box");
    QCOMPARE(m_window->activeFocusItem()->objectName(), next);
    QCOMPARE(box->property("text").toString(), QString());
}

void TestScreenshotsKeyboard::navigationTabsAreTabs_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("rail") << 1100 << u"railItem"_s;
    QTest::newRow("bottom bar") << 480 << u"navBarItem"_s;
}

// A screen reader hears the navigation's destinations as the tabs of a tab
// bar, the one shown selected, also once it has switched accessibility on
// (the toolkit then sets its own role on its controls).
void TestScreenshotsKeyboard::navigationTabsAreTabs()
{
    QFETCH(int, width);
    QFETCH(QString, prefix);
    QAccessible::setActive(true);
    m_window = m_app.load(width, 760, true);
    QVERIFY(m_window);
    for (int index = 0; index < 5; ++index) {
        QQuickItem *item = nullptr;
        QTRY_VERIFY((item = m_app.shown(prefix + QString::number(index))));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::PageTab);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        QCOMPARE(accessible->state().selected, index == 0);
    }
}

QTEST_MAIN(TestScreenshotsKeyboard)
#include "tst_screenshots_keyboard.moc"
