#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// What the radio needs of an audio player: one clip at a time, taken from an
// address (network or "qrc:" resource) or from bytes already in memory, and
// the events that drive a playlist.
//
// Each clip set by setSource()/setSourceData() and then played ends in
// exactly one of completed() or failed(), unless stop() or another source
// comes first. started() comes once per clip, when it is loaded and play()
// has been asked for (even if it was paused since).
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Why a clip failed: its server could not be reached (refused,
    // unreachable, or silent on the wire for too long), or anything else
    // (an error status, bytes that will not decode or play).
    enum class Failure { Playback, Connection };
    Q_ENUM(Failure)

    // Loads a clip; the previous one is stopped and forgotten.
    virtual void setSource(const QUrl &url) = 0;
    // Loads a clip held in memory. `origin` is the address the bytes came
    // from; it tells the decoder what it is reading.
    virtual void setSourceData(const QByteArray &data, const QUrl &origin) = 0;
    // Plays the loaded clip from its start, or resumes it after pause().
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and rewinds, keeping the clip so that play() can start it again.
    virtual void stop() = 0;
    // Where the sound goes; a null device means the system's default.
    virtual void setOutputDevice(const QAudioDevice &device) = 0;
    // A clip likely to be loaded soon: a player may get it ready ahead.
    virtual void prepare(const QByteArray &data, const QUrl &origin)
    {
        Q_UNUSED(data);
        Q_UNUSED(origin);
    }

signals:
    void started();
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void completed();
    void failed(const QString &reason, AudioPlayer::Failure kind = AudioPlayer::Failure::Playback);
};

// The player on Qt Multimedia (QMediaPlayer + QAudioOutput, the platform's
// default backend). Without a sound card GStreamer plays into a fake sink in
// real time, so positions, durations and completions still arrive.
//
// A clip meant to be playing that shows no sign of life (no position, no
// change of status) for the stall time-out fails: an address whose server
// went silent must not hold the radio for good.
class QtAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    explicit QtAudioPlayer(QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    // The site's speech action may take 20 s before its first byte; the rest
    // is room for WordPress's start-up and a busy server (as ClipPrefetcher).
    static constexpr int kDefaultStallTimeoutMs = 30000;
    void setStallTimeout(int ms);

    void setSource(const QUrl &url) override;
    void setSourceData(const QByteArray &data, const QUrl &origin) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setOutputDevice(const QAudioDevice &device) override;

private:
    void createPlayer();
    void unload();
    void reload();
    void resetClip();
    void onMediaStatus(int status);
    void onError(int error, const QString &text);
    void reportStarted();
    void fail(const QString &reason);
    void stillAlive();

    QMediaPlayer *m_player = nullptr;
    QTimer *m_stallTimer = nullptr; // runs while a clip is meant to play
    qint64 m_lastPosition = -1;
    QAudioOutput *m_output = nullptr;
    QBuffer *m_buffer = nullptr; // the source of a clip held in memory
    QUrl m_source;               // the clip's address, or its origin when held in memory
    QByteArray m_sourceData;
    bool m_fromData = false;
    bool m_stopped = false; // stop() since the clip was set: play() loads it afresh
    bool m_loaded = false;
    bool m_playRequested = false;
    bool m_startedSent = false;
    bool m_finished = false; // completed() or failed() was sent for this clip
    bool m_broken = false;   // the pipeline failed: the next clip gets a new one
    int m_quiet = 0;         // > 0 while we stop or swap the clip ourselves
    quint64 m_clip = 0;      // counts loads, so that a late report finds its clip gone
};

// Fetches clips into memory ahead of time, so that playing one starts from
// local data instead of a new request. Plain GETs: no credentials, cookies
// or extra headers, as the player itself would send.
class ClipPrefetcher : public QObject
{
    Q_OBJECT

public:
    enum class State { Absent, Fetching, Ready, Failed };

    explicit ClipPrefetcher(QObject *parent = nullptr);

    // Starts fetching `url` unless it is held or on its way already.
    void fetch(const QUrl &url);
    State state(const QUrl &url) const;
    // The fetched bytes (empty unless Ready).
    QByteArray data(const QUrl &url) const;
    // Why a Failed fetch failed.
    AudioPlayer::Failure failure(const QUrl &url) const;
    // Forgets every other clip, cancelling those still on their way.
    void keepOnly(const QList<QUrl> &urls);
    // Forgets this clip (cancelled if still on its way).
    void forget(const QUrl &url);

    // A fetch fails (as a connection failure) once no byte has arrived for
    // this long. The site's speech action may spend 20 s synthesizing before
    // it sends its first byte; the rest is room for WordPress's start-up and
    // a server busy with the player's own request. A connection silent for
    // longer is dead.
    static constexpr int kDefaultTimeoutMs = 30000;
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    static constexpr qint64 kMaxClipBytes = 32 * 1024 * 1024;

    // A site too busy to speak answers 503 with Retry-After: the fetch waits
    // that long (up to this many seconds) once and asks again; a second
    // refusal, or a longer wait, fails the clip.
    static constexpr int kMaxRetryAfterSeconds = 60;

signals:
    void finished(const QUrl &url, bool ok);

private:
    struct Entry
    {
        QPointer<QNetworkReply> reply;
        QByteArray data;
        State state = State::Fetching;
        AudioPlayer::Failure failure = AudioPlayer::Failure::Playback;
        bool tooLarge = false; // aborted for its size, not for silence
        bool retried = false;  // asked again after a 503's Retry-After
        quint64 attempt = 0;   // tells a stale retry timer from the current fetch
    };

    void send(const QUrl &url, Entry &entry);
    void onFinished(QNetworkReply *reply, const QUrl &url);

    QNetworkAccessManager *m_network = nullptr;
    QHash<QUrl, Entry> m_entries;
    int m_timeoutMs = kDefaultTimeoutMs;
    quint64 m_attempts = 0;
};
