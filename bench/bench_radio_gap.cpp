// The silence between two clips of the radio, against the local site, for
// transitions inside an article and transitions across articles (with the
// chime between): with nothing prepared, and with the next clip fetched
// ahead (as the app plays).
//
// Heard: the programme plays into a private sound server's null sink whose
// monitor is recorded; a transition's gap is the silence in the recording
// between the last sound of one clip and the first sound of the next, less
// the silence both clips carry themselves at that end (and, across
// articles, less the whole chime). Each clip is decoded by the same
// decoder the player uses to find that silence. The bench starts the sound
// server (pulseaudio, with a null sink) unless PULSE_SERVER names one.
//
//   bench/radio_gap.sh [articles] [--qt-player]    (or build/bench/bench_radio_gap with KIVORA_SITE_URL set)
//
// Each mode plays one programme with the site's speech cache warm (every
// clip spoken once beforehand) and one with texts new to the site, which it
// synthesizes on request, as it does for a fresh article. It also gives
// what the speech costs on the wire (bytes per second of speech, over the
// warm programme's clips) and the wait from play to the first segment's
// first sound as heard (less the silence the clip starts with).
//
// Without a sound server (pulseaudio not installed) nothing is recorded and
// only the cost and the wait, as the player reports it, are given.

#include "services/audio_player.h"
#include "services/pcm_output.h"
#include "services/stream_audio_player.h"
#include "services/site_config.h"
#include "services/tts.h"
#include "state/radio_provider.h"

#include "bench_support.h"
#include "sound_server.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kVoice = u"ar-EG-SalmaNeural"_s;

// The real player, timing what the radio asks of it.
class TimingPlayer : public AudioPlayer
{
public:
    struct Clip
    {
        QUrl url;
        std::optional<qint64> firstPositionNs;
        std::optional<qint64> endNs;
        qint64 durationMs = 0;
    };

    TimingPlayer(const QElapsedTimer &clock, AudioPlayer *real, QObject *parent = nullptr)
        : AudioPlayer(parent)
        , m_clock(clock)
        , m_real(real)
    {
        m_real->setParent(this);
        connect(m_real, &AudioPlayer::started, this, &AudioPlayer::started);
        connect(m_real, &AudioPlayer::failed, this, &AudioPlayer::failed);
        connect(m_real, &AudioPlayer::durationChanged, this, [this](qint64 ms) {
            if (!clips.isEmpty() && ms > 0)
                clips.last().durationMs = ms;
            emit durationChanged(ms);
        });
        connect(m_real, &AudioPlayer::completed, this, [this] {
            if (!clips.isEmpty() && !clips.last().endNs)
                clips.last().endNs = m_clock.nsecsElapsed();
            emit completed();
        });
        connect(m_real, &AudioPlayer::positionChanged, this, [this](qint64 ms) {
            if (ms > 0 && !clips.isEmpty() && !clips.last().firstPositionNs)
                clips.last().firstPositionNs = m_clock.nsecsElapsed();
            emit positionChanged(ms);
        });
    }

    QList<Clip> clips;

    void setSource(const QUrl &url) override
    {
        clips.append(Clip{url, {}, {}, 0});
        m_real->setSource(url);
    }
    void setSourceData(const QByteArray &data, const QUrl &origin) override
    {
        clips.append(Clip{origin, {}, {}, 0});
        m_real->setSourceData(data, origin);
    }
    void prepare(const QByteArray &data, const QUrl &origin) override { m_real->prepare(data, origin); }
    void play() override { m_real->play(); }
    void pause() override { m_real->pause(); }
    void stop() override { m_real->stop(); }
    void setOutputDevice(const QAudioDevice &device) override { m_real->setOutputDevice(device); }

private:
    const QElapsedTimer &m_clock;
    AudioPlayer *m_real;
};

// ---------------------------------------------------------------- what is heard

constexpr int kRate = 48000;
// A sample louder than this (1 % of full scale) is sound; quieter is silence.
constexpr int kLoud = 328;

