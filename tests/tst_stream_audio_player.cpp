// The radio's stream player on its own: clips of known length played into a
// private sound server's null sink (in real time, heard by nobody), one
// after another through one shared output, paused, stopped and refused.
//
// With KIVORA_TEST_SOUND=none no sound server is there, and every clip goes
// through the player it falls back to: the same reports are expected.

#include "services/audio_player.h"
#include "services/pcm_output.h"
#include "services/stream_audio_player.h"
#include "event_wait.h"
#include "fake_server.h"
#include "sound_server.h"
#include "state/radio_provider.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kClipWaitMs = 20000;

bool withoutSound()
{
    return qgetenv("KIVORA_TEST_SOUND") == "none";
}

// A tone of `ms` as a WAV file.
QByteArray tone(int ms, int rate = 22050, int channels = 1)
{
    const qint32 frames = qint32(qint64(rate) * ms / 1000);
    QByteArray samples(frames * channels * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(samples.data());
    for (qint32 i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            *out++ = qToLittleEndian(qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate)));
    QByteArray wav;
    const auto u32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char *>(&le), 4);
    };
    const auto u16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char *>(&le), 2);
    };
    wav.append("RIFF");
    u32(quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels * 2));
    u16(quint16(channels * 2));
    u16(16);
    wav.append("data");
    u32(quint32(samples.size()));
    return wav + samples;
}

// What one player reported for its clip.
struct Reports
{
    explicit Reports(AudioPlayer &player)
        : started(&player, &AudioPlayer::started)
        , completed(&player, &AudioPlayer::completed)
        , failed(&player, &AudioPlayer::failed)
        , durations(&player, &AudioPlayer::durationChanged)
        , positions(&player, &AudioPlayer::positionChanged)
    {
    }

    bool ended() const { return completed.count() + failed.count() > 0; }
    // Why the clip failed, for the test's message.
    QByteArray failure() const
    {
        return failed.isEmpty() ? QByteArray() : "the clip failed: " + failed.first().at(0).toString().toUtf8();
    }
    // The last clip's.
    qint64 duration() const { return durations.isEmpty() ? 0 : durations.last().at(0).toLongLong(); }
    qint64 lastPosition() const { return positions.isEmpty() ? -1 : positions.last().at(0).toLongLong(); }
    bool positionsInOrder() const
    {
        qint64 last = -1;
        for (const QList<QVariant> &event : positions) {
            if (event.at(0).toLongLong() < last)
                return false;
            last = event.at(0).toLongLong();
        }
        return true;
    }

    QSignalSpy started, completed, failed, durations, positions;
};

} // namespace

class TestStreamAudioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void clipsFollowEachOther();
    void pauseHoldsItsPlace();
    void stopThenPlayStartsOver();
    void unplayable_data();
    void unplayable();
    void preparedClipNeedsNoRequest();
    void slowClipIsHeardToItsEnd_data();
    void slowClipIsHeardToItsEnd();

private:
    std::unique_ptr<StreamAudioPlayer> player();

    SoundServer m_sound;
    std::shared_ptr<PcmOutput> m_output;
};

void TestStreamAudioPlayer::initTestCase()
{
    if (withoutSound()) {
        // Nowhere to play: not the machine's server either.
        qputenv("PULSE_SERVER", "unix:/nonexistent/kivora-no-sound");
        return;
    }
    if (QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty())
        QSKIP("pulseaudio is not installed: no sound server to play into");
    QVERIFY2(m_sound.start(), "the private sound server did not come up");
}

void TestStreamAudioPlayer::init()
{
    m_output = std::make_shared<PcmOutput>();
    // The test plays the way it means to.
    QCOMPARE(m_output->available(), !withoutSound());
}

void TestStreamAudioPlayer::cleanup()
{
    m_output.reset();
}

std::unique_ptr<StreamAudioPlayer> TestStreamAudioPlayer::player()
{
    return std::make_unique<StreamAudioPlayer>(m_output);
}

