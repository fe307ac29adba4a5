#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

// One clock for everything that steps on a timer rather than on the
// display's frames (the ticker and the carousel without a GPU). Steps that
// fall on the same tick are made in the same pass of the event loop, so
// they share one frame: without a GPU each frame has a cost of its own,
// whatever it shows. The clock wakes only on ticks someone is due on.
class SceneSteps : public QObject
{
public:
    static constexpr int kTickMs = 30;

    static SceneSteps *instance();

    // Calls `step` every `everyTicks` ticks from the next one on, until
    // `who` leaves (or is destroyed). Joining again replaces the earlier
    // call.
    void join(QObject *who, int everyTicks, std::function<void()> step);
    void leave(QObject *who);
    bool joined(const QObject *who) const;
    // Ticks so far, the times the clock woke, and whether it runs (only
    // while someone steps).
    quint64 ticks() const { return m_ticks; }
    quint64 wakeups() const { return m_wakeups; }
    bool active() const { return m_timer.isActive(); }

private:
    SceneSteps();
    void tick();
    // The tick under way now, by the clock.
    quint64 tickNow() const;
    void schedule();

    struct Member
    {
        QPointer<QObject> who;
        int every = 1;
        quint64 phase = 0;
        std::function<void()> step;
    };
    std::vector<Member> m_members;
    QTimer m_timer;
    QElapsedTimer m_clock;
    // The tick at m_clock's start, the last one made, the one awaited.
    quint64 m_firstTick = 0;
    quint64 m_ticks = 0;
    quint64 m_next = 0;
    quint64 m_wakeups = 0;
};
