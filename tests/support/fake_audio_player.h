#pragma once

// A scriptable AudioPlayer for tests of what drives one. It records every
// clip and call it is given and reports what the script says, always from
// the event loop (as a real player does), never from inside a call. A new
// clip or stop() cancels the reports still pending for the old one.

#include "services/audio_player.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

class FakeAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    struct Load
    {
        QUrl url; // the address, or the origin of data
        bool fromData = false;
        QByteArray data;
    };
    enum class State { Stopped, Playing, Paused };

    explicit FakeAudioPlayer(QObject *parent = nullptr);
    ~FakeAudioPlayer() override;

    // ---- what it was given
    const QList<Load> &loads() const { return m_loads; }
    QList<QUrl> loadedUrls() const;
    QUrl currentUrl() const { return m_loads.isEmpty() ? QUrl() : m_loads.last().url; }
    // "setSource", "setSourceData", "play", "pause", "stop", "setOutputDevice", in order.
    const QStringList &calls() const { return m_calls; }
    State state() const { return m_state; }
    QAudioDevice outputDevice() const { return m_device; }

    // ---- the script
    // A played clip reports started() (default: yes).
    void setAutoStart(bool on) { m_autoStart = on; }
    // A started clip then reports completed() (default: no; the test calls complete()).
    void setAutoComplete(bool on) { m_autoComplete = on; }
    // Clips for which failed() comes instead of started(), as failures of
    // that kind.
    void setFailWhen(std::function<bool(const Load &)> failWhen, Failure kind = Failure::Playback)
    {
        m_failWhen = std::move(failWhen);
        m_failKind = kind;
    }

    // ---- reports on demand, for the current clip
    void start();
    void complete();
    void fail(const QString &reason = QStringLiteral("scripted failure"), Failure kind = Failure::Playback);
    void reportPosition(qint64 ms);
    void reportDuration(qint64 ms);

    void setSource(const QUrl &url) override;
    void setSourceData(const QByteArray &data, const QUrl &origin) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setOutputDevice(const QAudioDevice &device) override;

    // Runs the event loop until no fake player has a report pending.
    static void settle();

private:
    void load(const Load &clip);
    void later(std::function<void()> report);

    QList<Load> m_loads;
    QStringList m_calls;
    State m_state = State::Stopped;
    QAudioDevice m_device;
    bool m_autoStart = true;
    bool m_autoComplete = false;
    std::function<bool(const Load &)> m_failWhen;
    Failure m_failKind = Failure::Playback;
    bool m_started = false;
    bool m_finished = false;
    quint64 m_clip = 0; // counts loads and stops, so that stale reports are dropped
};
