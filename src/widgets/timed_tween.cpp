/*
 * Moves a value from one number to another, with elapsed real time deciding each position. run()
 * restarts the clock and joins the shared SceneSteps clock, whose callback step() computes and
 * announces the value. The last step, stop() and the destructor leave that clock again.
 */
#include "widgets/timed_tween.h"

#include "widgets/scene_steps.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

TimedTween::TimedTween(QObject *parent)
    : QObject(parent)
    , m_curve(QEasingCurve::BezierSpline)
{
    // cubic-bezier(0.42, 0, 0.58, 1)
    m_curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
}

TimedTween::~TimedTween()
{
    SceneSteps::instance()->leave(this);
}

void TimedTween::setValue(double value)
{
    if (m_running || value == m_value)
        return;
    m_value = value;
    emit valueChanged();
}

void TimedTween::run(double from, double to)
{
    m_from = from;
    m_to = to;
    m_clock.start();
    m_value = from;
    emit valueChanged();
    // Whole ticks, at least one: an interval of 2.6 ticks rounds to 3, one of 0.2 to 1.
    const int ticks = std::max(1, int(std::lround(double(m_interval) / SceneSteps::kTickMs)));
    SceneSteps::instance()->join(this, ticks, [this] { step(); });
    if (!m_running) {
        m_running = true;
        emit runningChanged();
    }
}

void TimedTween::stop()
{
    if (!m_running)
        return;
    SceneSteps::instance()->leave(this);
    m_running = false;
    emit runningChanged();
}

void TimedTween::step()
{
    // Late steps don't lengthen the run: 100 ms into 250 gives 0.4, so a linear run from 0 to 10
    // shows 4. A duration of zero or less ends at the first step.
    const double progress = m_duration > 0 ? std::min(1.0, double(m_clock.elapsed()) / m_duration) : 1.0;
    m_value = progress >= 1.0 ? m_to : m_from + (m_to - m_from) * (m_linear ? progress : m_curve.valueForProgress(progress));
    emit valueChanged();
    if (progress >= 1.0) {
        // Stopping comes first, so a handler of finished() sees running as false and can call
        // run() again.
        stop();
        emit finished();
    }
}
