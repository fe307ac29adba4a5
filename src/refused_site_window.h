#pragma once

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>

// Shown instead of the app when the site address setting is refused: a GUI
// program on Windows has no console to read a reason on. Tells the reason
// and the address, and ends the run with exitCode once the reader closes it.
class RefusedSiteWindow
{
public:
    static constexpr int exitCode = 2;

    // `reason` is a sentence for the reader; `address` is shown as given,
    // as plain text.
    RefusedSiteWindow(const QString &address, const QString &reason);

    // Null if the view could not be loaded.
    QQuickWindow *window() const { return m_window; }

    // Waits until the window is closed, then returns exitCode.
    int exec();

private:
    QQmlApplicationEngine m_engine;
    QPointer<QQuickWindow> m_window;
};
