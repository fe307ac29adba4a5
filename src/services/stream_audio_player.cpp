/*
 * Loading and playing are separate steps here that meet in enqueue(): a load ends in onDecoded(),
 * play() only records the wish and starts the watch on silence, and whichever comes last queues
 * the samples. From then on tick() polls the shared output for the heard position and derives
 * progress and completion from it. Every load raises m_clip, and reports posted to the event loop
 * compare it so that they lapse once another clip is loaded. When the output is missing or breaks,
 * the same calls are passed to a second player, whose signals are forwarded.
 */
#include "services/stream_audio_player.h"

#include "services/pcm_output.h"

#include <QFile>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kTickMs = 40;
// Checked on ticks of 40 ms, so the real spacing is a multiple of that: after a report at 0,
// positions 40 and 80 are held back and 120 is reported.
constexpr int kPositionEveryMs = 100;
// Heard position standing still this long while there is nothing left to
// hand out: the sound server may be holding a short clip back.
constexpr int kKickAfterMs = 300;

} // namespace

StreamAudioPlayer::StreamAudioPlayer(std::shared_ptr<PcmOutput> output, QObject *parent)
    : AudioPlayer(parent)
    , m_output(std::move(output))
    , m_tick(new QTimer(this))
    , m_stallTimer(new QTimer(this))
{
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &StreamAudioPlayer::tick);
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(QtAudioPlayer::kDefaultStallTimeoutMs);
    connect(m_stallTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("no sound")); });
    // A break matters only to a clip that is queued and unfinished. One still being decoded meets
    // the missing output in enqueue(), and a finished one has nothing left to replay.
    connect(m_output.get(), &PcmOutput::broken, this, [this] {
        if (m_mode == Mode::Stream && m_id && !m_finished)
            toFallback();
    });
}

StreamAudioPlayer::~StreamAudioPlayer()
{
    // The output is shared and can outlive this player, so a clip still queued has to be withdrawn
    // here; true cuts its sound at once.
    if (m_id)
        m_output->remove(m_id, true);
}

void StreamAudioPlayer::setStallTimeout(int ms)
{
    // The timer's interval also serves as the stored limit: fallback() and setSource() read it
    // back when they set up the other player and the fetch. A fetch already running keeps the
    // limit it started with.
    m_stallTimer->setInterval(ms);
    if (m_fallback)
        m_fallback->setStallTimeout(ms);
}

QtAudioPlayer *StreamAudioPlayer::fallback()
{
    // Built on first need, so a run whose stream never fails creates no second player. The signals
    // are connected once, here, and filtered at the time each one arrives.
    if (m_fallback)
        return m_fallback;
    m_fallback = new QtAudioPlayer(this);
    m_fallback->setStallTimeout(m_stallTimer->interval());
    // Only the clip it plays for us is heard of.
    const auto forward = [this](auto signal) {
        connect(m_fallback, signal, this, [this, signal](auto... args) {
            if (m_mode == Mode::Fallback && m_fallbackHolds)
                emit(this->*signal)(args...);
        });
    };
    forward(&AudioPlayer::started);
    forward(&AudioPlayer::positionChanged);
    forward(&AudioPlayer::durationChanged);
    forward(&AudioPlayer::completed);
    forward(&AudioPlayer::failed);
    return m_fallback;
}

// ---------------------------------------------------------------- loading

void StreamAudioPlayer::begin(const QUrl &origin)
{
    // Has to run before m_finished is cleared below: leaveStream() reads it to decide whether the
    // old clip is cut off or may sound out its end.
    leaveStream();
    if (m_mode == Mode::Fallback)
        m_fallback->stop();
    ++m_clip;
    m_mode = Mode::None;
    m_origin = origin;
    m_data.clear();
    m_decoder = nullptr;
    m_fetching = false;
    m_fallbackHolds = false;
    m_playRequested = false;
    m_paused = false;
    m_startedSent = false;
    m_finished = false;
    m_durationMs = 0;
}

