#include "widgets/scene_steps.h"

#include <algorithm>
#include <limits>

SceneSteps *SceneSteps::instance()
{
    static SceneSteps *steps = new SceneSteps;
    return steps;
}

SceneSteps::SceneSteps()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SceneSteps::tick);
}

quint64 SceneSteps::tickNow() const
{
    return m_firstTick + quint64(m_clock.elapsed() / kTickMs);
}

void SceneSteps::join(QObject *who, int everyTicks, std::function<void()> step)
{
    leave(who);
    if (!m_timer.isActive() && std::none_of(m_members.begin(), m_members.end(),
                                            [](const Member &member) { return member.who; })) {
        // Asleep: the clock starts again from here.
        m_firstTick = m_ticks + 1;
        m_clock.start();
    }
    m_members.push_back({who, std::max(1, everyTicks), std::max(tickNow(), m_ticks), std::move(step)});
    schedule();
}

void SceneSteps::leave(QObject *who)
{
    // Cleared, not erased: a step may leave while tick() walks the list.
    for (Member &member : m_members)
        if (member.who == who)
            member.who = nullptr;
}

bool SceneSteps::joined(const QObject *who) const
{
    return who && std::any_of(m_members.begin(), m_members.end(),
                              [who](const Member &member) { return member.who == who; });
}

void SceneSteps::schedule()
{
    // The first tick after the last one made on which a member is due.
    quint64 next = std::numeric_limits<quint64>::max();
    for (const Member &member : m_members) {
        if (!member.who)
            continue;
        const quint64 after = std::max(m_ticks, member.phase);
        next = std::min(next, member.phase + ((after - member.phase) / member.every + 1) * member.every);
    }
    if (next == std::numeric_limits<quint64>::max()) {
        m_timer.stop();
        return;
    }
    if (m_timer.isActive() && m_next <= next)
        return;
    m_next = next;
    const qint64 dueMs = qint64(next - m_firstTick) * kTickMs;
    m_timer.start(int(std::max<qint64>(0, dueMs - m_clock.elapsed())));
}

void SceneSteps::tick()
{
    m_ticks = m_next;
    ++m_wakeups;
    // By index: a step may join, which appends (and is due from a later tick).
    for (size_t i = 0; i < m_members.size(); ++i) {
        const Member &member = m_members[i];
        if (!member.who || member.phase >= m_ticks || (m_ticks - member.phase) % member.every != 0)
            continue;
        const std::function<void()> step = member.step;
        step();
    }
    std::erase_if(m_members, [](const Member &member) { return !member.who; });
    schedule();
}
