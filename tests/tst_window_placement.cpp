// The main window's size, position and maximised state from one run to the
// next, and the stored frame put back where a screen shows it.

#include "private_storage.h"
#include "desktop/window_placement.h"
#include "services/storage.h"
#include "utils/coro.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

// QtTest calls initTestCase() once, and init() before every test function and every data row. The
// rows therefore share one opened storage but each starts with no placement in it.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void placedOnScreens_data();
    void placedOnScreens();
    void storedText_data();
    void storedText();
    void nextRunPutsTheWindowBack_data();
    void nextRunPutsTheWindowBack();
    void nothingStoredLeavesTheWindowAlone();

private:
    // A member, so that it lives as long as the test object and not just for initTestCase().
    PrivateStorage m_storage;
};

void TestWindowPlacement::initTestCase()
{
    // When this fails, QtTest skips the test functions, so none of them runs without the storage.
    QVERIFY(m_storage.open(u"Kivora tests"_s));
}

void TestWindowPlacement::init()
{
    // Empty text stands for nothing stored, as fromText() does not accept it. Without this, a row
    // would restore the window saved by the row before.
    Storage::setWindowPlacement(QString());
}

void TestWindowPlacement::placedOnScreens_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("placed");

    const QRect laptop(0, 0, 1366, 728);      // the primary, above a panel
    const QRect monitor(1366, 0, 1920, 1050); // to its right
    QTest::newRow("fully seen: unchanged") << QRect(100, 50, 900, 600) << QList{laptop} << QRect(100, 50, 900, 600);
    // The frame moves just far enough to fit: x = 1366 - 900 = 466 and y = 728 - 600 = 128.
    QTest::newRow("on a monitor now gone: onto the primary")
        << QRect(2000, 200, 900, 600) << QList{laptop} << QRect(466, 128, 900, 600);
    // Of the 1000 pixels of width, 66 lie on the laptop and 934 on the monitor, so the monitor
    // wins and x moves to its left edge.
    QTest::newRow("mostly on the monitor: stays there")
        << QRect(1300, 100, 1000, 700) << QList{laptop, monitor} << QRect(1366, 100, 1000, 700);
    QTest::newRow("larger than the screen: shrunk to it")
        << QRect(-50, -20, 1920, 1080) << QList{laptop} << QRect(0, 0, 1366, 728);
    // No screen overlaps the frame, so the first in the list takes it.
    QTest::newRow("above and left of every screen")
        << QRect(-3000, -2000, 800, 600) << QList{laptop, monitor} << QRect(0, 0, 800, 600);
    QTest::newRow("title bar under the panel")
        << QRect(200, 700, 800, 500) << QList{laptop} << QRect(200, 228, 800, 500);
}

void TestWindowPlacement::placedOnScreens()
{
    QFETCH(QRect, stored);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, placed);
    // The leading :: is needed because this member function hides the free function of the same
    // name.
    QCOMPARE(::placedOnScreens(stored, screens), placed);
}

void TestWindowPlacement::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::newRow("maximised") << u"10,20,900,600,1"_s << true;
    QTest::newRow("negative position") << u"-1200,-5,900,600,0"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("four numbers") << u"10,20,900,600"_s << false;
    QTest::newRow("not a number") << u"10,20,wide,600,0"_s << false;
    QTest::newRow("no size") << u"10,20,0,600,0"_s << false;
}

void TestWindowPlacement::storedText()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    const auto placement = WindowPlacement::fromText(text);
    QCOMPARE(placement.has_value(), readable);
    // Readable text must also come back unchanged, so what one run writes the next can read.
    if (placement)
        QCOMPARE(placement->toText(), text);
}

void TestWindowPlacement::nextRunPutsTheWindowBack_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised") << true;
}

void TestWindowPlacement::nextRunPutsTheWindowBack()
{
    QFETCH(bool, maximized);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Lies well inside the available area, so restoring has no reason to move or shrink it.
    const QRect frame(screen.x() + 40, screen.y() + 30, screen.width() / 2, screen.height() / 2);
    {
        QWindow window;
        WindowPlacementKeeper keeper(&window);
        keeper.restore(); // nothing stored yet
        window.setGeometry(frame);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window system may apply a geometry late. The normal frame has to be in place before
        // the window is maximised, since it is the one expected in the storage.
        QTRY_COMPARE(window.geometry(), frame);
        if (maximized) {
            window.showMaximized();
            QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowMaximized));
        }
        keeper.save();
    }
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(Storage::windowPlacement(), (WindowPlacement{frame, maximized}.toText()));

    QWindow next;
    WindowPlacementKeeper keeper(&next);
    // A new window and keeper play the next run, with the storage as their only link to the first
    // pair.
    keeper.restore();
    // As the app's window appears (show() would reset the state to normal).
    next.setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QCOMPARE(next.windowStates().testFlag(Qt::WindowMaximized), maximized);
    // A maximised window fills the screen, so its geometry says nothing about the stored frame.
    if (!maximized)
        QTRY_COMPARE(next.geometry(), frame);
    // Saved again while maximised, the frame to come back to is still the
    // normal one, not the screen's.
    keeper.save();
    QCOMPARE(Storage::windowPlacement(), (WindowPlacement{frame, maximized}.toText()));
}

void TestWindowPlacement::nothingStoredLeavesTheWindowAlone()
{
    QWindow window;
    window.setGeometry(QRect(30, 40, 300, 200));
    WindowPlacementKeeper keeper(&window);
    keeper.restore();
    QCOMPARE(window.geometry(), QRect(30, 40, 300, 200));
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMaximized));
}

// Creates a GUI application object, which QWindow and primaryScreen() need.
QTEST_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