void StreamAudioPlayer::setSource(const QUrl &url)
{
    begin(url);
    // Chosen once per load; later only toFallback() changes it, so a clip begun in fallback stays
    // there even if an output appears meanwhile.
    m_mode = m_output->available() ? Mode::Stream : Mode::Fallback;
    if (url.isEmpty() || !url.isValid()) {
        failLater(QStringLiteral("no address"));
        return;
    }
    if (url.scheme() == u"qrc" || url.isLocalFile()) {
        QFile file(url.isLocalFile() ? url.toLocalFile() : u':' + url.path());
        if (!file.open(QIODevice::ReadOnly) || file.size() > ClipPrefetcher::kMaxClipBytes) {
            failLater(QStringLiteral("cannot be read"));
            return;
        }
        loadData(file.readAll(), url);
        return;
    }
    // A copy decoded ahead needs no request (one that would not decode is
    // fetched afresh).
    for (const Prepared &prepared : std::as_const(m_prepared)) {
        if (m_mode == Mode::Stream && prepared.origin == url
            && !(prepared.decoder->isDone() && !prepared.decoder->ok())) {
            loadData(prepared.data, url);
            return;
        }
    }
    if (!m_fetcher) {
        m_fetcher = new ClipPrefetcher(this);
        connect(m_fetcher, &ClipPrefetcher::finished, this, &StreamAudioPlayer::onFetched);
    }
    m_fetcher->keepOnly({url});
    m_fetcher->setTimeout(m_stallTimer->interval());
    m_fetching = true;
    m_fetcher->fetch(url);
}

void StreamAudioPlayer::setSourceData(const QByteArray &data, const QUrl &origin)
{
    begin(origin);
    m_mode = m_output->available() ? Mode::Stream : Mode::Fallback;
    loadData(data, origin);
}

void StreamAudioPlayer::prepare(const QByteArray &data, const QUrl &origin)
{
    if (!data.isEmpty() && m_output->available())
        decoderFor(data, origin);
}

void StreamAudioPlayer::onFetched(const QUrl &url, bool ok)
{
    // An answer for an address that has since been replaced, or for a load that no longer waits,
    // is dropped.
    if (!m_fetching || url != m_origin)
        return;
    m_fetching = false;
    // Bytes and failure kind are both taken before forget() discards the fetcher's entry.
    const QByteArray data = ok ? m_fetcher->data(url) : QByteArray();
    const AudioPlayer::Failure kind = m_fetcher->failure(url);
    m_fetcher->forget(url);
    if (!ok) {
        fail(QStringLiteral("could not be fetched"), kind);
        return;
    }
    // From here on silence is counted in what is heard (by the fallback's
    // own watch when it plays the clip).
    if (m_mode == Mode::Stream && m_playRequested && !m_paused)
        m_stallTimer->start();
    loadData(data, url);
}

void StreamAudioPlayer::loadData(const QByteArray &data, const QUrl &origin)
{
    m_data = data;
    if (m_mode == Mode::Fallback) {
        fallback()->setSourceData(data, origin);
        m_fallbackHolds = true;
        if (m_playRequested && !m_paused)
            fallback()->play();
        return;
    }
    m_decoder = decoderFor(data, origin);
    // A decoder taken from the prepared list may have finished long ago and will not signal again,
    // so its result is delivered through the event loop. One still working reports through the
    // connection made in decoderFor().
    if (m_decoder->isDone())
        QTimer::singleShot(0, this, [this, clip = m_clip, decoder = m_decoder] {
            if (clip == m_clip)
                onDecoded(decoder);
        });
}