QAudioFormat monoFormat()
{
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Records the default sink's monitor (with pulseaudio's own recorder: Qt
// lists no monitor among its inputs), and says which sample was played when.
class Recorder
{
public:
    explicit Recorder(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }

    bool start()
    {
        const QString binary = QStandardPaths::findExecutable(u"parec"_s);
        if (binary.isEmpty())
            return false;
        m_process.setProgram(binary);
        m_process.setArguments({u"--device=@DEFAULT_MONITOR@"_s, u"--raw"_s, u"--format=s16le"_s,
                                u"--rate=%1"_s.arg(kRate), u"--channels=1"_s, u"--latency-msec=10"_s});
        m_process.setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_pcm += m_process.readAllStandardOutput();
            // The newest sample was played at the latest now: the earliest
            // such estimate of the first sample's time is the closest.
            const qint64 now = m_clock.nsecsElapsed();
            m_firstNs = std::min(m_firstNs, now - samples() * 1000000000LL / kRate);
        });
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        // Recording from the first sample on.
        QElapsedTimer wait;
        wait.start();
        while (m_pcm.isEmpty() && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return !m_pcm.isEmpty();
    }
    void stop()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    ~Recorder() { stop(); }

    qsizetype samples() const { return m_pcm.size() / 2; }
    qint16 at(qsizetype i) const { return reinterpret_cast<const qint16 *>(m_pcm.constData())[i]; }
    bool loud(qsizetype i) const { return std::abs(int(at(i))) > kLoud; }
    // The sample played at `ns` on the bench's clock (never later than it).
    qsizetype index(qint64 ns) const
    {
        return std::clamp<qsizetype>((ns - m_firstNs) * kRate / 1000000000LL, 0, samples() - 1);
    }
    // When sample `i` was played, on the bench's clock.
    qint64 nsAt(qsizetype i) const { return m_firstNs + qint64(i) * 1000000000LL / kRate; }
    std::optional<qsizetype> lastSoundUpTo(qsizetype i) const
    {
        for (; i >= 0; --i)
            if (loud(i))
                return i;
        return std::nullopt;
    }
    std::optional<qsizetype> firstSoundFrom(qsizetype i) const
    {
        for (; i < samples(); ++i)
            if (loud(i))
                return i;
        return std::nullopt;
    }

private:
    const QElapsedTimer &m_clock;
    QProcess m_process;
    QByteArray m_pcm;
    qint64 m_firstNs = std::numeric_limits<qint64>::max();
};

// The silence a clip carries, as the player's decoder gives it.
struct ClipSound
{
    double headMs = 0; // before its first sound
    double tailMs = 0; // after its last sound
    double lengthMs = 0;
    double soundMs = 0; // first sound to last
};

std::optional<ClipSound> decodeClip(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QAudioDecoder decoder;
    decoder.setAudioFormat(monoFormat());
    decoder.setSourceDevice(&buffer);
    QByteArray pcm;
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        const QAudioBuffer chunk = decoder.read();
        pcm.append(chunk.constData<char>(), chunk.byteCount());
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &loop, &QEventLoop::quit);
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop, [&] {
        failed = true;
        loop.quit();
    });
    decoder.start();
    loop.exec();
    const qsizetype n = pcm.size() / 2;
    if (failed || n == 0)
        return std::nullopt;
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    qsizetype first = 0, last = n - 1;
    while (first < n && std::abs(int(s[first])) <= kLoud)
        ++first;
    while (last > first && std::abs(int(s[last])) <= kLoud)
        --last;
    if (first == n)
        return std::nullopt; // nothing to hear
    const auto ms = [](qsizetype count) { return 1000.0 * double(count) / kRate; };
    return ClipSound{ms(first), ms(n - 1 - last), ms(n), ms(last - first)};
}

// Articles read in two short segments each: a numbered headline, then a
// sentence whose first word is a letter drawn out with tatweel (not voiced),
// so that the text is too long for one segment while the clips stay short.
// `run` goes into every text: a text the site has not spoken yet is
// synthesized on demand, as a fresh article's is.
QList<Article> makeArticles(int count, const QString &run)
{
    QList<Article> articles;
    for (int i = 1; i <= count; ++i) {
        Article a;
        a.id = i;
        a.title = u"خبر %1 %2"_s.arg(i).arg(run);
        a.excerpt = u"ب"_s + QString(190, QChar(0x0640)) + u"ب رقم %1."_s.arg(i);
        articles.append(a);
    }
    return articles;
}

QList<QUrl> speechUrls(const QList<Article> &articles)
{
    QList<QUrl> urls{TtsService::url(RadioProvider::closingLine, kVoice)};
    for (const RadioSegment &segment : RadioProvider::segmentsFor(articles))
        urls.append(TtsService::url(segment.text, kVoice));
    return urls;
}

