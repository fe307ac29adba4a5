#include "widgets/timed_tween.h"

#include <QPointF>
#include <algorithm>

TimedTween::TimedTween(QObject *parent)
    : QObject(parent)
    , m_curve(QEasingCurve::BezierSpline)
{
    // cubic-bezier(0.42, 0, 0.58, 1)
    m_curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, &TimedTween::step);
}

void TimedTween::setValue(double value)
{
    if (m_timer.isActive() || value == m_value)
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
    m_timer.start();
    emit runningChanged();
}

void TimedTween::stop()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit runningChanged();
}

void TimedTween::step()
{
    const double progress = m_duration > 0 ? std::min(1.0, double(m_clock.elapsed()) / m_duration) : 1.0;
    m_value = progress >= 1.0 ? m_to : m_from + (m_to - m_from) * (m_linear ? progress : m_curve.valueForProgress(progress));
    emit valueChanged();
    if (progress >= 1.0) {
        m_timer.stop();
        emit runningChanged();
        emit finished();
    }
}
