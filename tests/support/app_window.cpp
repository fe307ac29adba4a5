/*
 * Loads QML into an engine of its own, shows it as a real window and lets tests search, click and
 * photograph it. The ways to load all pass through open(), which drops the previous window, and
 * then show(), which waits until the new one is usable. Lookups walk the visual tree from the
 * content item by one recursive helper. Waiting runs the event loop, so the scene goes on working
 * meanwhile. prepare() has to come before the first load, because the style cannot change once
 * controls are loaded.
 */
#include "app_window.h"

#include "state/app_scope.h"
#include "theme/app_theme.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Depth first, a parent before its children and siblings in childItems() order, so the first entry
// is the first in tree order. The children of a match are searched too, and a null item adds
// nothing.
void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &found)
{
    if (!item)
        return;
    if (match(item))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, match, found);
}

// Types defined in QML get a generated suffix on their class name, such as Name_QMLTYPE_12, so
// only the start can be compared.
bool classStartsWith(const QObject *object, const char *prefix)
{
    return QByteArray(object->metaObject()->className()).startsWith(prefix);
}

// Parts that move by themselves while the rest of the window is still.
bool movesByItself(QQuickItem *item)
{
    return classStartsWith(item, "HeadlinesTicker") || classStartsWith(item, "KSpinner")
           || item->objectName() == "progressRunner"_L1;
}

} // namespace

QString AppWindow::prepare()
{
    if (QGuiApplication::platformName() == "offscreen"_L1)
        return u"pictures need a real window: run under Xvfb with the xcb platform"_s;
    // The style must be chosen before any QML that imports the controls is loaded.
    QQuickStyle::setStyle(u"Material"_s);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    if (!AppTheme::loadFonts())
        return u"the app's fonts did not load"_s;
    if (!QDir().mkpath(pictureDir()))
        return u"cannot make the pictures' folder "_s + pictureDir();
    return {};
}

QString AppWindow::pictureDir()
{
    return qEnvironmentVariable("KIVORA_SCREENSHOTS",
                                QDir(QCoreApplication::applicationDirPath()).filePath(u"../screenshots"_s));
}

bool AppWindow::setTheme(ThemeProvider::Mode mode)
{
    AppScope::instance()->theme()->set(mode);
    // When no cross-fade began there is no signal to wait for, and waiting would use up the whole
    // 2000 ms and report failure.
    if (!AppTheme::instance()->isSwitching())
        return true;
    QSignalSpy finished(AppTheme::instance(), &AppTheme::switchFinished);
    return finished.wait(2000);
}

AppWindow::AppWindow() = default;

AppWindow::~AppWindow()
{
    close();
}

QQuickWindow *AppWindow::load(int width, int height, bool active)
{
    return loadFile(QUrl(u"qrc:/Kivora/Main.qml"_s), width, height, {}, active);
}

QQuickWindow *AppWindow::loadFile(const QUrl &file, int width, int height, const QVariantMap &initialProperties,
                                  bool active)
{
    return open([&file](QQmlApplicationEngine &engine) { engine.load(file); }, width, height, initialProperties,
                active);
}

QQuickWindow *AppWindow::loadData(const QByteArray &qml, int width, int height, const QVariantMap &initialProperties)
{
    return open([&qml](QQmlApplicationEngine &engine) { engine.loadData(qml); }, width, height, initialProperties,
                false);
}

// Returns nullptr when nothing loaded or when the first root object is not a window; further root
// objects are ignored.
QQuickWindow *AppWindow::open(const std::function<void(QQmlApplicationEngine &)> &load, int width, int height,
                              const QVariantMap &initialProperties, bool active)
{
    close();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    // Initial properties apply while the root object is being created, so they must be set before
    // the load.
    if (!initialProperties.isEmpty())
        m_engine->setInitialProperties(initialProperties);
    load(*m_engine);
    if (m_engine->rootObjects().isEmpty())
        return nullptr;
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    return m_window ? show(width, height, active) : nullptr;
}

QQuickWindow *AppWindow::show(int width, int height, bool active)
{
    m_window->resize(width, height);
    m_window->show();
    // Only keyboard input needs the focus; for the rest an exposed window, one that can draw, is
    // enough.
    if (active) {
        m_window->requestActivate();
        if (!QTest::qWaitForWindowActive(m_window))
            return nullptr;
    } else if (!QTest::qWaitForWindowExposed(m_window)) {
        return nullptr;
    }
    // The tabs out of sight are built after the first frame.
    if (QQuickItem *scaffold = find(u"rootScaffold"_s))
        if (!QTest::qWaitFor([scaffold] { return scaffold->property("tabsBuilt").toBool(); }, 10000))
            return nullptr;
    return m_window;
}

void AppWindow::close()
{
    // The engine owns the window and deletes it, so the plain pointer is cleared first and never
    // outlives its object.
    m_window = nullptr;
    m_engine.reset();
}

QQuickItem *AppWindow::root() const
{
    return m_window ? m_window->contentItem() : nullptr;
}

// The starting item itself is tested as well as what lies under it. Without a window the list is
// empty.
QList<QQuickItem *> AppWindow::findAll(const QString &name, QQuickItem *within) const
{
    QList<QQuickItem *> found;
    collect(
        within ? within : root(), [&](QQuickItem *i) { return i->objectName() == name; }, found);
    return found;
}

// Searches the visual tree first and falls back to object parents, which also reach items that are
// not in the scene at the moment. shown() has no such fallback.
QQuickItem *AppWindow::find(const QString &name, QQuickItem *within) const
{
    if (QQuickItem *found = findAll(name, within).value(0))
        return found;
    // A popup's items hang from the popup, not from the item that opened it.
    QQuickItem *from = within ? within : root();
    return from ? from->findChild<QQuickItem *>(name) : nullptr;
}

