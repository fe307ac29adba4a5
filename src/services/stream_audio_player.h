#pragma once

#include "services/audio_player.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <memory>

class ClipDecoder;
class PcmOutput;
class QTimer;

// The radio's player: clips are decoded ahead to samples and played into
// one sound stream shared with the other players on the same PcmOutput, so
// that a clip queued as the one before it ends follows it without a gap,
// and no player pipeline is built or sound stream opened between clips.
//
// completed() comes a little before a clip's last sample is heard (its
// end is still in the stream's buffer then): what is queued at once
// follows it seamlessly, and the end of a clip that is stopped after it
// completed still sounds.
//
// Addresses on the network are fetched first, "qrc:" and "file:" ones
// read; prepare() decodes a clip that is likely to come next. Without an
// output device (or once the stream has failed) the clip's bytes play
// through QtAudioPlayer instead; they are still fetched here, so that a
// clip fails alike (and as a connection failure when its server cannot be
// reached) whichever way it plays.
class StreamAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    explicit StreamAudioPlayer(std::shared_ptr<PcmOutput> output, QObject *parent = nullptr);
    ~StreamAudioPlayer() override;

    static constexpr int kLeadMs = 120;
    // Decoded clips kept for prepare(), the one playing included.
    static constexpr int kPreparedKept = 4;

    void setSource(const QUrl &url) override;
    void setSourceData(const QByteArray &data, const QUrl &origin) override;
    void prepare(const QByteArray &data, const QUrl &origin) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setOutputDevice(const QAudioDevice &device) override;

    // A clip meant to be playing fails once it makes no progress for this
    // long: while it is fetched, no byte arriving (however long the whole
    // clip takes); then, no sound heard.
    void setStallTimeout(int ms);

private:
    enum class Mode { None, Stream, Fallback };
    struct Prepared
    {
        QUrl origin;
        QByteArray data;
        ClipDecoder *decoder = nullptr;
    };

    void begin(const QUrl &origin);
    void loadData(const QByteArray &data, const QUrl &origin);
    ClipDecoder *decoderFor(const QByteArray &data, const QUrl &origin);
    void onDecoded(ClipDecoder *decoder);
    void onFetched(const QUrl &url, bool ok);
    void enqueue();
    void tick();
    void leaveStream();
    void toFallback();
    QtAudioPlayer *fallback();
    void later(void (StreamAudioPlayer::*report)());
    void failLater(const QString &reason);
    void reportStarted();
    void fail(const QString &reason, AudioPlayer::Failure kind = AudioPlayer::Failure::Playback);

    std::shared_ptr<PcmOutput> m_output;
    QtAudioPlayer *m_fallback = nullptr;
    ClipPrefetcher *m_fetcher = nullptr;
    QList<Prepared> m_prepared; // oldest first
    QTimer *m_tick = nullptr;
    QTimer *m_stallTimer = nullptr;

    Mode m_mode = Mode::None;
    quint64 m_clip = 0; // counts loads, so that a late report finds its clip gone
    QUrl m_origin;
    QByteArray m_data; // the clip's bytes, once known
    ClipDecoder *m_decoder = nullptr;
    quint64 m_id = 0; // in the output; 0 while not queued
    bool m_fetching = false;
    bool m_fallbackHolds = false; // the fallback has this clip's bytes
    bool m_playRequested = false;
    bool m_paused = false;
    bool m_startedSent = false;
    bool m_finished = false; // completed() or failed() was sent for this run
    qint64 m_durationMs = 0;
    qint64 m_lastPosition = -1;
    qint64 m_reportedPosition = -1;
    int m_stillTicks = 0;
};