// Speech as the site answers it: MP3 (an ID3 tag or a frame header) or WAV.
bool isSpeech(const QByteArray &bytes)
{
    return bytes.startsWith("RIFF") || bytes.startsWith("ID3")
           || (bytes.size() > 1 && uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE0) == 0xE0);
}

// Asks the site for every clip; each answer by address.
std::optional<QHash<QUrl, QByteArray>> fetchClips(const QList<QUrl> &urls)
{
    QNetworkAccessManager network;
    QHash<QUrl, QByteArray> clips;
    for (const QUrl &url : urls) {
        const QByteArray body = fetchNow(network, QNetworkRequest(url));
        if (!isSpeech(body)) {
            std::fprintf(stderr, "bench_radio_gap: the site did not speak %s\n", qPrintable(url.toString()));
            return std::nullopt;
        }
        clips.insert(url, body);
    }
    return clips;
}

struct Gaps
{
    QList<double> heardSameArticle;
    QList<double> heardChime;
    int unheard = 0;        // transitions the recording could not place
    double firstWaitMs = 0; // play pressed -> first segment heard
    qint64 playNs = 0;
    QList<TimingPlayer::Clip> clips;
    QHash<QUrl, qint64> articleOf;
    std::shared_ptr<Recorder> recording;
    std::shared_ptr<QElapsedTimer> clock;
};

enum class Ahead { Nothing, Fetched };

