/*
 * Steps an index through a list of entries on a repeating QTimer. The setters for count, running
 * and paused store the value, emit its signal and end in update(), which alone decides whether the
 * timer runs. Index changes go through setIndex(), so indexChanged is emitted only when the value
 * differs.
 */
#include "widgets/ticker_rotation.h"

#include <algorithm>

TickerRotation::TickerRotation(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kDefaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TickerRotation::next);
}

void TickerRotation::setCount(int count)
{
    count = std::max(count, 0);
    if (m_count == count)
        return;
    m_count = count;
    emit countChanged();
    // A smaller count can strand the index: at index 4, a count of 3 sends it back to 0.
    if (m_index >= m_count)
        setIndex(0);
    update();
}

void TickerRotation::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
    update();
}

void TickerRotation::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit pausedChanged();
    update();
}

void TickerRotation::setInterval(int ms)
{
    if (ms <= 0 || ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    emit intervalChanged();
    if (m_timer.isActive())
        m_timer.start();
}

void TickerRotation::next()
{
    // The check also keeps % from dividing by zero; with 3 entries, index 2 gives 3 % 3 = 0.
    if (m_count > 0)
        setIndex((m_index + 1) % m_count);
}

void TickerRotation::restart()
{
    setIndex(0);
    if (m_timer.isActive())
        m_timer.start();
}

void TickerRotation::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit indexChanged();
}

void TickerRotation::update()
{
    // Nothing counts while the headline cannot be seen or is being read.
    const bool tick = m_running && !m_paused && m_count > 1;
    // Returning here when nothing changes keeps a running interval from starting over.
    if (tick == m_timer.isActive())
        return;
    if (tick)
        m_timer.start();
    else
        m_timer.stop();
    emit tickingChanged();
}
