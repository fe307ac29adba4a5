/*
 * Plays queued PCM clips one after another through a single sound stream, and decodes compressed
 * clips into the format that stream takes. enqueue() opens the stream if needed and wakes the
 * feed; the stream then pulls bytes through serve(), which moves a clip handed out in full from
 * m_queue to m_served. Pauses and positions look at both lists, since a served clip may still be
 * sounding. Once the queue runs dry a timer closes the stream. Closing it sets the clips still
 * queued back to their first byte.
 */
#include "services/pcm_output.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace {

// Clips wholly handed to the stream stay known while they may still be
// heard: the stream holds a few hundred ms, so the last few are plenty.
constexpr qsizetype kServedKept = 4;
// An idle stream is closed this long after its last sound.
constexpr int kCloseAfterMs = 3000;

// The format counts in microseconds, hence the factor. At 22050 mono 16-bit samples a second, 100
// ms are 4410 bytes.
qint64 bytesFor(int ms)
{
    return qint64(PcmOutput::format().bytesForDuration(qint64(ms) * 1000));
}

} // namespace

// What the sound stream reads from: the queue, never buffered ahead, so
// that what has been read is exactly what the stream holds.
class PcmOutput::Feed : public QIODevice
{
public:
    explicit Feed(PcmOutput *output)
        : QIODevice(output)
        , m_output(output)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        // Paused clips count here too, so bytes may be announced while serve() hands out none.
        return m_output->unserved() + m_output->m_padding + QIODevice::bytesAvailable();
    }
    void wake() { emit readyRead(); }

protected:
    qint64 readData(char *data, qint64 max) override { return m_output->serve(data, max); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    PcmOutput *m_output;
};

PcmOutput::PcmOutput(QObject *parent)
    : QObject(parent)
    , m_feed(new Feed(this))
    , m_closeTimer(new QTimer(this))
{
    m_closeTimer->setSingleShot(true);
    // The buffer's length is added because the last bytes handed out have yet to be heard when the
    // wait begins.
    m_closeTimer->setInterval(kBufferMs + kCloseAfterMs);
    connect(m_closeTimer, &QTimer::timeout, this, [this] {
        if (m_queue.isEmpty())
            closeStream();
    });
}

PcmOutput::~PcmOutput()
{
    // The sink is no child of this object, and it must stop reading before the feed is destroyed
    // with the children.
    closeStream();
}

QAudioFormat PcmOutput::format()
{
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

bool PcmOutput::available() const
{
    if (m_broken)
        return false;
    return !m_device.isNull() || !QMediaDevices::defaultAudioOutput().isNull();
}

void PcmOutput::setDevice(const QAudioDevice &device)
{
    if (device == m_device)
        return;
    m_device = device;
    // Taken up when the stream opens next; a stream that holds nothing to
    // hear is reopened on the new device at once.
    if (m_sink && m_queue.isEmpty() && m_served.isEmpty())
        closeStream();
}

PcmOutput::Id PcmOutput::enqueue(const QByteArray &pcm, bool paused)
{
    Entry entry;
    entry.id = ++m_lastId;
    entry.pcm = pcm;
    entry.paused = paused;
    m_queue.append(entry);
    // Silence left over from kick() is dropped, or serve() would hand it out after the new clip.
    m_padding = 0;
    m_closeTimer->stop();
    if (ensureStream())
        wake();
    // The id is valid even when no stream could be opened: the clip stays queued for a later
    // attempt. In that case broken() may already have been emitted, before the caller knows the
    // id.
    return entry.id;
}

void PcmOutput::remove(Id id, bool silenceNow)
{
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).id != id)
            continue;
        const bool partlyHandedOut = m_queue.at(i).served > 0;
        m_queue.removeAt(i);
        if (partlyHandedOut) {
            // Its start is in the stream's buffer: dropped with the stream,
            // which the clips behind it open again.
            closeStream();
            if (!m_queue.isEmpty() && ensureStream())
                wake();
        } else if (m_queue.isEmpty()) {
            scheduleClose();
        } else {
            resumeUnlessPaused(); // the clip behind it may be free to go now
        }
        return;
    }
    // Not in the queue, so either handed out in full or unknown; an unknown id changes nothing.
    if (m_served.removeIf([id](const Entry &e) { return e.id == id; }) == 0)
        return;
    if (silenceNow && m_served.isEmpty() && m_queue.isEmpty()) {
        // The last thing handed out: what the stream still holds is its end.
        closeStream();
        return;
    }
    // The clip removed may have been the paused one that kept the stream suspended.
    if (m_suspended)
        resumeUnlessPaused();
}