// Plays the whole programme once and collects what the player reported of
// each clip (and the recording, when there is a sound server to record).
std::optional<Gaps> runProgramme(const QList<Article> &articles, Ahead ahead, bool record, bool qtPlayer)
{
    auto clockOwner = std::make_shared<QElapsedTimer>();
    QElapsedTimer &clock = *clockOwner;
    clock.start();
    std::shared_ptr<Recorder> recorder;
    if (record) {
        recorder = std::make_shared<Recorder>(clock);
        if (!recorder->start()) {
            std::fprintf(stderr, "bench_radio_gap: the sound server's monitor cannot be recorded\n");
            recorder.reset();
        }
    }
    // The players the radio makes for itself, one of them timed.
    RadioProvider::Options options;
    TimingPlayer *speech = nullptr;
    if (qtPlayer) {
        speech = new TimingPlayer(clock, new QtAudioPlayer);
        options.chimePlayer = new QtAudioPlayer;
    } else {
        const auto output = std::make_shared<PcmOutput>();
        speech = new TimingPlayer(clock, new StreamAudioPlayer(output));
        options.chimePlayer = new StreamAudioPlayer(output);
    }
    options.speechPlayer = speech;
    options.voice = kVoice;
    options.prefetch = ahead != Ahead::Nothing;
    RadioProvider radio(options);
    radio.loadPlaylist(articles, u"قياس"_s);

    QHash<QUrl, qint64> articleOf;
    for (const RadioSegment &segment : radio.segments())
        articleOf.insert(TtsService::url(segment.text, kVoice), segment.articleId);

    QEventLoop loop;
    bool started = false;
    QObject::connect(&radio, &RadioProvider::changed, &loop, [&] {
        if (radio.isActive())
            started = true;
        else if (started)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    limit.start(std::chrono::minutes(10));
    const qint64 playNs = clock.nsecsElapsed();
    radio.play();
    if (loop.exec() != 0) {
        std::fprintf(stderr, "bench_radio_gap: the programme did not end\n");
        return std::nullopt;
    }
    if (recorder) {
        // The closing line's last samples reach the monitor a little later.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        recorder->stop();
    }

    Gaps gaps;
    gaps.clips = speech->clips;
    gaps.articleOf = articleOf;
    gaps.recording = recorder;
    gaps.clock = clockOwner;
    gaps.playNs = playNs;
    if (speech->clips.isEmpty() || !speech->clips.constFirst().firstPositionNs) {
        std::fprintf(stderr, "bench_radio_gap: the first segment was not heard\n");
        return std::nullopt;
    }
    // As reported; replaced by what was heard when there is a recording.
    gaps.firstWaitMs = double(*speech->clips.constFirst().firstPositionNs - playNs) / 1e6;
    for (const TimingPlayer::Clip &clip : std::as_const(speech->clips)) {
        if (!clip.endNs || !clip.firstPositionNs) {
            std::fprintf(stderr, "bench_radio_gap: a clip was not heard to its end\n");
            return std::nullopt;
        }
    }
    return gaps;
}

// The gaps heard in the programme's recording (see the top of this file).
void measureHeard(Gaps &gaps, const QHash<QUrl, ClipSound> &sounds, const ClipSound &chime)
{
    const Recorder &rec = *gaps.recording;
    const auto ms = [](qsizetype count) { return 1000.0 * double(count) / kRate; };
    for (qsizetype i = 0; i + 1 < gaps.clips.size(); ++i) {
        const TimingPlayer::Clip &from = gaps.clips.at(i);
        const TimingPlayer::Clip &to = gaps.clips.at(i + 1);
        if (!gaps.articleOf.contains(from.url) || !gaps.articleOf.contains(to.url))
            continue;
        const bool across = gaps.articleOf.value(from.url) != gaps.articleOf.value(to.url);
        if (!from.endNs || !sounds.contains(from.url) || !sounds.contains(to.url)) {
            ++gaps.unheard;
            continue;
        }
        const ClipSound a = sounds.value(from.url), b = sounds.value(to.url);
        // The first clip's last sound is heard by its end of media (the
        // stream player reports that end up to 120 ms early, well inside the
        // 360 ms of silence the site's clips end with); the next one is only
        // asked for after it.
        const auto aLast = rec.lastSoundUpTo(rec.index(*from.endNs));
        std::optional<qsizetype> bFirst = aLast ? rec.firstSoundFrom(*aLast + 1) : std::nullopt;
        if (across && bFirst) // past the chime's sound
            bFirst = rec.firstSoundFrom(*bFirst + qsizetype(chime.soundMs * kRate / 1000.0) + 1);
        if (!bFirst) {
            ++gaps.unheard;
            continue;
        }
        const double gap = ms(*bFirst - *aLast - 1) - a.tailMs - b.headMs - (across ? chime.lengthMs : 0.0);
        // Less than the clips' own silence: the recording was not placed
        // on the right transition.
        if (gap < -5.0) {
            ++gaps.unheard;
            continue;
        }
        (across ? gaps.heardChime : gaps.heardSameArticle).append(std::max(gap, 0.0));
    }
    // The first sound after play, less the silence the first clip starts with.
    const TimingPlayer::Clip &first = gaps.clips.constFirst();
    if (const auto sound = rec.firstSoundFrom(rec.index(gaps.playNs)); sound && sounds.contains(first.url))
        gaps.firstWaitMs = double(rec.nsAt(*sound) - gaps.playNs) / 1e6 - sounds.value(first.url).headMs;
}

// Nearest-rank percentile of sorted values.
double percentile(const QList<double> &sorted, double p)
{
    const qsizetype rank = qsizetype(std::ceil(p / 100.0 * double(sorted.size())));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

void printRow(const char *kind, const char *cache, const char *mode, QList<double> values)
{
    if (values.isEmpty()) {
        std::printf("%-18s %-6s %-9s %4d %8s %8s %8s %8s\n", kind, cache, mode, 0, "-", "-", "-", "-");
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-18s %-6s %-9s %4lld %8.1f %8.1f %8.1f %8.1f\n", kind, cache, mode,
                static_cast<long long>(values.size()), percentile(values, 50), percentile(values, 95), values.first(),
                values.last());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    if (qEnvironmentVariableIsEmpty("KIVORA_SITE_URL") || !SiteConfig::initFromEnvironment(&why)) {
        std::fprintf(stderr,
                     "bench_radio_gap: set KIVORA_SITE_URL to the local site (eval \"$(scripts/site env)\") %s\n",
                     qPrintable(why));
        return 2;
    }
    QStringList args = app.arguments().mid(1);
    // --qt-player: the radio on Qt's media player (the one it falls back to
    // without an output device), for comparison.
    const bool qtPlayer = args.removeAll(u"--qt-player"_s) > 0;
    const int count = !args.isEmpty() ? std::max(2, args.first().toInt()) : 21;
    const QString runTag = QString::number(QDateTime::currentSecsSinceEpoch() % 100000);

    SoundServer server(kRate);
    const bool record = server.start();
    if (!record)
        std::fprintf(stderr,
                     "bench_radio_gap: no sound server to record (pulseaudio not found): heard gaps not measured\n");
    std::optional<ClipSound> chime;
    if (record) {
        QFile file(u":"_s + RadioProvider::chimeSource.path());
        if (file.open(QIODevice::ReadOnly))
            chime = decodeClip(file.readAll());
        if (!chime) {
            std::fprintf(stderr, "bench_radio_gap: the chime could not be decoded\n");
            return 1;
        }
    }

    struct Row
    {
        const char *cache;
        const char *mode;
        Gaps gaps;
    };
    QList<Row> rows;
    QHash<QUrl, QByteArray> warmClips;
    const struct
    {
        Ahead ahead;
        const char *name;
        QString tag;
    } modes[] = {{Ahead::Nothing, "off", u"d"_s}, {Ahead::Fetched, "fetched", u"f"_s}};
    for (const bool warm : {true, false}) {
        for (const auto &mode : modes) {
            // Warm: the same texts, all spoken once beforehand. Cold: texts of
            // their own, new to the site.
            const QString tag = (warm ? u"w"_s : mode.tag) + runTag;
            const QList<Article> articles = makeArticles(count, tag);
            const QList<QUrl> urls = speechUrls(articles);
            if (urls.size() != 2 * count + 1) {
                std::fprintf(stderr, "bench_radio_gap: expected two segments per article\n");
                return 1;
            }
            if (warm && mode.ahead == Ahead::Nothing) {
                const auto spoken = fetchClips(urls);
                if (!spoken)
                    return 1;
                warmClips = *spoken;
            }
            std::optional<Gaps> gaps = runProgramme(articles, mode.ahead, record, qtPlayer);
            if (!gaps)
                return 1;
            if (gaps->recording) {
                // The site has spoken every clip by now: asked again, it
                // answers from its cache.
                const auto clips = warm ? std::optional(warmClips) : fetchClips(urls);
                if (!clips)
                    return 1;
                QHash<QUrl, ClipSound> sounds;
                for (auto it = clips->cbegin(); it != clips->cend(); ++it)
                    if (const auto sound = decodeClip(it.value()))
                        sounds.insert(it.key(), *sound);
                measureHeard(*gaps, sounds, *chime);
            }
            rows.append(Row{warm ? "warm" : "cold", mode.name, *gaps});
        }
    }

    std::printf("Radio gap against %s (ms)\n", qPrintable(SiteConfig::baseUrl().toString()));
    std::printf(
        "%d articles of two segments per programme. Cache: warm = every clip spoken by the site\n"
        "before; cold = texts new to the site (synthesized on request). Ahead: off = nothing\n"
        "prepared; fetched = the next clip's bytes fetched ahead (the app's way).\n"
        "heard: silence recorded between one clip's last sound and the next one's first, less the\n"
        "silence the clips carry at those ends (and the whole chime between articles).\n\n",
        count);
    if (record) {
        std::printf("%-18s %-6s %-9s %4s %8s %8s %8s %8s\n", "transition", "cache", "ahead", "n", "median", "p95",
                    "min", "max");
        for (const Row &row : rows)
            printRow("heard same article", row.cache, row.mode, row.gaps.heardSameArticle);
        for (const Row &row : rows)
            printRow("heard chime", row.cache, row.mode, row.gaps.heardChime);
    }
    int unheard = 0;
    for (const Row &row : rows)
        unheard += row.gaps.unheard;
    if (unheard > 0)
        std::printf("(%d transitions could not be placed in the recording)\n", unheard);

    // What a second of speech costs on the wire, over the warm programme's
    // clips as played (durations from the player).
    qint64 bytes = 0, ms = 0;
    for (const TimingPlayer::Clip &clip : rows.constFirst().gaps.clips) {
        if (warmClips.contains(clip.url) && clip.durationMs > 0) {
            bytes += warmClips.value(clip.url).size();
            ms += clip.durationMs;
        }
    }
    std::printf("\nSpeech on the wire: %.0f bytes per second of speech (%lld bytes over %.1f s)\n",
                ms > 0 ? 1000.0 * double(bytes) / double(ms) : 0.0, static_cast<long long>(bytes), double(ms) / 1000.0);
    std::printf(record ? "First segment heard after play (ms):" : "First segment reported after play (ms):");
    for (const Row &row : rows)
        std::printf("  %s/%s %.0f", row.cache, row.mode, row.gaps.firstWaitMs);
    std::printf("\n");
    return 0;
}
