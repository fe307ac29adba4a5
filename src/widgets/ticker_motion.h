#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQmlEngine>

// The headlines ticker's movement, one step per displayed frame: 55 logical
// pixels per second toward the end edge, over two copies of the headline
// row side by side. `offset` runs from 0 up to the width of one copy and
// then starts again, where the second copy stands exactly where the first
// one started, so the strip has no visible seam.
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

public:
    static constexpr double kSpeed = 55; // logical pixels per second

    explicit TickerMotion(QObject *parent = nullptr);

    double offset() const { return m_offset; }
    double contentWidth() const { return m_contentWidth; }
    double shiftRightToLeft() const { return m_contentWidth - m_offset; }
    double shiftLeftToRight() const { return m_offset - m_contentWidth; }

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

private:
    double m_offset = 0;
    double m_contentWidth = 0;
    qint64 m_lastElapsedUs = 0;
    // The motion's clock: time banked before the last pause, plus the time
    // since the first frame after it.
    qint64 m_bankedUs = 0;
    QElapsedTimer m_running;
};
