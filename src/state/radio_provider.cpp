#include "state/radio_provider.h"

#include "services/audio_player.h"
#include "services/pcm_output.h"
#include "services/stream_audio_player.h"
#include "services/storage.h"
#include "services/tts.h"
#include "utils/api_exception.h"
#include "utils/format.h"
#include "utils/log.h"

#include <QMediaDevices>
#include <QTimer>
#include <QSet>
#include <QVariantMap>
#include <algorithm>

using namespace Qt::StringLiterals;

const QString RadioProvider::defaultVoice = u"ar-EG-SalmaNeural"_s;
const QString RadioProvider::defaultLabel = u"راديو كيفورا"_s;
const QString RadioProvider::oneNewLabel = u"خبر جديد"_s;
const QString RadioProvider::manyNewLabel = u"أخبار جديدة"_s;
const QString RadioProvider::closingLine = u"انتهت النشرة"_s;
const QUrl RadioProvider::chimeSource = QUrl(u"qrc:/assets/sounds/chime.wav"_s);

const QList<RadioProvider::Voice> &RadioProvider::voices()
{
    static const QList<Voice> list = {
        {u"ar-EG-SalmaNeural"_s, u"سلمى (مصر)"_s},
        {u"ar-EG-ShakirNeural"_s, u"شاكر (مصر)"_s},
        {u"ar-SA-ZariyahNeural"_s, u"زارية (السعودية)"_s},
        {u"ar-SA-HamedNeural"_s, u"حامد (السعودية)"_s},
    };
    return list;
}

QString RadioProvider::voiceLabel(const QString &id)
{
    for (const Voice &voice : voices())
        if (voice.id == id)
            return voice.label;
    return QString();
}

QVariantList RadioProvider::voicesForQml() const
{
    QVariantList list;
    for (const Voice &voice : voices())
        list.append(QVariantMap{{u"id"_s, voice.id}, {u"label"_s, voice.label}});
    return list;
}

RadioProvider::RadioProvider(QObject *parent)
    : RadioProvider(Options{}, parent)
{
}

RadioProvider::RadioProvider(Options options, QObject *parent)
    : QObject(parent)
    , m_voice(options.voice ? *options.voice : Storage::radioVoice())
    , m_label(defaultLabel)
{
    // The voice goes into the speech address as it is: a stored value that
    // is not one of ours (an older version's, or a damaged store) must not.
    if (voiceLabel(m_voice).isEmpty())
        m_voice = defaultVoice;

    // The speech player's stop() keeps its clip, so that a stopped segment
    // can be started again (AudioPlayer's contract). Speech and chime play
    // into one sound stream, one after the other.
    std::shared_ptr<PcmOutput> output;
    const auto streamPlayer = [&output] {
        if (!output)
            output = std::make_shared<PcmOutput>();
        return new StreamAudioPlayer(output);
    };
    m_player = options.speechPlayer ? options.speechPlayer : streamPlayer();
    m_player->setParent(this);
    m_chimePlayer = options.chimePlayer ? options.chimePlayer : streamPlayer();
    m_chimePlayer->setParent(this);

    if (options.prefetch) {
        m_prefetcher = new ClipPrefetcher(this);
        connect(m_prefetcher, &ClipPrefetcher::finished, this, &RadioProvider::onPrefetched);
    }

    m_chimeTimer = new QTimer(this);
    m_chimeTimer->setSingleShot(true);
    m_chimeTimer->setInterval(options.chimeTimeout);
    connect(m_chimeTimer, &QTimer::timeout, this, &RadioProvider::finishChime);

    QTimer::singleShot(0, this, &RadioProvider::configureAudioSession);

    connect(m_player, &AudioPlayer::started, this, &RadioProvider::onSpeechStarted);
    connect(m_player, &AudioPlayer::completed, this, &RadioProvider::onSpeechCompleted);
    connect(m_player, &AudioPlayer::failed, this, &RadioProvider::onSpeechFailed);
    connect(this, &RadioProvider::changed, this, &RadioProvider::progressChanged);
    connect(m_player, &AudioPlayer::positionChanged, this, [this](qint64 position) {
        m_position = position;
        emit progressChanged();
    });
    connect(m_player, &AudioPlayer::durationChanged, this, [this](qint64 duration) {
        m_duration = duration;
        emit progressChanged();
    });
    // Only a chime being waited for is listened to (see finishChime).
    connect(m_chimePlayer, &AudioPlayer::completed, this, &RadioProvider::finishChime);
    connect(m_chimePlayer, &AudioPlayer::failed, this, &RadioProvider::finishChime);
}

