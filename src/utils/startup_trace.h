#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QString>

class QQuickWindow;

// Start-up timing for the benchmarks: with KIVORA_STARTUP_TRACE set, each
// milestone is written once to standard error as
// "kivora-trace <name> <monotonic ms>", on the same clock as the system's
// CLOCK_MONOTONIC, so that a launcher can compare it with the moment it
// started the process. Without the variable every call does nothing.
class StartupTrace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static StartupTrace *instance();
    static StartupTrace *create(QQmlEngine *, QJSEngine *);

    bool enabled() const { return m_enabled; }
    // The window whose frames mark what has been painted.
    void attach(QQuickWindow *window);

    Q_INVOKABLE void mark(const QString &name);
    // A milestone with a remark after its time:
    // "kivora-trace <name> <monotonic ms> <text>".
    void note(const QString &name, const QString &text);
    // Marks the milestone when the next frame has reached the screen, that
    // is once what the caller just changed has been painted.
    Q_INVOKABLE void markAfterNextFrame(const QString &name);

private:
    explicit StartupTrace(QObject *parent = nullptr);

    bool m_enabled = false;
    QQuickWindow *m_window = nullptr;
    QSet<QString> m_done;
    QStringList m_waiting; // marks asked for before the window existed
};
