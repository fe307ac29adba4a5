/*
 * Keeps one covered flag for the whole run, shared by QML and C++ and announced only on a real
 * change.
 */
#include "state/window_sight.h"

#include <QCoreApplication>
#include <QPointer>

WindowSight::WindowSight(QObject *parent)
    : QObject(parent)
{
}

WindowSight *WindowSight::instance()
{
    static QPointer<WindowSight> sight;
    if (!sight)
        sight = new WindowSight(QCoreApplication::instance());
    return sight;
}

WindowSight *WindowSight::create(QQmlEngine *, QJSEngine *)
{
    WindowSight *sight = instance();
    // Keeps the QML engine from deleting the shared object.
    QJSEngine::setObjectOwnership(sight, QJSEngine::CppOwnership);
    return sight;
}

void WindowSight::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    emit coveredChanged();
}
