#include "widgets/ticker_motion.h"

#include <cmath>

TickerMotion::TickerMotion(QObject *parent)
    : QObject(parent)
{
}

void TickerMotion::onTick(qint64 elapsedUs, double firstCopyWidth)
{
    const double step = double(elapsedUs - m_lastElapsedUs) / 1'000'000.0;
    m_lastElapsedUs = elapsedUs;
    if (m_contentWidth != 0) {
        m_offset += step * kSpeed;
        if (m_offset >= m_contentWidth)
            m_offset -= m_contentWidth;
        emit offsetChanged();
        return;
    }
    if (firstCopyWidth > 0) {
        m_contentWidth = firstCopyWidth;
        // Only after a new measure can the offset be past a shorter copy.
        if (m_offset >= m_contentWidth)
            m_offset = std::fmod(m_offset, m_contentWidth);
        emit contentWidthChanged();
        emit offsetChanged();
    }
}

qint64 TickerMotion::clockUs() const
{
    return m_bankedUs + (m_running.isValid() ? m_running.nsecsElapsed() / 1000 : 0);
}

void TickerMotion::frame(double firstCopyWidth)
{
    if (!m_running.isValid())
        m_running.start();
    onTick(clockUs(), firstCopyWidth);
}

void TickerMotion::pause()
{
    if (!m_running.isValid())
        return;
    m_bankedUs = clockUs();
    m_running.invalidate();
}

void TickerMotion::remeasure()
{
    if (m_contentWidth == 0)
        return;
    // The offset stays: until the new width is known the first copy stands
    // where the strip showed it, so nothing jumps.
    m_contentWidth = 0;
    emit contentWidthChanged();
    emit offsetChanged();
}
