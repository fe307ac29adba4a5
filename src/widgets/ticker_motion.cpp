#include "widgets/ticker_motion.h"

#include "widgets/scene_steps.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cmath>

TickerFrames::TickerFrames(TickerMotion *motion)
    : m_motion(motion)
{
}

void TickerFrames::updateCurrentTime(int)
{
    m_motion->displayedFrame();
}

TickerMotion::TickerMotion(QObject *parent)
    : QObject(parent)
    , m_frames(this)
{
}

TickerMotion::~TickerMotion()
{
    SceneSteps::instance()->leave(this);
}

static_assert(TickerMotion::kTimerStepMs % SceneSteps::kTickMs == 0, "the ticker steps on whole ticks");

bool TickerMotion::stepsByTimer() const
{
    return SceneSteps::instance()->joined(this);
}

void TickerMotion::advance(double distance, double firstCopyWidth)
{
    if (m_contentWidth != 0) {
        m_offset += distance;
        if (m_offset >= m_contentWidth)
            m_offset -= m_contentWidth;
        emit offsetChanged();
        place();
        return;
    }
    if (firstCopyWidth > 0) {
        m_contentWidth = firstCopyWidth;
        // Only after a new measure can the offset be past a shorter copy.
        if (m_offset >= m_contentWidth)
            m_offset = std::fmod(m_offset, m_contentWidth);
        emit contentWidthChanged();
        emit offsetChanged();
        place();
    }
}

void TickerMotion::onTick(qint64 elapsedUs, double firstCopyWidth)
{
    const double step = double(std::max<qint64>(0, elapsedUs - m_lastElapsedUs)) / 1'000'000.0;
    m_lastElapsedUs = elapsedUs;
    advance(step * kSpeed, firstCopyWidth);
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
    // Back to the last step: resumed, the strip goes on from what it showed
    // (timer steps lie up to 55 ms apart).
    m_bankedUs = std::min(clockUs(), std::max(m_bankedUs, m_lastElapsedUs));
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
    place();
}

double TickerMotion::measuredWidth() const
{
    return m_measure ? m_measure->width() : 0;
}

void TickerMotion::displayedFrame()
{
    frame(measuredWidth());
    pulseDot();
}

void TickerMotion::timerStep()
{
    // Whole pixels, the same each step: the clock still runs, for the dot and
    // for the frame-timed mode should the window move to another renderer.
    if (!m_running.isValid())
        m_running.start();
    m_lastElapsedUs = clockUs();
    advance(kTimerStepPx, measuredWidth());
    pulseDot();
}

bool TickerMotion::softwareScene() const
{
    // The window's renderer once its scene graph runs; before that, the one
    // chosen for the application (QT_QUICK_BACKEND, or set at start).
    QQuickWindow *window = m_strip ? m_strip->window() : nullptr;
    if (window && window->rendererInterface())
        return window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    return QQuickWindow::graphicsApi() == QSGRendererInterface::Software
           || QQuickWindow::sceneGraphBackend() == QLatin1String("software");
}

void TickerMotion::setRunning(bool running)
{
    if (running == m_runningWanted)
        return;
    m_runningWanted = running;
    if (running) {
        if (softwareScene())
            SceneSteps::instance()->join(this, kTimerStepMs / SceneSteps::kTickMs, [this] { timerStep(); });
        else
            m_frames.start();
    } else {
        SceneSteps::instance()->leave(this);
        m_frames.stop();
        pause();
    }
    emit runningChanged();
}

void TickerMotion::follow(QPointer<QQuickItem> &held, QQuickItem *item)
{
    if (held == item)
        return;
    if (held)
        disconnect(held, nullptr, this, nullptr);
    held = item;
    // Each of them resized moves the headlines within the lane.
    if (held)
        connect(held, &QQuickItem::widthChanged, this, &TickerMotion::place);
    place();
}

void TickerMotion::setStrip(QQuickItem *strip)
{
    follow(m_strip, strip);
}

void TickerMotion::setMeasure(QQuickItem *measure)
{
    follow(m_measure, measure);
}

void TickerMotion::setLane(QQuickItem *lane)
{
    follow(m_lane, lane);
}

void TickerMotion::setRightToLeft(bool rightToLeft)
{
    m_rightToLeft = rightToLeft;
    place();
}

void TickerMotion::place()
{
    if (!m_strip || !m_lane)
        return;
    // Right to left the pair ends at the lane's end and moves left; left to
    // right it starts one copy before the lane and moves right.
    m_strip->setX(m_rightToLeft ? m_lane->width() - m_strip->width() + shiftRightToLeft() : shiftLeftToRight());
    showOnlyWithinLane();
}

void TickerMotion::showOnlyWithinLane()
{
    // Of the 40 headlines, three or four lie within the lane at a time. The
    // others are hidden, which takes them out of what each frame walks,
    // updates and hit-tests: without a GPU that walk is a good part of every
    // step. Each headline sits in a slot that keeps its width in the row.
    const double laneWidth = m_lane->width();
    const double stripX = m_strip->x();
    for (QQuickItem *copy : m_strip->childItems()) {
        for (QQuickItem *slot : copy->childItems()) {
            const QList<QQuickItem *> inside = slot->childItems();
            if (inside.isEmpty())
                continue; // the repeater
            const double start = stripX + copy->x() + slot->x();
            // Until the lane has a size, nothing is known to be out of it.
            const bool within = laneWidth <= 0 || (start < laneWidth && start + slot->width() > 0);
            inside.first()->setVisible(within);
        }
    }
}

void TickerMotion::pulseDot()
{
    if (!m_pulse)
        return;
    // Between 0.35 and 1 and back, each way in kPulseMs.
    const qint64 ms = clockUs() / 1000;
    const double phase = double(ms % (2 * kPulseMs)) / kPulseMs;
    m_pulse->setOpacity(0.35 + 0.65 * (phase < 1 ? phase : 2 - phase));
}
