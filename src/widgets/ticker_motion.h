#pragma once

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

class TickerMotion;

// One call of the motion per displayed frame, on the scene graph's own
// clock (the animation driver), without any script.
class TickerFrames : public QAbstractAnimation
{
public:
    explicit TickerFrames(TickerMotion *motion);
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override;

private:
    TickerMotion *m_motion;
};

// The headlines ticker's movement: 55 logical pixels per second toward the
// end edge, over two copies of the headline row side by side. `offset` runs
// from 0 up to the width of one copy and then starts again, where the second
// copy stands exactly where the first one started, so the strip has no
// visible seam.
//
// While `running`, it moves `strip` itself (and pulses `pulse`), so nothing
// in QML runs per frame. On a GPU it steps once per displayed frame. On the
// software renderer, which repaints only what changed, it steps whole
// pixels on a timer (see kTimerStepPx): about the same speed, every step
// the same, and no frame between steps.
class TickerMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY contentWidthChanged)
    // How far the pair of copies is moved from its resting place, for the
    // given direction: toward the left in a right-to-left layout.
    Q_PROPERTY(double shiftRightToLeft READ shiftRightToLeft NOTIFY offsetChanged)
    Q_PROPERTY(double shiftLeftToRight READ shiftLeftToRight NOTIFY offsetChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // Whether it steps by timer (the software renderer) rather than per frame.
    Q_PROPERTY(bool stepsByTimer READ stepsByTimer NOTIFY runningChanged)
    // The row of both copies, moved within `lane`; `measure` is the first
    // copy, whose width is one cycle; `pulse` the dot whose opacity pulses.
    Q_PROPERTY(QQuickItem *strip MEMBER m_strip WRITE setStrip)
    Q_PROPERTY(QQuickItem *lane MEMBER m_lane WRITE setLane)
    Q_PROPERTY(QQuickItem *measure MEMBER m_measure WRITE setMeasure)
    Q_PROPERTY(QQuickItem *pulse MEMBER m_pulse)
    Q_PROPERTY(bool rightToLeft MEMBER m_rightToLeft WRITE setRightToLeft)

public:
    static constexpr double kSpeed = 55; // logical pixels per second
    // The software renderer's steps: 5 px every 90 ms (55.6 px/s), all
    // alike, every third tick of the scene clock (SceneSteps), so that the
    // carousel's steps fall on the same frames. Each step is a frame, about
    // 2 ms of a core without a GPU (half of it the frame's fixed cost,
    // whatever it shows); 11 steps a second rather than 55 keep that near
    // 2 % of a core, every step the same, so the strip moves evenly.
    static constexpr int kTimerStepPx = 5;
    static constexpr int kTimerStepMs = 90;
    static constexpr int kPulseMs = 900; // each half of the dot's pulse

    explicit TickerMotion(QObject *parent = nullptr);
    ~TickerMotion() override;

    double offset() const { return m_offset; }
    double contentWidth() const { return m_contentWidth; }
    double shiftRightToLeft() const { return m_contentWidth - m_offset; }
    double shiftLeftToRight() const { return m_offset - m_contentWidth; }
    bool running() const { return m_runningWanted; }
    void setRunning(bool running);
    bool stepsByTimer() const;
    void setStrip(QQuickItem *strip);
    void setLane(QQuickItem *lane);
    void setMeasure(QQuickItem *measure);
    void setRightToLeft(bool rightToLeft);

    // One frame, `elapsedUs` microseconds after the motion started. While no
    // copy width is known, the frame only measures: `firstCopyWidth` is the
    // laid-out width of the first copy (0 while it has no size), and the
    // strip stands still until it is known. With a width, the strip moves by
    // the time since the previous frame, and wraps at most once per frame.
    Q_INVOKABLE void onTick(qint64 elapsedUs, double firstCopyWidth);

    // A displayed frame, timed by the motion's own clock, which stands
    // still between pause() and the next frame: a strip that was out of
    // sight resumes where it stopped instead of jumping ahead.
    Q_INVOKABLE void frame(double firstCopyWidth);
    Q_INVOKABLE void pause();

    // The headlines changed: the next frame measures the copy again, since
    // a wrap at a stale width would show a jump where the copies meet.
    Q_INVOKABLE void remeasure();

    // The motion's own clock, in microseconds.
    Q_INVOKABLE qint64 clockUs() const;

signals:
    void offsetChanged();
    void contentWidthChanged();
    void runningChanged();

private:
    friend class TickerFrames;
    void displayedFrame();
    bool softwareScene() const;
    void timerStep();
    // Moves by `distance` px once the width is known (measuring otherwise).
    void advance(double distance, double firstCopyWidth);
    double measuredWidth() const;
    // Holds `item` in `held`, placing the strip again whenever its width changes.
    void follow(QPointer<QQuickItem> &held, QQuickItem *item);
    void place();
    void showOnlyWithinLane();
    void pulseDot();

    double m_offset = 0;
    double m_contentWidth = 0;
    qint64 m_lastElapsedUs = 0;
    // The motion's clock: time banked before the last pause, plus the time
    // since the first frame after it.
    qint64 m_bankedUs = 0;
    QElapsedTimer m_running;
    bool m_runningWanted = false;
    TickerFrames m_frames;
    QPointer<QQuickItem> m_strip;
    QPointer<QQuickItem> m_lane;
    QPointer<QQuickItem> m_measure;
    QPointer<QQuickItem> m_pulse;
    bool m_rightToLeft = false;
};
