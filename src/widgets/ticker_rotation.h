#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QTimer>

// The headlines ticker under reduced motion: one headline at a time, the
// next one in its place every `interval` ms, at once and without sliding,
// wrapping after the last. The clock runs only while `running` (the ticker
// seen, less motion asked for) and not `paused` (the reader points at the
// headline or has it focused); each start gives the headline a whole
// interval again.
class TickerRotation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    // Whether the clock runs: running, not paused, more than one headline.
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)

public:
    static constexpr int kDefaultIntervalMs = 5000;

    explicit TickerRotation(QObject *parent = nullptr);

    int count() const { return m_count; }
    // Other headlines: the first one again.
    void setCount(int count);
    int index() const { return m_index; }
    bool running() const { return m_running; }
    void setRunning(bool running);
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    int interval() const { return m_timer.interval(); }
    void setInterval(int ms);
    bool ticking() const { return m_timer.isActive(); }

    // The next headline, as the clock does.
    Q_INVOKABLE void next();
    // The first headline again (the headlines were replaced).
    Q_INVOKABLE void restart();

signals:
    void countChanged();
    void indexChanged();
    void intervalChanged();
    void runningChanged();
    void pausedChanged();
    void tickingChanged();

private:
    void setIndex(int index);
    void update();

    QTimer m_timer;
    int m_count = 0;
    int m_index = 0;
    bool m_running = false;
    bool m_paused = false;
};