QList<QQuickItem *> AppWindow::shownAll(const QString &name, QQuickItem *within) const
{
    QList<QQuickItem *> found;
    collect(
        within ? within : root(), [&](QQuickItem *i) { return i->objectName() == name && i->isVisible(); }, found);
    return found;
}

QQuickItem *AppWindow::shown(const QString &name, QQuickItem *within) const
{
    return shownAll(name, within).value(0);
}

// A hidden item is skipped before its accessible interface is asked for; its children are still
// visited and judged by their own visibility.
QQuickItem *AppWindow::byAccessibleName(const QString &name, QQuickItem *within) const
{
    QList<QQuickItem *> found;
    collect(
        within ? within : root(),
        [&](QQuickItem *i) {
            if (!i->isVisible())
                return false;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(i);
            return accessible && accessible->text(QAccessible::Name) == name;
        },
        found);
    return found.value(0);
}

QQuickItem *AppWindow::topPage(bool resting) const
{
    QQuickItem *stack = find(u"rootNavigator"_s);
    if (!stack || (resting && stack->property("busy").toBool()))
        return nullptr;
    return stack->property("currentItem").value<QQuickItem *>();
}

// The state object is not looked up by object name but by class, among all descendants of the
// scaffold in the object tree.
QObject *AppWindow::tabs() const
{
    QObject *scaffold = m_window ? m_window->findChild<QObject *>(u"rootScaffold"_s) : nullptr;
    if (!scaffold)
        return nullptr;
    for (QObject *child : scaffold->findChildren<QObject *>())
        if (classStartsWith(child, "RootScaffoldState"))
            return child;
    return nullptr;
}

bool AppWindow::showTab(int index)
{
    // A tap during a slide could miss, so the page must rest first. Without a window topPage()
    // stays null and this wait fails, before the width is read below.
    if (!QTest::qWaitFor([&] { return topPage(true) != nullptr; }))
        return false;
    // The layout decides which item exists to tap: at width 720 tab 2 is railItem2, at 719 it is
    // navBarItem2.
    const bool wide = m_window->width() >= 720;
    QQuickItem *destination = shown((wide ? u"railItem%1"_s : u"navBarItem%1"_s).arg(index));
    QQuickItem *scaffold = find(u"rootScaffold"_s);
    if (!destination || !scaffold)
        return false;
    click(destination);
    return QTest::qWaitFor([&] { return scaffold->property("currentIndex").toInt() == index; });
}

void AppWindow::click(QQuickItem *target) const
{
    // The mouse event takes window coordinates, which are the scene coordinates centreOf() gives.
    // A null target is ignored, so a failed lookup passes silently here.
    if (target)
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(target));
}

bool AppWindow::settle(int timeoutMs) const
{
    return settle(m_window, timeoutMs);
}

bool AppWindow::save(const QString &name) const
{
    return save(m_window, name);
}

// Works in two stages under one deadline: first until nothing reports being busy, then until two
// grabs agree. Time spent on the first stage is taken from the second.
bool AppWindow::settle(QQuickWindow *window, int timeoutMs)
{
    if (!window)
        return false;
    QQuickItem *root = window->contentItem();
    const QDeadlineTimer deadline(timeoutMs);
    const auto busy = [root] {
        if (AppTheme::instance()->isSwitching())
            return true;
        QList<QQuickItem *> sliding;
        collect(
            root, [](QQuickItem *i) { return i->objectName() == "rootNavigator"_L1 && i->property("busy").toBool(); },
            sliding);
        if (!sliding.isEmpty())
            return true;
        // Pictures in hidden items are left out, so a page out of sight does not hold up the wait.
        QList<QQuickItem *> loading;
        collect(
            root,
            [](QQuickItem *i) {
                return i->isVisible() && i->inherits("QQuickImageBase") && i->property("status").toInt() == 2;
            },
            loading);
        return !loading.isEmpty();
    };
    while (busy()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    // Two grabs a little apart that agree outside the self-moving parts:
    // fades and layouts are done.
    const auto still = [window, root] {
        QImage shot = window->grabWindow();
        QList<QQuickItem *> moving;
        collect(
            root, [](QQuickItem *i) { return i->isVisible() && movesByItself(i); }, moving);
        QPainter painter(&shot);
        // Each self-moving part is covered with the same flat colour in both grabs, so what it
        // draws inside its bounds cannot make them differ.
        for (QQuickItem *item : moving)
            painter.fillRect(sceneRect(item), Qt::magenta);
        // The painter has to release the image before it is returned and compared.
        painter.end();
        return shot;
    };
    QImage last = still();
    // Each grab is compared with the one just before it, so a change only delays the result by a
    // round. With 6000 ms and 120 ms a round, that is at most about 50 comparisons.
    while (!deadline.hasExpired()) {
        QTest::qWait(120);
        QImage next = still();
        if (next == last)
            return true;
        last = std::move(next);
    }
    return false;
}

bool AppWindow::save(QQuickWindow *window, const QString &name)
{
    // A window that never stands still (a picture that keeps loading)
    // is still worth a picture: the caller's assertions say what matters.
    settle(window);
    const QImage shot = window ? window->grabWindow() : QImage();
    // A missing window or an empty grab gives false, as does a file that cannot be written. The
    // .png ending also selects the format.
    return !shot.isNull() && shot.save(QDir(pictureDir()).filePath(name + u".png"_s));
}

// For a rotated or scaled item this is the upright rectangle around it in the scene. The item must
// not be null.
QRectF AppWindow::sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QPoint AppWindow::centreOf(QQuickItem *item)
{
    return sceneRect(item).center().toPoint();
}