// The radio's pattern: speech, the chime (from the app's resources) on a
// second player, speech again, each started as the one before completes.
// Every clip is reported once, at its length, in order.
void TestStreamAudioPlayer::clipsFollowEachOther()
{
    const auto speech = player();
    const auto chime = player();
    // A clip at another rate and with two channels is taken as well.
    const QList<QByteArray> clips{tone(700), tone(500, 44100, 2)};
    QList<QString> heard;
    int next = 0;
    const auto playSpeech = [&] {
        speech->setSourceData(clips.at(next), QUrl(u"https://example.org/clip%1.wav"_s.arg(next)));
        speech->play();
    };
    connect(speech.get(), &AudioPlayer::completed, this, [&] {
        heard.append(u"speech %1"_s.arg(next));
        if (++next < clips.size()) {
            chime->setSource(RadioProvider::chimeSource);
            chime->play();
        }
    });
    connect(chime.get(), &AudioPlayer::completed, this, [&] {
        heard.append(u"chime"_s);
        playSpeech();
    });
    Reports chimeReports(*chime);
    Reports speechReports(*speech);

    playSpeech();
    QVERIFY(waitOnEventLoop([&] { return next == clips.size(); }, kClipWaitMs));
    QCOMPARE(heard, (QList<QString>{u"speech 0"_s, u"chime"_s, u"speech 1"_s}));
    QCOMPARE(speechReports.started.count(), 2);
    QCOMPARE(chimeReports.started.count(), 1);
    QCOMPARE(speechReports.failed.count() + chimeReports.failed.count(), 0);
    QVERIFY(chimeReports.duration() > 100 && chimeReports.duration() < 1000);
    // The last clip's length, and positions up to about its end.
    QVERIFY2(std::abs(speechReports.duration() - 500) <= 40, qPrintable(QString::number(speechReports.duration())));
    QVERIFY(speechReports.lastPosition() >= 500 - StreamAudioPlayer::kLeadMs - 150);
}

// Paused, a clip holds its position; played again it goes on from there,
// as the same run (no second start).
void TestStreamAudioPlayer::pauseHoldsItsPlace()
{
    const auto p = player();
    Reports reports(*p);
    p->setSourceData(tone(1500), QUrl(u"https://example.org/long.wav"_s));
    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.lastPosition() >= 300; }, kClipWaitMs));
    p->pause();
    const qint64 pausedAt = reports.lastPosition();
    const qsizetype reported = reports.positions.size();
    QTest::qWait(600); // a paused clip must show no progress over this while
    QCOMPARE(reports.positions.size(), reported);
    QVERIFY(!reports.ended());

    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.ended(); }, kClipWaitMs));
    QCOMPARE(reports.completed.count(), 1);
    QCOMPARE(reports.started.count(), 1);
    QVERIFY(reports.positionsInOrder());
    QVERIFY(reports.positions.at(reported).at(0).toLongLong() >= pausedAt);
}

// Stopped mid-way and played again, the clip starts over as a new run.
void TestStreamAudioPlayer::stopThenPlayStartsOver()
{
    const auto p = player();
    Reports reports(*p);
    p->setSourceData(tone(1500), QUrl(u"https://example.org/long.wav"_s));
    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.lastPosition() >= 400; }, kClipWaitMs));
    p->stop();
    reports.positions.clear();

    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.ended(); }, kClipWaitMs));
    QVERIFY2(reports.failed.isEmpty(), reports.failure().constData());
    QCOMPARE(reports.completed.count(), 1);
    QCOMPARE(reports.started.count(), 2);
    QVERIFY(!reports.positions.isEmpty());
    QVERIFY2(reports.positions.first().at(0).toLongLong() < 400, "played from its start again");
}

void TestStreamAudioPlayer::unplayable_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("unreachable"); // a connection failure
    QTest::newRow("bytes that are not sound") << u"garbage"_s << false;
    QTest::newRow("no address") << u"empty"_s << false;
    QTest::newRow("a file that is not there") << u"missing"_s << false;
    QTest::newRow("a server that refuses the connection") << u"refused"_s << true;
    QTest::newRow("a server error") << u"503"_s << false;
}