RadioProvider::~RadioProvider()
{
    dispose();
}

// ---------------------------------------------------------------- derived values

QList<qint64> RadioProvider::articleIds() const
{
    QList<qint64> ids;
    for (const RadioSegment &segment : m_segments)
        if (!ids.contains(segment.articleId))
            ids.append(segment.articleId);
    return ids;
}

QString RadioProvider::currentTitle() const
{
    return m_index >= 0 && m_index < m_segments.size() ? m_segments.at(m_index).title : QString();
}

qint64 RadioProvider::currentArticleId() const
{
    return m_index >= 0 && m_index < m_segments.size() ? m_segments.at(m_index).articleId : 0;
}

QString RadioProvider::currentSection() const
{
    return m_index >= 0 && m_index < m_segments.size() ? m_segments.at(m_index).section : QString();
}

int RadioProvider::currentArticleIndex() const
{
    if (m_segments.isEmpty())
        return 0;
    return int(std::max<qsizetype>(0, articleIds().indexOf(currentArticleId())));
}

bool RadioProvider::hasNextArticle() const
{
    return hasPlaylist() && currentArticleIndex() + 1 < articleCount();
}

bool RadioProvider::hasPreviousArticle() const
{
    return hasPlaylist() && currentArticleIndex() > 0;
}

double RadioProvider::progress() const
{
    if (m_duration <= 0)
        return 0.0;
    return std::clamp(double(m_position) / double(m_duration), 0.0, 1.0);
}

QUrl RadioProvider::segmentUrl(int index) const
{
    return TtsService::url(m_segments.at(index).text, m_voice);
}

// ---------------------------------------------------------------- playlists

QList<RadioSegment> RadioProvider::segmentsFor(const QList<Article> &articles)
{
    QList<RadioSegment> segments;
    for (const Article &article : articles) {
        if (trimWhiteSpace(article.title).isEmpty())
            continue;
        const QString text
            = trimWhiteSpace(article.excerpt).isEmpty() ? article.title : article.title + u". "_s + article.excerpt;
        const auto section = article.primaryCategory();
        for (const QString &piece : TtsService::chunk(text))
            segments.append(RadioSegment{article.id, article.title, piece, section ? section->name : QString()});
    }
    return segments;
}

QList<Article> RadioProvider::articlesFrom(const QVariantList &list)
{
    QList<Article> articles;
    for (const QVariant &value : list)
        if (value.canConvert<Article>())
            articles.append(value.value<Article>());
    return articles;
}

void RadioProvider::loadPlaylist(const QVariantList &articles, const QString &label)
{
    loadPlaylist(articlesFrom(articles), label);
}

void RadioProvider::loadPlaylist(const QList<Article> &articles, const QString &label)
{
    if (m_disposed)
        return;
    m_label = label;
    m_segments = segmentsFor(articles);
    m_index = 0;
    // A clip paused in the old playlist is not resumed into the new one:
    // play() starts the new first segment.
    if (!m_playing)
        m_position = 0;
    emit changed();
    if (m_playing)
        prefetchAhead();
}

void RadioProvider::readNewArticles(const QVariantList &articles)
{
    readNewArticles(articlesFrom(articles));
}

