// The silence between two clips of the radio, against the local site: from
// one segment's end of media to the next segment's first position event,
// for transitions inside an article and transitions across articles (with
// the chime between), each with and without fetching the next clip ahead.
//
//   bench/radio_gap.sh [articles]    (or build/bench/bench_radio_gap with KIVORA_SITE_URL set)
//
// Each mode plays one programme with the site's speech cache warm (every
// clip spoken once beforehand) and one with texts new to the site, which it
// synthesizes on request, as it does for a fresh article. Positions are
// reported about every 100 ms by the player, so each figure carries up to
// that much of reporting delay. It also gives what the speech costs on the
// wire (bytes per second of speech, over the warm programme's clips) and
// the wait from play to the first segment heard.

#include "services/audio_player.h"
#include "services/site_config.h"
#include "services/tts.h"
#include "state/radio_provider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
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

    TimingPlayer(const QElapsedTimer &clock, QObject *parent = nullptr)
        : AudioPlayer(parent)
        , m_clock(clock)
        , m_real(new QtAudioPlayer(this))
    {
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
    void play() override { m_real->play(); }
    void pause() override { m_real->pause(); }
    void stop() override { m_real->stop(); }
    void setOutputDevice(const QAudioDevice &device) override { m_real->setOutputDevice(device); }

private:
    const QElapsedTimer &m_clock;
    QtAudioPlayer *m_real;
};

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

// Asks the site for every clip once; the size of each answer by address.
std::optional<QHash<QUrl, qint64>> warmCache(const QList<QUrl> &urls)
{
    QNetworkAccessManager network;
    QHash<QUrl, qint64> sizes;
    for (const QUrl &url : urls) {
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        const bool ok = reply->error() == QNetworkReply::NoError && isSpeech(body);
        reply->deleteLater();
        if (!ok) {
            std::fprintf(stderr, "bench_radio_gap: the site did not speak %s\n", qPrintable(url.toString()));
            return std::nullopt;
        }
        sizes.insert(url, body.size());
    }
    return sizes;
}

struct Gaps
{
    QList<double> sameArticle; // ms
    QList<double> chime;       // ms
    double firstWaitMs = 0;    // play pressed -> first segment heard
    QList<TimingPlayer::Clip> clips;
};

// Plays the whole programme once and collects its gaps.
std::optional<Gaps> runProgramme(const QList<Article> &articles, bool prefetch)
{
    QElapsedTimer clock;
    clock.start();
    auto *speech = new TimingPlayer(clock);
    RadioProvider::Options options;
    options.speechPlayer = speech;
    options.voice = kVoice;
    options.prefetch = prefetch;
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

    Gaps gaps;
    gaps.clips = speech->clips;
    if (speech->clips.isEmpty() || !speech->clips.constFirst().firstPositionNs) {
        std::fprintf(stderr, "bench_radio_gap: the first segment was not heard\n");
        return std::nullopt;
    }
    gaps.firstWaitMs = double(*speech->clips.constFirst().firstPositionNs - playNs) / 1e6;
    for (qsizetype i = 0; i + 1 < speech->clips.size(); ++i) {
        const TimingPlayer::Clip &from = speech->clips.at(i);
        const TimingPlayer::Clip &to = speech->clips.at(i + 1);
        if (!articleOf.contains(from.url) || !articleOf.contains(to.url))
            continue; // into the closing line
        if (!from.endNs || !to.firstPositionNs) {
            std::fprintf(stderr, "bench_radio_gap: a clip was not heard to its end\n");
            return std::nullopt;
        }
        const double ms = double(*to.firstPositionNs - *from.endNs) / 1e6;
        (articleOf.value(from.url) == articleOf.value(to.url) ? gaps.sameArticle : gaps.chime).append(ms);
    }
    return gaps;
}

// Nearest-rank percentile of sorted values.
double percentile(const QList<double> &sorted, double p)
{
    const qsizetype rank = qsizetype(std::ceil(p / 100.0 * double(sorted.size())));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

void printRow(const char *kind, const char *cache, const char *mode, QList<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%-13s %-6s %-9s %4lld %8.1f %8.1f %8.1f %8.1f\n", kind, cache, mode,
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
    const int count = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 21;
    const QString runTag = QString::number(QDateTime::currentSecsSinceEpoch() % 100000);

    struct Row
    {
        const char *cache;
        const char *mode;
        Gaps gaps;
    };
    QList<Row> rows;
    QHash<QUrl, qint64> sizes;
    for (const bool warm : {true, false}) {
        for (const bool prefetch : {false, true}) {
            // Warm: the same texts, all spoken once beforehand. Cold: texts of
            // their own, new to the site.
            const QString tag = warm ? u"w"_s + runTag : (prefetch ? u"p"_s : u"d"_s) + runTag;
            const QList<Article> articles = makeArticles(count, tag);
            const QList<QUrl> urls = speechUrls(articles);
            if (urls.size() != 2 * count + 1) {
                std::fprintf(stderr, "bench_radio_gap: expected two segments per article\n");
                return 1;
            }
            if (warm && !prefetch) {
                const auto spoken = warmCache(urls);
                if (!spoken)
                    return 1;
                sizes = *spoken;
            }
            const std::optional<Gaps> gaps = runProgramme(articles, prefetch);
            if (!gaps)
                return 1;
            rows.append(Row{warm ? "warm" : "cold", prefetch ? "on" : "off", *gaps});
        }
    }

    std::printf("Radio gap against %s: end of media -> first position event of the next segment (ms)\n",
                qPrintable(SiteConfig::baseUrl().toString()));
    std::printf(
        "%d articles of two segments per programme. Cache: warm = every clip spoken by the site\n"
        "before; cold = texts new to the site (synthesized on request). Positions are reported\n"
        "about every 100 ms.\n\n",
        count);
    std::printf("%-13s %-6s %-9s %4s %8s %8s %8s %8s\n", "transition", "cache", "prefetch", "n", "median", "p95", "min",
                "max");
    for (const Row &row : rows)
        printRow("same article", row.cache, row.mode, row.gaps.sameArticle);
    for (const Row &row : rows)
        printRow("chime", row.cache, row.mode, row.gaps.chime);

    // What a second of speech costs on the wire, over the warm programme's
    // clips as played (durations from the player).
    qint64 bytes = 0, ms = 0;
    for (const TimingPlayer::Clip &clip : rows.constFirst().gaps.clips) {
        if (sizes.contains(clip.url) && clip.durationMs > 0) {
            bytes += sizes.value(clip.url);
            ms += clip.durationMs;
        }
    }
    std::printf("\nSpeech on the wire: %.0f bytes per second of speech (%lld bytes over %.1f s)\n",
                ms > 0 ? 1000.0 * double(bytes) / double(ms) : 0.0, static_cast<long long>(bytes), double(ms) / 1000.0);
    std::printf("First segment heard after play (ms):");
    for (const Row &row : rows)
        std::printf("  %s/prefetch %s %.0f", row.cache, row.mode, row.gaps.firstWaitMs);
    std::printf("\n");
    return 0;
}
