#pragma once

// The whole app (or one QML file of it) in a real window, for window tests
// and benchmarks: the set-up every such process needs, finding items
// through the visual tree, clicks, the theme, and pictures taken once the
// window has settled.

#include "state/theme_provider.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

class AppWindow
{
public:
    // Once per process, before the first window: the Material style right
    // to left, the app's fonts and the pictures' folder. Returns what is
    // missing, or an empty string: window tests need a real window platform
    // (Xvfb with xcb), not offscreen.
    static QString prepare();
    // Where pictures go: $KIVORA_SCREENSHOTS, else build/screenshots.
    static QString pictureDir();
    // Switches the theme and waits for its cross-fade to end.
    static bool setTheme(ThemeProvider::Mode mode);

    AppWindow();
    ~AppWindow();

    // The app's main window at this size, shown and exposed (active when
    // `active`, for keyboard input); nullptr when it did not load.
    QQuickWindow *load(int width, int height, bool active = false);
    // Another QML file as the window, with these initial properties.
    QQuickWindow *loadFile(const QUrl &file, int width, int height, const QVariantMap &initialProperties = {},
                           bool active = false);
    // A window written out in QML.
    QQuickWindow *loadData(const QByteArray &qml, int width, int height, const QVariantMap &initialProperties = {});
    void close();

    QQuickWindow *window() const { return m_window; }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    QQuickItem *root() const;

    // By object name through the visual tree (delegates and loaded items
    // have no object parent to find them by), under `within` or the whole
    // window: the first in tree order, shown or not...
    QQuickItem *find(const QString &name, QQuickItem *within = nullptr) const;
    QList<QQuickItem *> findAll(const QString &name, QQuickItem *within = nullptr) const;
    // ...or only those shown.
    QQuickItem *shown(const QString &name, QQuickItem *within = nullptr) const;
    QList<QQuickItem *> shownAll(const QString &name, QQuickItem *within = nullptr) const;
    // By accessible name, as a screen reader finds it; shown items only.
    QQuickItem *byAccessibleName(const QString &name, QQuickItem *within = nullptr) const;

    // The page on top of the navigation stack; with `resting`, nullptr while
    // a page slides in or out, so that taps land where it shows.
    QQuickItem *topPage(bool resting = false) const;
    // The tab bar's state (RootScaffoldState): select(), currentIndex.
    QObject *tabs() const;
    // Taps the rail or bottom bar item of that tab and waits for it.
    bool showTab(int index);
    void click(QQuickItem *target) const;

    // Waits until no picture is loading, no page is sliding, the theme is
    // not fading and two frames in a row look the same (the parts that move
    // by themselves left out: ticker, spinners); false when that did not
    // happen within `timeoutMs`.
    bool settle(int timeoutMs = 6000) const;
    // Settles, then saves the window as <pictureDir>/<name>.png.
    bool save(const QString &name) const;
    // The same for a window of another making.
    static bool settle(QQuickWindow *window, int timeoutMs = 6000);
    static bool save(QQuickWindow *window, const QString &name);

    static QRectF sceneRect(QQuickItem *item);
    static QPoint centreOf(QQuickItem *item);

private:
    QQuickWindow *open(const std::function<void(QQmlApplicationEngine &)> &load, int width, int height,
                       const QVariantMap &initialProperties, bool active);
    QQuickWindow *show(int width, int height, bool active);

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
