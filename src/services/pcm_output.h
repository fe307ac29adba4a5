#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QAudioDecoder;
class QAudioSink;
class QBuffer;
class QTimer;

// One long-lived sound stream that plays decoded clips one after another,
// with nothing between them: a clip queued while the one before it is still
// being heard follows it sample for sample. The stream is opened for the
// first clip and closed once it has been idle for a while, so nothing runs
// while nothing plays.
//
// The sound server keeps a buffer (kBufferMs) ahead of what is heard, so a
// busy UI thread does not break the sound; clips are told apart in it by
// their place in the stream, which is how "heard" positions are known.
class PcmOutput : public QObject
{
    Q_OBJECT

public:
    using Id = quint64;

    explicit PcmOutput(QObject *parent = nullptr);
    ~PcmOutput() override;

    // What every clip is decoded to: 16-bit mono at the speech's own rate.
    static QAudioFormat format();
    static constexpr int kBufferMs = 300;

    // False without an output device, or once the stream has failed: the
    // caller plays its clips some other way.
    bool available() const;
    // A null device means the system's default.
    void setDevice(const QAudioDevice &device);

    // Queues a clip behind whatever is queued; nothing plays until it is
    // resumed if `paused`.
    Id enqueue(const QByteArray &pcm, bool paused = false);
    // Forgets the clip. One partly handed to the stream stops sounding at
    // once (what the stream holds is dropped). One wholly handed to it is
    // left to sound out, unless `silenceNow`.
    void remove(Id id, bool silenceNow);
    // A paused clip holds the queue where it stands, and the stream is
    // silent at once if it is being heard.
    void setPaused(Id id, bool paused);
    // How far the clip has been heard, in ms; 0 before it starts.
    qint64 heardMs(Id id) const;
    // Every byte of the clip has been handed to the stream.
    bool isServed(Id id) const;
    // Pushes out a clip that the sound server holds back: a stream that ran
    // dry waits for a buffer's worth before it plays again, which a short
    // last clip may never give it. Silence is added after it.
    void kick();

signals:
    // The stream failed: the clips queued will not be heard.
    void broken();

private:
    class Feed;
    friend class Feed;

    struct Entry
    {
        Id id = 0;
        QByteArray pcm;
        qint64 served = 0;       // bytes handed to the stream
        qint64 streamStart = -1; // the stream's byte offset of its first byte
        bool paused = false;
    };

    qint64 serve(char *data, qint64 max);
    qint64 unserved() const;
    const Entry *find(Id id) const;
    Entry *find(Id id);
    bool ensureStream();
    void closeStream();
    void onStateChanged();
    void scheduleClose();
    void resumeUnlessPaused();
    void wake();

    Feed *m_feed = nullptr;
    QAudioSink *m_sink = nullptr;
    QAudioDevice m_device;
    QTimer *m_closeTimer = nullptr;
    QList<Entry> m_queue;  // not yet wholly served, in order
    QList<Entry> m_served; // wholly served, kept while they may still be heard
    qint64 m_streamBytes = 0;
    qint64 m_padding = 0; // silence still to hand out after the last clip
    Id m_lastId = 0;
    bool m_broken = false;
    bool m_suspended = false;
};

// Decodes one clip (MP3, WAV or whatever the platform decodes) to
// PcmOutput::format(). The decoder runs on its own threads; the samples
// are gathered here, up to a bound.
class ClipDecoder : public QObject
{
    Q_OBJECT

public:
    explicit ClipDecoder(const QByteArray &data, QObject *parent = nullptr);
    ~ClipDecoder() override;

    // Longer decoded speech than this is refused (about 16 MB).
    static constexpr int kMaxSeconds = 360;

    bool isDone() const { return m_done; }
    bool ok() const { return m_done && !m_failed; }
    const QByteArray &pcm() const { return m_pcm; }
    qint64 durationMs() const;

signals:
    void done(bool ok);

private:
    void finish(bool ok);

    QBuffer *m_buffer = nullptr;
    QAudioDecoder *m_decoder = nullptr;
    QByteArray m_pcm;
    bool m_done = false;
    bool m_failed = false;
};