ClipDecoder *StreamAudioPlayer::decoderFor(const QByteArray &data, const QUrl &origin)
{
    for (qsizetype i = 0; i < m_prepared.size(); ++i) {
        // Both address and bytes must match, so changed content under the same address is decoded
        // anew.
        if (m_prepared.at(i).origin == origin && m_prepared.at(i).data == data) {
            m_prepared.move(i, m_prepared.size() - 1); // the newest use
            return m_prepared.last().decoder;
        }
    }
    auto *decoder = new ClipDecoder(data, this);
    connect(decoder, &ClipDecoder::done, this, [this, decoder] {
        if (decoder == m_decoder)
            onDecoded(decoder);
    });
    // With four kept, a fifth entry pushes out the first one, or the second if the first is the
    // clip being played.
    m_prepared.append(Prepared{origin, data, decoder});
    // The oldest go, never the clip being played.
    for (qsizetype i = 0; m_prepared.size() > kPreparedKept && i < m_prepared.size();) {
        if (m_prepared.at(i).decoder == m_decoder) {
            ++i;
            continue;
        }
        m_prepared.takeAt(i).decoder->deleteLater();
    }
    return decoder;
}

void StreamAudioPlayer::onDecoded(ClipDecoder *decoder)
{
    if (m_mode != Mode::Stream || decoder != m_decoder || m_finished)
        return;
    if (!decoder->ok()) {
        fail(QStringLiteral("could not be decoded"));
        return;
    }
    m_durationMs = decoder->durationMs();
    emit durationChanged(m_durationMs);
    // If play() has already queued a clip that was decoded ahead, m_id is set and only the
    // duration is reported; queuing again would play it twice.
    if (m_playRequested && !m_paused && !m_id)
        enqueue();
}

// ---------------------------------------------------------------- playing

void StreamAudioPlayer::play()
{
    if (m_mode == Mode::Fallback) {
        // Until its bytes are here the fallback still holds the last clip.
        m_playRequested = true;
        m_paused = false;
        if (m_fetching)
            return;
        if (m_fallbackHolds) {
            fallback()->play();
            return;
        }
        // The clip could not be had: played again, it fails again.
        m_finished = false;
        failLater(QStringLiteral("nothing to play"));
        return;
    }
    if (m_mode == Mode::None)
        return;
    if (m_finished) {
        // Played again after its end (or a failure): a new run of the clip.
        leaveStream();
        m_finished = false;
        m_startedSent = false;
    }
    m_playRequested = true;
    // While the clip is fetched its fetch watches the wire instead: a long
    // clip arriving slowly is still on its way.
    if (!m_fetching)
        m_stallTimer->start();
    // Resuming keeps the queued clip and its position, and does not pass through enqueue(), so
    // started() is not repeated.
    if (m_id && m_paused) {
        m_paused = false;
        m_output->setPaused(m_id, false);
        m_stillTicks = 0;
        m_tick->start();
        return;
    }
    m_paused = false;
    // If decoding is still under way nothing is queued yet; onDecoded() finds m_playRequested set
    // and does it.
    if (!m_id && m_decoder && m_decoder->ok())
        enqueue();
}

void StreamAudioPlayer::enqueue()
{
    if (!m_output->available()) {
        toFallback();
        return;
    }
    m_id = m_output->enqueue(m_decoder->pcm());
    // -1 differs from any real position, so the first tick counts as progress even at 0 and
    // reports it.
    m_lastPosition = -1;
    m_reportedPosition = -1;
    m_stillTicks = 0;
    m_tick->start();
    later(&StreamAudioPlayer::reportStarted);
}

void StreamAudioPlayer::pause()
{
    if (m_mode == Mode::Fallback) {
        m_paused = true;
        if (m_fallbackHolds)
            fallback()->pause();
        return;
    }
    // A paused clip is silent by choice.
    m_paused = true;
    // m_playRequested stays set while paused, so "meant to be playing" is always that flag
    // together with !m_paused. A clip that finishes decoding during the pause therefore waits for
    // play().
    m_stallTimer->stop();
    m_tick->stop();
    if (m_id)
        m_output->setPaused(m_id, true);
}