void RadioProvider::readNewArticles(const QList<Article> &articles)
{
    if (m_disposed)
        return;
    const bool insertAfterCurrent = !m_segments.isEmpty() && m_playing;
    // After the current article's last segment: an article is never split
    // by the news.
    qsizetype at = 0;
    if (insertAfterCurrent) {
        at = std::clamp<qsizetype>(m_index, 0, m_segments.size() - 1);
        const qint64 current = m_segments.at(at).articleId;
        while (at < m_segments.size() && m_segments.at(at).articleId == current)
            ++at;
    }

    // Each article once in the playlist: read twice, it would pull the
    // counter back to its first place, and next() would go round in a loop.
    // One already reached while playing (the current one, or one before it)
    // has been heard, or is being heard.
    QSet<qint64> skipped;
    if (insertAfterCurrent)
        for (qsizetype i = 0; i < at; ++i)
            skipped.insert(m_segments.at(i).articleId);
    QList<Article> given;
    for (const Article &article : articles) {
        if (skipped.contains(article.id))
            continue;
        skipped.insert(article.id);
        given.append(article);
    }
    const QList<RadioSegment> fresh = segmentsFor(given);
    if (fresh.isEmpty())
        return;
    m_label = given.size() == 1 ? oneNewLabel : manyNewLabel;

    // The rest of the playlist without them: one still ahead is heard now,
    // with the news, instead of in its old place.
    QSet<qint64> moved;
    for (const RadioSegment &segment : fresh)
        moved.insert(segment.articleId);
    QList<RadioSegment> rest;
    for (qsizetype i = at; i < m_segments.size(); ++i)
        if (!moved.contains(m_segments.at(i).articleId))
            rest.append(m_segments.at(i));

    if (insertAfterCurrent) {
        m_segments = m_segments.mid(0, at) + fresh + rest;
        // During the closing line the news must still be heard: its end
        // leads on to them instead of ending the programme.
        m_ended = false;
        emit changed();
        prefetchAhead();
        return;
    }

    m_segments = fresh + rest;
    m_index = 0;
    m_position = 0; // never resume a paused clip of another segment
    emit changed();
    play();
}

// ---------------------------------------------------------------- transport

void RadioProvider::play()
{
    if (m_disposed || m_segments.isEmpty())
        return;
    const bool resumable = m_clip == Clip::Segment && m_clipStarted && !m_awaitingFetch;
    if (m_position == 0 || m_playing || m_ended || !resumable) {
        playCurrent();
        return;
    }
    m_playing = true;
    emit changed();
    m_player->play();
}

void RadioProvider::pause()
{
    if (m_disposed)
        return;
    m_playing = false;
    ++m_course;
    cancelChime();
    emit changed();
    m_player->pause();
}

void RadioProvider::toggle()
{
    if (m_disposed || m_segments.isEmpty())
        return;
    if (m_playing)
        pause();
    else
        play();
}

void RadioProvider::stop()
{
    if (m_disposed)
        return;
    m_failure.clear();
    halt();
}

void RadioProvider::halt()
{
    m_playing = false;
    m_active = false;
    m_ended = false;
    m_position = 0;
    // A start still under way is abandoned with the rest.
    m_loading = false;
    abandonSpeech();
    ++m_course;
    cancelChime();
    emit changed();
    m_player->stop();
}

void RadioProvider::next()
{
    jumpArticle(+1);
}

void RadioProvider::previous()
{
    jumpArticle(-1);
}

void RadioProvider::jumpArticle(int step)
{
    if (m_disposed || m_segments.isEmpty())
        return;
    if (m_ended && step > 0) {
        // Nothing follows the closing line: skipping it ends the programme
        // as its own end does.
        m_index = 0;
        stop();
        return;
    }
    m_ended = false;
    const QList<qint64> ids = articleIds();
    const int current = int(std::max<qsizetype>(0, ids.indexOf(currentArticleId())));
    const int target = std::clamp(current + step, 0, int(ids.size()) - 1);
    if (target == current && step > 0)
        return;
    const qint64 id = ids.at(target);
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i).articleId == id) {
            m_index = i;
            break;
        }
    }
    playCurrent();
}

void RadioProvider::cueNext()
{
    cueArticle(+1);
}

void RadioProvider::cuePrevious()
{
    cueArticle(-1);
}

void RadioProvider::cueArticle(int step)
{
    if (m_disposed || !(step > 0 ? hasNextArticle() : hasPreviousArticle()))
        return;
    if (m_playing) {
        jumpArticle(step);
        return;
    }
    // Paused or stopped: the other article becomes current, and its start
    // is what play() sounds; the clip paused in this one is let go.
    const QList<qint64> ids = articleIds();
    const qint64 id = ids.at(currentArticleIndex() + step);
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i).articleId == id) {
            m_index = i;
            break;
        }
    }
    m_ended = false;
    m_loading = false;
    m_position = 0;
    m_duration = 0;
    abandonSpeech();
    ++m_course;
    cancelChime();
    emit changed();
    m_player->stop();
}

void RadioProvider::playArticleId(qint64 id)
{
    if (m_disposed)
        return;
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i).articleId == id) {
            m_ended = false;
            m_index = i;
            playCurrent();
            return;
        }
    }
}

