// The radio's real players, speaking real clips from the local site's
// speech action: Qt Multimedia's, which without a sound card GStreamer plays
// into a fake sink in real time, or with KIVORA_TEST_PLAYER=stream the
// radio's own stream player, into a private sound server's null sink. Every
// clip takes as long as it sounds.

#include "services/audio_player.h"
#include "services/pcm_output.h"
#include "services/site_config.h"
#include "services/stream_audio_player.h"
#include "services/tts.h"
#include "event_wait.h"
#include "fake_server.h"
#include "site_admin.h"
#include "site_env.h"
#include "sound_server.h"
#include "state/radio_provider.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool testsStreamPlayer()
{
    return qgetenv("KIVORA_TEST_PLAYER") == "stream";
}

// The players of one test share one output, as the radio's do.
std::shared_ptr<PcmOutput> &output()
{
    static std::shared_ptr<PcmOutput> shared;
    if (!shared)
        shared = std::make_shared<PcmOutput>();
    return shared;
}

std::unique_ptr<AudioPlayer> makePlayer(int stallTimeoutMs = QtAudioPlayer::kDefaultStallTimeoutMs)
{
    if (testsStreamPlayer()) {
        auto player = std::make_unique<StreamAudioPlayer>(output());
        player->setStallTimeout(stallTimeoutMs);
        return player;
    }
    auto player = std::make_unique<QtAudioPlayer>();
    player->setStallTimeout(stallTimeoutMs);
    return player;
}

const QString kVoice = u"ar-EG-SalmaNeural"_s;

// Generous bounds on waits for clips that play in real time.
constexpr int kClipWaitMs = 30000;
constexpr int kProgrammeWaitMs = 120000;

// A real player that records what it is given and what it reports, clip by
// clip, for the radio to drive.
class RecordingPlayer : public AudioPlayer
{
public:
    struct Clip
    {
        QUrl url;
        bool fromData = false;
        int started = 0;
        int completed = 0;
        int failed = 0;
        qint64 duration = 0;
        qint64 lastPosition = 0;
        bool positionsInOrder = true;
    };

    explicit RecordingPlayer(QObject *parent = nullptr)
        : AudioPlayer(parent)
        , m_real(makePlayer().release())
    {
        m_real->setParent(this);
        connect(m_real, &AudioPlayer::started, this, [this] {
            current().started++;
            emit started();
        });
        connect(m_real, &AudioPlayer::completed, this, [this] {
            current().completed++;
            emit completed();
        });
        connect(m_real, &AudioPlayer::failed, this, [this](const QString &reason) {
            current().failed++;
            emit failed(reason);
        });
        connect(m_real, &AudioPlayer::durationChanged, this, [this](qint64 ms) {
            if (ms > 0)
                current().duration = ms;
            emit durationChanged(ms);
        });
        connect(m_real, &AudioPlayer::positionChanged, this, [this](qint64 ms) {
            Clip &clip = current();
            if (ms < clip.lastPosition)
                clip.positionsInOrder = false;
            clip.lastPosition = ms;
            emit positionChanged(ms);
        });
    }

    QList<Clip> clips;

    void setSource(const QUrl &url) override
    {
        clips.append(Clip{url, false});
        m_real->setSource(url);
    }
    void setSourceData(const QByteArray &data, const QUrl &origin) override
    {
        clips.append(Clip{origin, true});
        m_real->setSourceData(data, origin);
    }
    void play() override { m_real->play(); }
    void pause() override { m_real->pause(); }
    void stop() override { m_real->stop(); }
    void setOutputDevice(const QAudioDevice &device) override { m_real->setOutputDevice(device); }
    void prepare(const QByteArray &data, const QUrl &origin) override { m_real->prepare(data, origin); }

    QList<QUrl> urls() const
    {
        QList<QUrl> list;
        for (const Clip &clip : clips)
            list.append(clip.url);
        return list;
    }

private:
    Clip &current()
    {
        if (clips.isEmpty())
            clips.append(Clip{});
        return clips.last();
    }

    AudioPlayer *m_real;
};

Article article(qint64 id, const QString &title, const QString &excerpt = {})
{
    Article a;
    a.id = id;
    a.title = title;
    a.excerpt = excerpt;
    return a;
}

QByteArray fetch(const QUrl &url)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(kClipWaitMs);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// The site's speech: MP3, an ID3 tag or an MPEG audio frame first.
bool isMp3(const QByteArray &bytes)
{
    return bytes.startsWith("ID3") || (bytes.size() > 1 && uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE0) == 0xE0);
}