// Whatever cannot be played ends in one failure, and nothing else; one
// whose server cannot be reached says so.
void TestStreamAudioPlayer::unplayable()
{
    QFETCH(QString, source);
    QFETCH(bool, unreachable);
    FakeServer server;
    FakeServer::Reply busy;
    busy.status = 503;
    busy.contentType = "text/html";
    busy.body = "<h1>busy</h1>";
    server.setReply(busy);
    const auto p = player();
    Reports reports(*p);
    if (source == u"garbage")
        p->setSourceData(QByteArray(20000, 'x'), QUrl(u"https://example.org/clip.mp3"_s));
    else if (source == u"empty")
        p->setSource(QUrl());
    else if (source == u"missing")
        p->setSource(QUrl::fromLocalFile(u"/nonexistent/clip.wav"_s));
    else if (source == u"refused")
        p->setSource(FakeServer::closedOrigin().resolved(QUrl(u"/clip.wav"_s)));
    else
        p->setSource(server.baseUrl().resolved(QUrl(u"/clip.wav"_s)));
    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.ended(); }, kClipWaitMs));
    QTest::qWait(200); // room for a second report, were there one
    QCOMPARE(reports.failed.count(), 1);
    QCOMPARE(reports.completed.count(), 0);
    QCOMPARE(reports.started.count(), 0);
    QCOMPARE(reports.failed.first().at(1).value<AudioPlayer::Failure>(),
             unreachable ? AudioPlayer::Failure::Connection : AudioPlayer::Failure::Playback);
}

// A clip handed over ahead (the radio fetches the next one while one plays)
// plays from those bytes: nothing is asked of the server for it.
void TestStreamAudioPlayer::preparedClipNeedsNoRequest()
{
    if (withoutSound())
        QSKIP("the player it falls back to fetches each clip itself");
    FakeServer server;
    FakeServer::Reply clip;
    clip.contentType = "audio/wav";
    clip.body = tone(300);
    server.setReply(clip);
    const QUrl prepared = server.baseUrl().resolved(QUrl(u"/prepared.wav"_s));
    const QUrl fresh = server.baseUrl().resolved(QUrl(u"/fresh.wav"_s));
    const auto p = player();
    Reports reports(*p);

    p->prepare(tone(300), prepared);
    p->setSource(prepared);
    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.ended(); }, kClipWaitMs));
    QCOMPARE(reports.completed.count(), 1);
    QCOMPARE(server.requests().size(), 0);

    p->setSource(fresh);
    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.completed.count() + reports.failed.count() == 2; }, kClipWaitMs));
    QCOMPARE(reports.completed.count(), 2);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().url.path(), u"/fresh.wav"_s);
}

void TestStreamAudioPlayer::slowClipIsHeardToItsEnd_data()
{
    QTest::addColumn<bool>("trickles"); // bytes keep coming; else none after the headers
    QTest::newRow("arriving slowly, for longer than the stall time") << true;
    QTest::newRow("silent after the headers") << false;
}

// A clip is given up only when nothing arrives for the stall time, not when
// it takes longer than that to arrive: the speech action may send a long
// clip slowly. Silence on the wire is a connection failure.
void TestStreamAudioPlayer::slowClipIsHeardToItsEnd()
{
    QFETCH(bool, trickles);
    constexpr int kStallMs = 500;
    FakeServer server;
    FakeServer::Reply clip;
    clip.contentType = "audio/wav";
    clip.body = tone(300);
    if (trickles) {
        // In ten pieces over about three times the stall time.
        clip.trickleBytes = int(clip.body.size() / 10) + 1;
        clip.trickleEveryMs = kStallMs * 3 / 10;
    } else {
        clip.stallAfterBytes = 0;
    }
    server.setReply(clip);
    const auto p = player();
    p->setStallTimeout(kStallMs);
    Reports reports(*p);
    QElapsedTimer fetching;
    fetching.start();
    p->setSource(server.baseUrl().resolved(QUrl(u"/slow.wav"_s)));
    p->play();
    QVERIFY(waitOnEventLoop([&] { return reports.ended(); }, kClipWaitMs));
    if (!trickles) {
        QCOMPARE(reports.failed.count(), 1);
        QCOMPARE(reports.failed.first().at(1).value<AudioPlayer::Failure>(), AudioPlayer::Failure::Connection);
        return;
    }
    QVERIFY2(reports.failed.isEmpty(), reports.failure().constData());
    QCOMPARE(reports.completed.count(), 1);
    QCOMPARE(reports.started.count(), 1);
    // It did take longer than the stall time to arrive.
    QVERIFY(fetching.elapsed() > kStallMs);
}

QTEST_GUILESS_MAIN(TestStreamAudioPlayer)
#include "tst_stream_audio_player.moc"
