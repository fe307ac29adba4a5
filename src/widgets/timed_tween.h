#pragma once

#include "widgets/scene_steps.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QQmlEngine>

// A value that moves from `from` to `to` over `duration` ms along the
// standard ease-in-out curve, stepped on the shared scene clock (SceneSteps)
// about every `interval` ms rather than by the display's frames. On the
// software renderer an animation of the scene draws a frame at every
// display refresh even when nothing it moves has changed; the clock draws
// only the steps it makes, and steps of the same tick share a frame.
class TimedTween : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Settable while it does not run (where it rests before the first run).
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double to READ to NOTIFY runningChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int duration MEMBER m_duration)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
    // Evenly in time instead of easing in and out.
    Q_PROPERTY(bool linear MEMBER m_linear)

public:
    explicit TimedTween(QObject *parent = nullptr);
    ~TimedTween() override;

    double value() const { return m_value; }
    void setValue(double value);
    double to() const { return m_to; }
    bool running() const { return m_running; }
    int interval() const { return m_interval; }
    void setInterval(int ms) { m_interval = ms; }

    // Starts at `from` (shown at once) toward `to`; a run under way is
    // replaced.
    Q_INVOKABLE void run(double from, double to);
    // Stops where it is, without finishing.
    Q_INVOKABLE void stop();

signals:
    void valueChanged();
    void runningChanged();
    // The last step, at `to`, has been made.
    void finished();

private:
    void step();

    QEasingCurve m_curve;
    bool m_running = false;
    int m_interval = SceneSteps::kTickMs;
    QElapsedTimer m_clock;
    double m_from = 0;
    double m_to = 0;
    double m_value = 0;
    int m_duration = 250;
    bool m_linear = false;
};