// The texts these tests hear, published as posts (title, excerpt): the site
// speaks only what it published.
const QList<std::pair<QString, QString>> &publishedTexts()
{
    static const QList<std::pair<QString, QString>> texts{
        {u"مرحبا بكم في راديو كيفورا"_s, {}},
        {u"نشرة الأخبار"_s, {}},
        {u"نشرة الأخبار في منتصف النهار"_s, {}},
        {u"افتتاح معرض الكتاب"_s,
         u"افتتح وزير الثقافة صباح اليوم معرض الكتاب الدولي في دورته الجديدة بمشاركة واسعة من دور النشر."_s
         u" ويستمر المعرض عشرة أيام يقدم خلالها ندوات وأمسيات شعرية وورشا للأطفال في قاعات المعرض."_s
         u" ويعرض أكثر من مئة ألف عنوان."_s},
        {QString(1001, QChar(0x0628)), u"نص قصير."_s},
        {u"طقس معتدل غدا"_s, {}},
    };
    return texts;
}

} // namespace

class TestSiteRadioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playerReportsEachClip_data();
    void playerReportsEachClip();
    void playedAgain();
    void clipAfterAFailure();
    void silentSourceFails_data();
    void silentSourceFails();
    void programmeToTheClosingLine();

private:
    SoundServer m_sound;
    QList<qint64> m_posts;
};

void TestSiteRadioPlayer::initTestCase()
{
    REQUIRE_SITE();
    SiteConfig::setBaseUrl(SiteEnv::siteUrl());
    for (const auto &[title, excerpt] : publishedTexts()) {
        const Json body{
            {"title", title.toStdString()}, {"excerpt", excerpt.toStdString()}, {"content", ""}, {"status", "publish"}};
        const ApiResponse created = SiteAdmin::request("POST", u"/wp/v2/posts"_s, {}, body);
        QCOMPARE(created.status, 201);
        m_posts.append(JsonRead::integer(created.body, "id"));
    }
    if (testsStreamPlayer()) {
        if (QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty())
            QSKIP("pulseaudio is not installed: the stream player has no sound server to play into");
        QVERIFY2(m_sound.start(), "the private sound server did not come up");
        // Played into the sound server, not handed on to Qt's player.
        QVERIFY(output()->available());
    }
}

void TestSiteRadioPlayer::cleanupTestCase()
{
    for (const qint64 id : std::as_const(m_posts))
        SiteAdmin::deletePost(id);
    output().reset(); // before the sound server goes
}

void TestSiteRadioPlayer::playerReportsEachClip_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("plays");

    QTest::newRow("speech from its address") << u"address"_s << true;
    QTest::newRow("speech from bytes in memory") << u"data"_s << true;
    QTest::newRow("the packaged chime") << u"chime"_s << true;
    QTest::newRow("a text the site refuses") << u"refused"_s << false;
}

// Whatever the source, one clip ends in exactly one completion or failure,
// after positions that only move forward.
void TestSiteRadioPlayer::playerReportsEachClip()
{
    QFETCH(QString, source);
    QFETCH(bool, plays);

    const QUrl speechUrl = TtsService::url(u"مرحبا بكم في راديو كيفورا"_s, kVoice);
    const auto owned = makePlayer();
    AudioPlayer &player = *owned;
    QSignalSpy started(&player, &AudioPlayer::started);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    QSignalSpy failed(&player, &AudioPlayer::failed);
    QSignalSpy durations(&player, &AudioPlayer::durationChanged);
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);

    if (source == u"address") {
        player.setSource(speechUrl);
    } else if (source == u"data") {
        const QByteArray bytes = fetch(speechUrl);
        QVERIFY(isMp3(bytes));
        player.setSourceData(bytes, speechUrl);
    } else if (source == u"chime") {
        player.setSource(RadioProvider::chimeSource);
    } else {
        // Longer than the site speaks in one request: answered with an error.
        player.setSource(TtsService::url(QString(1001, QChar(0x0628)), kVoice));
    }
    player.play();

    QVERIFY(waitOnEventLoop([&] { return completed.count() + failed.count() > 0; }, kClipWaitMs));
    // Give a second report, were there one, the time to arrive.
    QTest::qWait(200);
    QCOMPARE(completed.count(), plays ? 1 : 0);
    QCOMPARE(failed.count(), plays ? 0 : 1);
    QCOMPARE(started.count(), plays ? 1 : 0);
    if (!plays)
        return;

    qint64 duration = 0;
    for (const QList<QVariant> &event : durations)
        duration = std::max(duration, event.at(0).toLongLong());
    QVERIFY(duration > 0);
    if (source == u"chime")
        QVERIFY2(duration < 1000, "the chime is well under a second");
    qint64 last = -1;
    for (const QList<QVariant> &event : positions) {
        const qint64 position = event.at(0).toLongLong();
        QVERIFY(position >= last);
        last = position;
    }
    QVERIFY(last > 0);
}