void RadioProvider::setVoice(const QString &voice)
{
    if (m_disposed || voiceLabel(voice).isEmpty())
        return;
    m_voice = voice;
    Storage::setRadioVoice(voice);
    emit changed();
    if (m_playing && !m_ended)
        playCurrent();
}

void RadioProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    cancelChime();
    abandonSpeech();
    if (m_prefetcher)
        m_prefetcher->keepOnly({});
    delete m_player;
    m_player = nullptr;
    delete m_chimePlayer;
    m_chimePlayer = nullptr;
}

// ---------------------------------------------------------------- the programme

void RadioProvider::configureAudioSession()
{
    // Desktop platforms have no audio session or focus to ask for: the
    // context both players share is the system's default output, followed
    // when it changes (headphones plugged in or out). A machine without a
    // sound card has no default; the players then keep their own.
    if (m_disposed)
        return;
    if (!m_devices) {
        m_devices = new QMediaDevices(this);
        connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &RadioProvider::configureAudioSession);
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    m_player->setOutputDevice(device);
    m_chimePlayer->setOutputDevice(device);
}

void RadioProvider::playCurrent()
{
    if (m_disposed || m_index < 0 || m_index >= m_segments.size())
        return;
    m_loading = true;
    m_playing = true;
    m_active = true;
    m_ended = false;
    m_position = 0;
    m_duration = 0;
    m_failure.clear();
    emit changed();
    startSpeech(Clip::Segment, segmentUrl(m_index));
}

void RadioProvider::advance()
{
    if (!m_playing)
        return;
    if (m_ended) {
        // Rewound before stop() notifies, so that views see the programme's
        // start, not its last title.
        m_index = 0;
        stop();
        return;
    }
    if (m_index >= 0 && m_index + 1 < m_segments.size()) {
        const qint64 finished = m_segments.at(m_index).articleId;
        ++m_index;
        // The finished clip is no longer resumable.
        m_position = 0;
        if (m_segments.at(m_index).articleId != finished)
            playSeparator();
        else
            playCurrent();
        return;
    }
    playClosing();
}

void RadioProvider::playSeparator()
{
    m_chimeCourse = ++m_course;
    m_chimeWaiting = true;
    m_chimeTimer->start();
    m_chimePlayer->stop();
    m_chimePlayer->setSource(chimeSource);
    m_chimePlayer->play();
}

void RadioProvider::cancelChime()
{
    if (!m_chimeWaiting)
        return;
    m_chimeWaiting = false;
    m_chimeTimer->stop();
    m_chimePlayer->stop();
}

void RadioProvider::finishChime()
{
    if (!m_chimeWaiting)
        return;
    m_chimeWaiting = false;
    m_chimeTimer->stop();
    // A stop, pause, jump or new start during the chime has taken over.
    if (m_course != m_chimeCourse || !m_playing)
        return;
    playCurrent();
}

void RadioProvider::playClosing()
{
    m_ended = true;
    m_playing = true;
    m_position = 0;
    emit changed();
    startSpeech(Clip::Closing, TtsService::url(closingLine, m_voice));
}

// ---------------------------------------------------------------- the speech player

void RadioProvider::abandonSpeech()
{
    ++m_start;
    m_clip = Clip::None;
    m_clipStarted = false;
    m_awaitingFetch = false;
}

void RadioProvider::startSpeech(Clip kind, const QUrl &url)
{
    ++m_course;
    ++m_start;
    // Whatever starts now, the chime before it is over.
    cancelChime();
    m_clip = kind;
    m_clipUrl = url;
    m_clipStarted = false;
    m_clipFromData = false;
    m_awaitingFetch = false;
    m_player->stop();
    if (m_prefetcher) {
        switch (m_prefetcher->state(url)) {
        case ClipPrefetcher::State::Ready: loadSpeech(url, true); return;
        case ClipPrefetcher::State::Fetching:
            // Its bytes are almost here: a second request would only race them.
            m_awaitingFetch = true;
            return;
        case ClipPrefetcher::State::Failed:
            // Fetched ahead and failed: asked again now it would only fail
            // again (a site that is down, a text it refuses). This start
            // fails as the player's would, from the event loop; a later
            // start of the clip asks afresh.
            {
                const AudioPlayer::Failure kind = m_prefetcher->failure(url);
                m_prefetcher->forget(url);
                QTimer::singleShot(0, this, [this, kind, start = m_start] {
                    if (start == m_start)
                        clipFailed(kind);
                });
            }
            return;
        default: break;
        }
    }
    loadSpeech(url, false);
}