void PcmOutput::setPaused(Id id, bool paused)
{
    Entry *entry = find(id);
    if (!entry || entry->paused == paused)
        return;
    entry->paused = paused;
    if (paused) {
        // The clip being heard, or the last one handed out, is silenced at once.
        const bool sounding = (!m_queue.isEmpty() && m_queue.first().id == id) || isServed(id);
        if (sounding && m_sink && !m_suspended) {
            m_sink->suspend();
            m_suspended = true;
        }
        return;
    }
    resumeUnlessPaused();
}

void PcmOutput::resumeUnlessPaused()
{
    const auto paused = [](const Entry &e) { return e.paused; };
    if (std::any_of(m_queue.cbegin(), m_queue.cend(), paused)
        || std::any_of(m_served.cbegin(), m_served.cend(), paused))
        return;
    if (m_suspended && m_sink) {
        m_suspended = false;
        m_sink->resume();
    }
    // Needed even if the stream was never suspended: serve() may have given nothing at a paused
    // clip, and the stream has to be told to read again.
    wake();
}

// Both counts run from the stream's opening. A clip that starts at byte 44100, with 1.5 s (66150
// bytes) processed, is 22050 bytes in: 500 ms. The clamp gives 0 while earlier clips still sound,
// and never more than was handed out.
qint64 PcmOutput::heardMs(Id id) const
{
    const Entry *entry = find(id);
    if (!entry || entry->streamStart < 0 || !m_sink)
        return 0;
    const QAudioFormat f = format();
    const qint64 heard = f.bytesForDuration(m_sink->processedUSecs());
    const qint64 into = std::clamp<qint64>(heard - entry->streamStart, 0, entry->served);
    return f.durationForBytes(qint32(into)) / 1000;
}

bool PcmOutput::isServed(Id id) const
{
    return std::any_of(m_served.cbegin(), m_served.cend(), [id](const Entry &e) { return e.id == id; });
}

void PcmOutput::kick()
{
    if (!m_sink || unserved() > 0)
        return;
    // Silence twice as long as the buffer follows the last clip and pushes its end through the
    // stream.
    m_padding = bytesFor(2 * kBufferMs);
    wake();
}

qint64 PcmOutput::serve(char *data, qint64 max)
{
    qint64 n = 0;
    while (n < max && !m_queue.isEmpty()) {
        Entry &entry = m_queue.first();
        if (entry.paused)
            break;
        // m_streamBytes grows only at the end of the call, so n covers what this call has written.
        // With 1000 bytes served before and 200 taken from the previous clip, this one starts at
        // 1200.
        if (entry.streamStart < 0)
            entry.streamStart = m_streamBytes + n;
        const qint64 take = std::min(max - n, qint64(entry.pcm.size()) - entry.served);
        std::memcpy(data + n, entry.pcm.constData() + entry.served, size_t(take));
        entry.served += take;
        n += take;
        // An empty clip passes straight through here. When a fifth clip is served the oldest is
        // forgotten, and heardMs() gives 0 for it from then on.
        if (entry.served == entry.pcm.size()) {
            m_served.append(m_queue.takeFirst());
            if (m_served.size() > kServedKept)
                m_served.removeFirst();
        }
    }
    if (n < max && m_queue.isEmpty() && m_padding > 0) {
        const qint64 take = std::min(max - n, m_padding);
        std::memset(data + n, 0, size_t(take));
        m_padding -= take;
        n += take;
    }
    m_streamBytes += n;
    if (n == 0 && m_queue.isEmpty())
        scheduleClose();
    return n;
}

qint64 PcmOutput::unserved() const
{
    qint64 n = 0;
    for (const Entry &entry : m_queue)
        n += entry.pcm.size() - entry.served;
    return n;
}

const PcmOutput::Entry *PcmOutput::find(Id id) const
{
    for (const QList<Entry> *list : {&m_queue, &m_served})
        for (const Entry &entry : *list)
            if (entry.id == id)
                return &entry;
    return nullptr;
}

PcmOutput::Entry *PcmOutput::find(Id id)
{
    return const_cast<Entry *>(std::as_const(*this).find(id));
}

