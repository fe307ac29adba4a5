/*
 * Writes each named milestone to standard error at most once, and only if the environment variable
 * was set at construction. Immediate marks print at once; marks tied to painting wait for a
 * window's frameSwapped signal, and those asked for before attach() are queued and replayed there.
 * Both routes end in mark(), which shares its set of finished names with note(), so a name used by
 * one is spent for the other.
 */
#include "startup_trace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <cstdio>
#include <utility>

StartupTrace::StartupTrace(QObject *parent)
    : QObject(parent)
    , m_enabled(qEnvironmentVariableIsSet("KIVORA_STARTUP_TRACE"))
{
}

StartupTrace *StartupTrace::instance()
{
    // The QPointer turns null when the application deletes its child, so a stale address is not
    // handed out.
    static QPointer<StartupTrace> trace;
    if (!trace)
        trace = new StartupTrace(QCoreApplication::instance());
    return trace;
}

StartupTrace *StartupTrace::create(QQmlEngine *, QJSEngine *)
{
    StartupTrace *trace = instance();
    QJSEngine::setObjectOwnership(trace, QJSEngine::CppOwnership);
    return trace;
}

void StartupTrace::attach(QQuickWindow *window)
{
    m_window = window;
    if (!m_enabled || !window)
        return;
    markAfterNextFrame(QStringLiteral("first-frame"));
    // Marks asked for while the window was being built are shown by its
    // first frame, not before.
    for (const QString &name : std::exchange(m_waiting, {}))
        markAfterNextFrame(name);
}

void StartupTrace::mark(const QString &name)
{
    if (!m_enabled || m_done.contains(name))
        return;
    m_done.insert(name);
    QElapsedTimer clock;
    clock.start();
    std::fprintf(stderr, "kivora-trace %s %lld\n", qPrintable(name),
                 static_cast<long long>(clock.msecsSinceReference()));
    std::fflush(stderr);
}

void StartupTrace::note(const QString &name, const QString &text)
{
    if (!m_enabled || m_done.contains(name))
        return;
    m_done.insert(name);
    QElapsedTimer clock;
    clock.start();
    std::fprintf(stderr, "kivora-trace %s %lld %s\n", qPrintable(name),
                 static_cast<long long>(clock.msecsSinceReference()), qPrintable(text));
    std::fflush(stderr);
}

void StartupTrace::markAfterNextFrame(const QString &name)
{
    if (!m_enabled || m_done.contains(name))
        return;
    if (!m_window) {
        if (!m_waiting.contains(name))
            m_waiting.append(name);
        return;
    }
    QPointer<StartupTrace> self(this);
    // The lambda must disconnect itself, yet the handle exists only after connect() returns; the
    // shared pointer carries it inside.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [self, name, connection] {
            QObject::disconnect(*connection);
            if (self)
                self->mark(name);
        },
        Qt::QueuedConnection);
    // An idle window swaps no frame, so without this request the mark could wait indefinitely.
    m_window->update();
}