// Each run of a clip is reported anew: played again after stop() (the clip
// is kept), and given the same address again after its end.
void TestSiteRadioPlayer::playedAgain()
{
    const auto owned = makePlayer();
    AudioPlayer &player = *owned;
    QSignalSpy started(&player, &AudioPlayer::started);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    QSignalSpy failed(&player, &AudioPlayer::failed);
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    const QUrl url = TtsService::url(u"نشرة الأخبار"_s, kVoice);
    auto sounding = [&] { return !positions.isEmpty() && positions.last().at(0).toLongLong() > 0; };

    player.setSource(url);
    player.play();
    QVERIFY(waitOnEventLoop(sounding, kClipWaitMs));
    QCOMPARE(started.count(), 1);
    player.pause();
    player.stop();
    positions.clear();

    player.play();
    QVERIFY(waitOnEventLoop([&] { return completed.count() == 1; }, kClipWaitMs));
    QCOMPARE(started.count(), 2);
    QVERIFY(sounding());

    player.setSource(url);
    positions.clear();
    player.play();
    QVERIFY(waitOnEventLoop([&] { return completed.count() == 2; }, kClipWaitMs));
    QCOMPARE(started.count(), 3);
    QVERIFY(sounding());
    QCOMPARE(failed.count(), 0);
}

// A failed clip goes on reporting its failure for a while; none of that may
// reach the clip after it, here the same address asked for again (as when
// play is pressed once more).
void TestSiteRadioPlayer::clipAfterAFailure()
{
    const QByteArray clip = fetch(TtsService::url(u"نشرة الأخبار"_s, kVoice));
    QVERIFY(isMp3(clip));
    FakeServer server;
    int asked = 0;
    server.setHandler([&](const FakeServer::Request &) {
        FakeServer::Reply reply;
        reply.contentType = "audio/mpeg";
        reply.status = ++asked == 1 ? 503 : 200;
        reply.body = asked == 1 ? QByteArray("busy") : clip;
        return reply;
    });
    const QUrl url = server.baseUrl().resolved(QUrl(u"/clip.mp3"_s));

    const auto owned = makePlayer();
    AudioPlayer &player = *owned;
    QSignalSpy started(&player, &AudioPlayer::started);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    QSignalSpy failed(&player, &AudioPlayer::failed);
    player.setSource(url);
    player.play();
    QVERIFY(waitOnEventLoop([&] { return failed.count() == 1; }, kClipWaitMs));

    player.setSource(url);
    player.play();
    QVERIFY(waitOnEventLoop([&] { return completed.count() == 1; }, kClipWaitMs));
    QCOMPARE(started.count(), 1);
    QCOMPARE(failed.count(), 1);
}

void TestSiteRadioPlayer::silentSourceFails_data()
{
    QTest::addColumn<int>("sentBytes"); // of the answer's body, before it stops; -1: no answer
    QTest::newRow("the server never answers") << -1;
    QTest::newRow("the answer stops mid-way") << 3000; // about 0.7 s of speech
}

// A server that goes silent ends the clip with a failure once nothing has
// arrived for the stall time-out (here shortened), whether or not the clip
// had begun to sound; nothing is heard of it afterwards. The wait is shorter
// than the backend's own give-up (15 s with GStreamer), which other
// backends may not have.
void TestSiteRadioPlayer::silentSourceFails()
{
    QFETCH(int, sentBytes);
    const QByteArray clip = fetch(TtsService::url(u"نشرة الأخبار في منتصف النهار"_s, kVoice));
    QVERIFY(isMp3(clip) && clip.size() > 2 * sentBytes);
    FakeServer server;
    server.setHandler([&](const FakeServer::Request &) {
        FakeServer::Reply reply;
        reply.contentType = "audio/mpeg";
        reply.body = clip;
        reply.stall = sentBytes < 0;
        reply.stallAfterBytes = sentBytes;
        return reply;
    });

    const auto owned = makePlayer(1500);
    AudioPlayer &player = *owned;
    QSignalSpy completed(&player, &AudioPlayer::completed);
    QSignalSpy failed(&player, &AudioPlayer::failed);
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    player.setSource(server.baseUrl().resolved(QUrl(u"/clip.mp3"_s)));
    player.play();
    QVERIFY(waitOnEventLoop([&] { return failed.count() > 0; }, 10000));
    QCOMPARE(completed.count(), 0);
    const qsizetype heard = positions.size();
    QTest::qWait(500);
    QCOMPARE(positions.size(), heard);
    QCOMPARE(failed.count(), 1);
}