bool PcmOutput::ensureStream()
{
    if (m_sink)
        return true;
    if (m_broken)
        return false;
    const QAudioDevice device = m_device.isNull() ? QMediaDevices::defaultAudioOutput() : m_device;
    if (device.isNull())
        return false;
    // Not a child: its destructor runs the event loop, so it is only ever
    // deleted from there (closeStream).
    m_sink = new QAudioSink(device, format());
    m_sink->setBufferSize(bytesFor(kBufferMs));
    m_streamBytes = 0;
    m_suspended = false;
    // Offsets belong to one stream, so every queued clip starts afresh before the sink can read.
    for (Entry &entry : m_queue) {
        entry.served = 0;
        entry.streamStart = -1;
    }
    m_sink->start(m_feed);
    // An underrun only means that the feed had nothing to give yet.
    if (m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError) {
        // Set before the signal goes out, so that a listener who enqueues a clip at once does not
        // open the stream again.
        m_broken = true;
        closeStream();
        emit broken();
        return false;
    }
    // Connected only after the check above, so that a failed start is reported once.
    connect(m_sink, &QAudioSink::stateChanged, this, &PcmOutput::onStateChanged);
    return true;
}

void PcmOutput::onStateChanged()
{
    if (!m_sink)
        return;
    const QAudio::Error error = m_sink->error();
    if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError) {
        m_broken = true;
        closeStream();
        emit broken();
    }
}

void PcmOutput::closeStream()
{
    m_closeTimer->stop();
    if (m_sink) {
        // Disconnected first, as stop() changes the state and would call back into
        // onStateChanged().
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    m_served.clear();
    m_streamBytes = 0;
    m_padding = 0;
    m_suspended = false;
    for (Entry &entry : m_queue) {
        entry.served = 0;
        entry.streamStart = -1;
    }
}

void PcmOutput::scheduleClose()
{
    // A timer already running is left alone; otherwise each empty read of an idle stream would put
    // off the closing.
    if (m_sink && m_queue.isEmpty() && !m_closeTimer->isActive())
        m_closeTimer->start();
}

void PcmOutput::wake()
{
    if (m_sink && !m_suspended)
        m_feed->wake();
}

// ---------------------------------------------------------------- ClipDecoder

ClipDecoder::ClipDecoder(const QByteArray &data, QObject *parent)
    : QObject(parent)
    , m_buffer(new QBuffer(this))
    , m_decoder(new QAudioDecoder(this))
{
    m_buffer->setData(data);
    m_buffer->open(QIODevice::ReadOnly);
    m_decoder->setAudioFormat(PcmOutput::format());
    m_decoder->setSourceDevice(m_buffer);
    const qint64 maxBytes = bytesFor(kMaxSeconds * 1000);
    connect(m_decoder, &QAudioDecoder::bufferReady, this, [this, maxBytes] {
        const QAudioBuffer chunk = m_decoder->read();
        if (m_done || !chunk.isValid())
            return;
        const QAudioFormat f = chunk.format(), want = PcmOutput::format();
        const bool asAsked = f.sampleRate() == want.sampleRate() && f.channelCount() == want.channelCount()
                             && f.sampleFormat() == want.sampleFormat();
        // Raw bytes in another format would play as noise, so such a chunk fails the clip. So does
        // one that would pass the limit; a clip of exactly maxBytes is still accepted.
        if (!asAsked || m_pcm.size() + chunk.byteCount() > maxBytes) {
            finish(false);
            return;
        }
        m_pcm.append(chunk.constData<char>(), chunk.byteCount());
    });
    // A decoder that ends without having delivered any sound counts as failed.
    connect(m_decoder, &QAudioDecoder::finished, this, [this] { finish(!m_pcm.isEmpty()); });
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, [this] { finish(false); });
    // Started from the event loop, so that a decoder that fails at once
    // reports to whoever listens by then.
    QTimer::singleShot(0, this, [this] {
        if (!m_done)
            m_decoder->start();
    });
}

ClipDecoder::~ClipDecoder()
{
    // Stopping must not report to an object that is being destroyed.
    m_decoder->disconnect(this);
    m_decoder->stop();
}

qint64 ClipDecoder::durationMs() const
{
    return PcmOutput::format().durationForBytes(qint32(m_pcm.size())) / 1000;
}

void ClipDecoder::finish(bool ok)
{
    if (m_done)
        return;
    // Marked before stop() and done(), so that an error or end arriving during either is ignored
    // and done() is emitted once. A failed clip keeps no partial sound.
    m_done = true;
    m_failed = !ok;
    if (!ok)
        m_pcm.clear();
    m_decoder->stop();
    emit done(ok);
}