void RadioProvider::loadSpeech(const QUrl &url, bool fromData)
{
    m_awaitingFetch = false;
    m_clipFromData = fromData;
    if (fromData)
        m_player->setSourceData(m_prefetcher->data(url), url);
    else
        m_player->setSource(url);
    m_player->play();
}

void RadioProvider::onPrefetched(const QUrl &url, bool ok)
{
    if (m_disposed)
        return;
    if (ok)
        m_player->prepare(m_prefetcher->data(url), url);
    if (!m_awaitingFetch || url != m_clipUrl)
        return;
    if (!m_playing) {
        // Paused while the bytes were on their way.
        abandonPausedStart();
        return;
    }
    if (ok) {
        loadSpeech(url, true);
        return;
    }
    // The one request for this clip has failed (or gone silent): handled
    // like any clip that cannot be fetched, without asking again.
    m_awaitingFetch = false;
    const AudioPlayer::Failure kind = m_prefetcher->failure(url);
    m_prefetcher->forget(url);
    clipFailed(kind);
}

void RadioProvider::abandonPausedStart()
{
    // This start is over without a sound; play() begins the segment afresh.
    const bool wasLoading = m_clip == Clip::Segment && m_loading;
    abandonSpeech();
    if (wasLoading) {
        m_loading = false;
        emit changed();
    }
}

void RadioProvider::onSpeechStarted()
{
    if (m_awaitingFetch || m_clip == Clip::None || m_clipStarted)
        return;
    m_clipStarted = true;
    if (m_clip == Clip::Segment) {
        m_loading = false;
        emit changed();
    }
    prefetchAhead();
}

void RadioProvider::onSpeechCompleted()
{
    if (m_awaitingFetch || m_clip == Clip::None)
        return;
    m_clip = Clip::None;
    advance();
}

void RadioProvider::onSpeechFailed(const QString &reason, AudioPlayer::Failure kind)
{
    Q_UNUSED(reason);
    if (m_awaitingFetch || m_clip == Clip::None)
        return;
    if (m_clipFromData) {
        if (!m_playing) {
            // Paused meanwhile: nothing may sound until play().
            abandonPausedStart();
            return;
        }
        // The local copy would not play: let the player fetch the address.
        loadSpeech(m_clipUrl, false);
        return;
    }
    clipFailed(kind);
}

void RadioProvider::clipFailed(AudioPlayer::Failure failure)
{
    const Clip kind = m_clip;
    const bool started = m_clipStarted;
    m_clip = Clip::None;
    if (failure == AudioPlayer::Failure::Connection && m_playing) {
        // The site is gone: every clip after this one would fail the same
        // way, each after its chime. The radio stops where it is and says
        // why; play() tries this clip again.
        qCInfo(lcRadio) << "the site cannot be reached; the radio stops";
        if (kind == Clip::Closing)
            m_index = 0;
        m_failure = ApiMessages::connection;
        halt();
        return;
    }
    qCInfo(lcRadio).nospace() << (kind == Clip::Closing ? "the closing line" : "segment ")
                              << (kind == Clip::Closing ? QString() : QString::number(m_index))
                              << " could not be fetched or played; skipped";
    if (kind == Clip::Closing) {
        m_index = 0;
        stop();
        return;
    }
    if (!started) {
        m_loading = false;
        if (!m_playing) {
            // Paused while it loaded: nothing follows, but the views must
            // stop showing it as loading.
            emit changed();
            return;
        }
    }
    // A clip that cannot be played, or breaks off, is skipped.
    advance();
}

void RadioProvider::prefetchAhead()
{
    if (!m_prefetcher || m_disposed)
        return;
    QUrl ahead;
    if (!m_ended) {
        if (m_index >= 0 && m_index + 1 < m_segments.size())
            ahead = segmentUrl(m_index + 1);
        else
            ahead = TtsService::url(closingLine, m_voice);
    }
    // The player may still be reading the current clip from its address:
    // the same clip next (an article read twice in a row) is not asked for
    // alongside it.
    if (ahead == m_clipUrl && !m_clipFromData)
        ahead.clear();
    QList<QUrl> keep{m_clipUrl};
    if (!ahead.isEmpty())
        keep.append(ahead);
    m_prefetcher->keepOnly(keep);
    if (!ahead.isEmpty())
        m_prefetcher->fetch(ahead);
}