// A whole programme: an article read in two segments, one whose text the
// site refuses, a short one and the closing line, with chimes between.
void TestSiteRadioPlayer::programmeToTheClosingLine()
{
    auto *speech = new RecordingPlayer;
    auto *chime = new RecordingPlayer;
    RadioProvider::Options options;
    options.speechPlayer = speech;
    options.chimePlayer = chime;
    options.voice = kVoice;
    RadioProvider radio(options);

    const Article first
        = article(1, u"افتتاح معرض الكتاب"_s,
                  u"افتتح وزير الثقافة صباح اليوم معرض الكتاب الدولي في دورته الجديدة بمشاركة واسعة من دور النشر."_s
                  u" ويستمر المعرض عشرة أيام يقدم خلالها ندوات وأمسيات شعرية وورشا للأطفال في قاعات المعرض."_s
                  u" ويعرض أكثر من مئة ألف عنوان."_s);
    // Its first segment, one word of 1001 letters, is more than the site
    // speaks at once; its second follows straight after the refusal.
    const Article refused = article(2, QString(1001, QChar(0x0628)), u"نص قصير."_s);
    const Article last = article(3, u"طقس معتدل غدا"_s);
    radio.loadPlaylist({first, refused, last}, u"أخبار اليوم"_s);
    QList<qint64> ids;
    for (const RadioSegment &segment : radio.segments())
        ids.append(segment.articleId);
    QCOMPARE(ids, (QList<qint64>{1, 1, 2, 2, 3}));
    const QUrl refusedUrl = TtsService::url(radio.segments().at(2).text, kVoice);

    QList<int> indexes; // the segment shown at each change of segment
    bool sawIdleAgain = false;
    connect(&radio, &RadioProvider::changed, &radio, [&] {
        if (indexes.isEmpty() || indexes.last() != radio.index())
            indexes.append(radio.index());
        if (indexes.size() > 1 && !radio.isActive())
            sawIdleAgain = true;
    });

    radio.play();
    QVERIFY(radio.isActive());
    QVERIFY(waitOnEventLoop([&] { return sawIdleAgain; }, kProgrammeWaitMs));

    // The refused segment was asked for once, by the fetch ahead, and
    // skipped: the player never had it.
    QList<QUrl> expected;
    for (const RadioSegment &segment : radio.segments())
        expected.append(TtsService::url(segment.text, kVoice));
    expected.append(TtsService::url(u"انتهت النشرة"_s, kVoice));
    expected.removeAll(refusedUrl);
    QCOMPARE(speech->urls(), expected);
    for (const RecordingPlayer::Clip &clip : speech->clips) {
        QCOMPARE(clip.started, 1);
        QCOMPARE(clip.completed, 1);
        QCOMPARE(clip.failed, 0);
        QVERIFY2(clip.duration > 0, qPrintable(clip.url.toString()));
        QVERIFY(clip.lastPosition > 0);
        QVERIFY(clip.positionsInOrder);
    }
    // Everything after the first clip came from bytes fetched while the
    // clip before it played.
    QCOMPARE(speech->clips.first().fromData, false);
    QVERIFY(speech->clips.last().fromData);

    // A chime where the article changed (1 → 2 and 2 → 3), each heard to
    // its end; none inside an article.
    QCOMPARE(chime->urls(), (QList<QUrl>{RadioProvider::chimeSource, RadioProvider::chimeSource}));
    for (const RecordingPlayer::Clip &clip : chime->clips)
        QCOMPARE(clip.completed, 1);

    QCOMPARE(indexes, (QList<int>{0, 1, 2, 3, 4, 0}));
    QCOMPARE(radio.isActive(), false);
    QCOMPARE(radio.playing(), false);
    QCOMPARE(radio.index(), 0);
    QCOMPARE(radio.currentTitle(), first.title);
}

QTEST_GUILESS_MAIN(TestSiteRadioPlayer)
#include "tst_site_radio_player.moc"