void StreamAudioPlayer::stop()
{
    if (m_mode == Mode::Fallback) {
        m_playRequested = false;
        m_paused = false;
        if (m_fallbackHolds)
            fallback()->stop();
        return;
    }
    // The decoder and bytes are kept, so a later play() queues the clip again from its beginning
    // without loading it. A started() report still pending finds m_id at 0 and stays silent.
    leaveStream();
    m_playRequested = false;
    m_paused = false;
    m_startedSent = false;
    m_finished = false;
}

void StreamAudioPlayer::setOutputDevice(const QAudioDevice &device)
{
    if (device.isNull())
        return;
    m_output->setDevice(device);
    if (m_fallback)
        m_fallback->setOutputDevice(device);
}

void StreamAudioPlayer::leaveStream()
{
    m_tick->stop();
    m_stallTimer->stop();
    if (m_id) {
        // A clip that has completed is left to sound out its end.
        m_output->remove(m_id, !m_finished);
        m_id = 0;
    }
}

void StreamAudioPlayer::toFallback()
{
    // The stream failed under this clip: it starts again the other way.
    const bool playing = m_playRequested && !m_paused;
    leaveStream();
    m_mode = Mode::Fallback;
    // m_fallbackHolds is set only after the source is handed over, so signals raised while it is
    // replaced are not forwarded as this clip's.
    if (!m_data.isEmpty())
        fallback()->setSourceData(m_data, m_origin);
    else
        fallback()->setSource(m_origin);
    m_fallbackHolds = true;
    if (playing)
        fallback()->play();
}

void StreamAudioPlayer::tick()
{
    if (!m_id || m_finished)
        return;
    const qint64 position = std::min(m_output->heardMs(m_id), m_durationMs);
    const bool served = m_output->isServed(m_id);
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_stillTicks = 0;
        // Each advance restarts the watch, so the limit measures time since the last progress and
        // not the length of the clip.
        m_stallTimer->start();
        if (m_reportedPosition < 0 || position - m_reportedPosition >= kPositionEveryMs || position == m_durationMs) {
            m_reportedPosition = position;
            emit positionChanged(position);
        }
    } else if (served && ++m_stillTicks * kTickMs >= kKickAfterMs) {
        m_stillTicks = 0;
        m_output->kick();
    }
    // A clip of 1000 ms completes once 880 ms are heard; one shorter than kLeadMs completes on the
    // first tick after it is served.
    if (served && position >= m_durationMs - kLeadMs) {
        // State and timers are settled before the signal, because a listener may load and play the
        // next clip from inside it: m_finished lets the tail sound, and timers that clip starts
        // are not stopped afterwards.
        m_finished = true;
        m_tick->stop();
        m_stallTimer->stop();
        emit completed();
    }
}

// ---------------------------------------------------------------- reports

void StreamAudioPlayer::later(void (StreamAudioPlayer::*report)())
{
    // Reported from the event loop, like every other outcome, never from
    // inside the call.
    QTimer::singleShot(0, this, [this, report, clip = m_clip] {
        if (clip == m_clip)
            (this->*report)();
    });
}

void StreamAudioPlayer::failLater(const QString &reason)
{
    QTimer::singleShot(0, this, [this, reason, clip = m_clip] {
        if (clip == m_clip)
            fail(reason);
    });
}

void StreamAudioPlayer::reportStarted()
{
    // The clip may have been stopped or have failed between enqueue() and this report, and then it
    // is not announced.
    if (m_startedSent || m_finished || !m_id)
        return;
    m_startedSent = true;
    emit started();
}

void StreamAudioPlayer::fail(const QString &reason, AudioPlayer::Failure kind)
{
    leaveStream();
    // A run has one outcome: a failure arriving after completed() or an earlier failed() is
    // swallowed. play() clears the flag to begin a new run.
    if (m_finished)
        return;
    m_finished = true;
    emit failed(reason, kind);
}
