/*
 * Plays no sound: it logs the calls, keeps a small play state and emits the signals a test has
 * scripted. play() queues a failure or start(), and start() may queue complete(), each through
 * later() and a zero-delay timer. Every load or stop() raises m_clip, which makes reports queued
 * earlier stale. A test calls settle() to let the queue run dry.
 */
#include "fake_audio_player.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// Shared by all players, since settle() is static and waits for the reports of every one.
int g_pendingReports = 0;
}

FakeAudioPlayer::FakeAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
{
}

FakeAudioPlayer::~FakeAudioPlayer() = default;

QList<QUrl> FakeAudioPlayer::loadedUrls() const
{
    QList<QUrl> urls;
    for (const Load &clip : m_loads)
        urls.append(clip.url);
    return urls;
}

void FakeAudioPlayer::later(std::function<void()> report)
{
    ++g_pendingReports;
    // The clip number is copied at queueing time: a report queued under clip 1 is dropped if
    // stop() has since made it 2.
    QTimer::singleShot(0, this, [this, clip = m_clip, report = std::move(report)] {
        // Counted down before the staleness test, so dropped reports do not keep settle() waiting.
        --g_pendingReports;
        if (clip == m_clip)
            report();
    });
}

void FakeAudioPlayer::settle()
{
    // Each report may schedule the next (a chime's end starts a segment);
    // the bound only guards against a script that never ends.
    for (int round = 0; g_pendingReports > 0 && round < 1000; ++round)
        QCoreApplication::processEvents();
}

void FakeAudioPlayer::load(const Load &clip)
{
    ++m_clip;
    m_loads.append(clip);
    m_state = State::Stopped;
    m_started = false;
    m_finished = false;
}

void FakeAudioPlayer::setSource(const QUrl &url)
{
    m_calls.append(QStringLiteral("setSource"));
    load(Load{url, false, {}});
}

void FakeAudioPlayer::setSourceData(const QByteArray &data, const QUrl &origin)
{
    m_calls.append(QStringLiteral("setSourceData"));
    load(Load{origin, true, data});
}

void FakeAudioPlayer::play()
{
    m_calls.append(QStringLiteral("play"));
    if (m_loads.isEmpty())
        return;
    const bool resuming = m_state == State::Paused && m_started;
    m_state = State::Playing;
    // A clip that has already started only changes state here; started() is not reported a second
    // time.
    if (resuming || m_started)
        return;
    // Asked before m_autoStart, so a clip chosen to fail gets no automatic started().
    if (m_failWhen && m_failWhen(m_loads.last())) {
        later([this] { fail(QStringLiteral("scripted failure"), m_failKind); });
        return;
    }
    if (m_autoStart)
        later([this] { start(); });
}

void FakeAudioPlayer::pause()
{
    m_calls.append(QStringLiteral("pause"));
    if (m_state == State::Playing)
        m_state = State::Paused;
}

void FakeAudioPlayer::stop()
{
    m_calls.append(QStringLiteral("stop"));
    // The load stays in m_loads, so a later play() starts the same clip afresh.
    ++m_clip;
    m_state = State::Stopped;
    m_started = false;
    m_finished = false;
}

void FakeAudioPlayer::setOutputDevice(const QAudioDevice &device)
{
    m_calls.append(QStringLiteral("setOutputDevice"));
    m_device = device;
}

void FakeAudioPlayer::start()
{
    if (m_started || m_finished || m_loads.isEmpty())
        return;
    m_started = true;
    emit started();
    if (m_autoComplete)
        later([this] { complete(); });
}

void FakeAudioPlayer::complete()
{
    if (m_finished)
        return;
    m_finished = true;
    m_state = State::Stopped;
    emit completed();
}

void FakeAudioPlayer::fail(const QString &reason, Failure kind)
{
    if (m_finished)
        return;
    m_finished = true;
    emit failed(reason, kind);
}

void FakeAudioPlayer::reportPosition(qint64 ms)
{
    emit positionChanged(ms);
}

void FakeAudioPlayer::reportDuration(qint64 ms)
{
    emit durationChanged(ms);
}
