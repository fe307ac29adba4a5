// The radio's state machine, driven through scriptable players: what it
// shows (its properties and each changed() notification), the addresses it
// hands to the speech player and when it sounds the chime.

#include "private_storage.h"
#include "fake_audio_player.h"
#include "fake_server.h"
#include "services/audio_player.h"
#include "services/site_config.h"
#include "services/storage.h"
#include "services/tts.h"
#include "state/radio_provider.h"
#include "utils/coro.h"

#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kVoice = u"ar-EG-SalmaNeural"_s;

Article article(qint64 id, const QString &title, const QString &excerpt = {})
{
    Article a;
    a.id = id;
    a.title = title;
    a.excerpt = excerpt;
    return a;
}

QString words(int count, const QString &word = u"كلمة"_s)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(word);
    return list.join(u' ');
}

// An article whose title and excerpt are read in two segments: two
// sentences of 100 characters after a short title (7 + 1 + 100 + 1 + 100 > 200).
Article twoSegmentArticle(qint64 id, const QString &title)
{
    return article(id, title, words(20) + u'.' + u' ' + words(20, u"خبرٌ"_s) + u'.');
}

// The speech address of a text, as the player must receive it.
QUrl speech(const QString &text, const QString &voice = kVoice)
{
    return TtsService::url(text, voice);
}

// Speech addresses lead to `server` until the returned guard goes.
auto speechFrom(const FakeServer &server)
{
    SiteConfig::setBaseUrl(server.baseUrl());
    return qScopeGuard([] { SiteConfig::setBaseUrl(QUrl(u"http://127.0.0.1:9"_s)); });
}

// An answer that looks like a clip but does not play.
FakeServer::Reply unplayableClip()
{
    FakeServer::Reply reply;
    reply.contentType = "audio/wav";
    reply.body = "not audio";
    return reply;
}

// The segment texts of an article, in order.
QStringList texts(const Article &a)
{
    const QString excerpt = a.excerpt.trimmed();
    return TtsService::chunk(excerpt.isEmpty() ? a.title : a.title + u". "_s + excerpt);
}

QList<QUrl> speechOf(const QStringList &segmentTexts, const QString &voice = kVoice)
{
    QList<QUrl> urls;
    for (const QString &text : segmentTexts)
        urls.append(speech(text, voice));
    return urls;
}

// What a view shows at a notification: index, then P(laying), L(oading), A(ctive).
QString shown(const RadioProvider &radio)
{
    return QString::number(radio.index()) + u':' + (radio.playing() ? u'P' : u'-') + (radio.loading() ? u'L' : u'-')
           + (radio.isActive() ? u'A' : u'-');
}

// A radio on fake players. The chime plays and ends by itself unless a test
// says otherwise; the wait for it is long unless a test shortens it.
struct Rig
{
    explicit Rig(bool prefetch = false, std::chrono::milliseconds chimeTimeout = 60s)
        : speech(new FakeAudioPlayer)
        , chime(new FakeAudioPlayer)
        , radio(options(prefetch, chimeTimeout))
        , changes(&radio, &RadioProvider::changed)
    {
        chime->setAutoComplete(true);
        QObject::connect(&radio, &RadioProvider::changed, &radio, [this] { log.append(shown(radio)); });
    }

    RadioProvider::Options options(bool prefetch, std::chrono::milliseconds chimeTimeout)
    {
        RadioProvider::Options o;
        o.speechPlayer = speech;
        o.chimePlayer = chime;
        o.voice = kVoice;
        o.chimeTimeout = chimeTimeout;
        o.prefetch = prefetch;
        return o;
    }

    // Number of notifications since the last call.
    int notified()
    {
        const int n = int(changes.count());
        changes.clear();
        return n;
    }

    // Starts the playlist's current segment and lets it start.
    void playAndSettle()
    {
        radio.play();
        FakeAudioPlayer::settle();
    }

    // Ends the current clip and lets the next one start.
    void completeAndSettle()
    {
        speech->complete();
        FakeAudioPlayer::settle();
    }

    QPointer<FakeAudioPlayer> speech;
    QPointer<FakeAudioPlayer> chime;
    RadioProvider radio;
    QSignalSpy changes;
    QStringList log;
};

const Article kA = twoSegmentArticle(101, u"الخبر الأول"_s);
const Article kB = article(102, u"الخبر الثاني"_s, u"تفاصيل قصيرة."_s);
const Article kC = article(103, u"الخبر الثالث"_s);

} // namespace

class TestRadioProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void segmentsOfArticles_data();
    void segmentsOfArticles();
    void initialState();
    void voicesAndStoredVoice();
    void onlyOurVoicesReachTheAddress_data();
    void onlyOurVoicesReachTheAddress();
    void loadPlaylistLeavesPlaybackAlone();

    void programme_data();
    void programme();
    void chimeOnlyWhenTheArticleChanges_data();
    void chimeOnlyWhenTheArticleChanges();
    void closingLineAndRewind();

    void pauseAndResume();
    void playStartsTheSegmentAgain_data();
    void playStartsTheSegmentAgain();
    void stopAndIgnoredCompletions();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void nextDuringTheClosingLine_data();
    void nextDuringTheClosingLine();
    void playArticleId();

    void readNewArticlesWhilePlaying_data();
    void readNewArticlesWhilePlaying();
    void readNewArticlesWhileIdle_data();
    void readNewArticlesWhileIdle();
    void readNewArticlesDuringClosingLine();
    void readNewArticlesWithoutTitles();
    void newsLabel_data();
    void newsLabel();
    void newsAlreadyInThePlaylist_data();
    void newsAlreadyInThePlaylist();

    void setVoice_data();
    void setVoice();
    void progress_data();
    void progress();

    void failingSegmentIsSkipped_data();
    void failingSegmentIsSkipped();
    void failingClosingLineStops();
    void unreachableSiteStopsTheRadio_data();
    void unreachableSiteStopsTheRadio();
    void chimeIsWaitedFor();
    void chimeThatNeverEndsHoldsAtMostTheTimeOut();
    void stopDuringChimeStartsNothing();
    void duringTheChime_data();
    void duringTheChime();

    void prefetchFallsBackToTheAddress();
    void pauseWhileTheNextClipIsOnItsWay();
    void pauseWhileTheFetchedCopyFails();
    void eachClipIsAskedForOnce_data();
    void eachClipIsAskedForOnce();
    void fetchWaitsLongerThanTheSiteSpeaks();
    void busySiteIsAskedOnceMore_data();
    void busySiteIsAskedOnceMore();
    void dispose();

private:
    PrivateStorage m_storage;
};

void TestRadioProvider::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora tests"_s));
    SiteConfig::setBaseUrl(QUrl(u"http://127.0.0.1:9"_s));
}

// ---------------------------------------------------------------- playlists

void TestRadioProvider::segmentsOfArticles_data()
{
    QTest::addColumn<QList<Article>>("articles");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QStringList>("spoken");

    QTest::newRow("title and excerpt") << QList<Article>{article(1, u"عنوان"_s, u"ملخص الخبر"_s)} << QList<qint64>{1}
                                       << QStringList{u"عنوان. ملخص الخبر"_s};
    QTest::newRow("blank excerpt: title alone")
        << QList<Article>{article(1, u"عنوان"_s, u" \n\u00A0"_s)} << QList<qint64>{1} << QStringList{u"عنوان"_s};
    QTest::newRow("blank title skipped despite its excerpt")
        << QList<Article>{article(1, u" \t"_s, u"ملخص"_s), article(2, u"ثان"_s)} << QList<qint64>{2}
        << QStringList{u"ثان"_s};
    QTest::newRow("long text: several segments of one article, in order")
        << QList<Article>{kA, kC} << QList<qint64>{101, 101, 103} << (texts(kA) << texts(kC));
    QTest::newRow("nothing") << QList<Article>{} << QList<qint64>{} << QStringList{};
}

void TestRadioProvider::segmentsOfArticles()
{
    QFETCH(QList<Article>, articles);
    QFETCH(QList<qint64>, ids);
    QFETCH(QStringList, spoken);

    Rig rig;
    rig.radio.loadPlaylist(articles, u"أخبار اليوم"_s);
    QCOMPARE(rig.notified(), 1);
    QList<qint64> gotIds;
    QStringList gotTexts;
    for (const RadioSegment &segment : rig.radio.segments()) {
        gotIds.append(segment.articleId);
        gotTexts.append(segment.text);
        // The title shown is the article's own, whatever the segment.
        for (const Article &a : articles)
            if (a.id == segment.articleId)
                QCOMPARE(segment.title, a.title);
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotTexts, spoken);
    QCOMPARE(rig.radio.hasPlaylist(), !ids.isEmpty());
    QCOMPARE(rig.radio.label(), u"أخبار اليوم"_s);
}

void TestRadioProvider::initialState()
{
    Rig rig;
    QCOMPARE(rig.radio.label(), u"راديو كيفورا"_s);
    QCOMPARE(rig.radio.currentTitle(), QString());
    QCOMPARE(rig.radio.hasPlaylist(), false);
    QCOMPARE(rig.radio.isActive(), false);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.radio.articleCount(), 0);
    QCOMPARE(rig.radio.currentArticleIndex(), 0);
    QCOMPARE(rig.radio.progress(), 0.0);

    // Without a playlist the transport does nothing at all.
    rig.radio.play();
    rig.radio.toggle();
    rig.radio.next();
    rig.radio.previous();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 0);
    QVERIFY(rig.speech->loads().isEmpty());
    QVERIFY(rig.chime->loads().isEmpty());

    // Loaded but not yet played: the first title and the counters.
    rig.radio.loadPlaylist({kA, kB, kC}, u"أخبار اليوم"_s);
    QCOMPARE(rig.radio.currentTitle(), kA.title);
    QCOMPARE(rig.radio.currentArticleId(), kA.id);
    QCOMPARE(rig.radio.articleCount(), 3);
    QCOMPARE(rig.radio.currentArticleIndex(), 0);
    QCOMPARE(rig.radio.isActive(), false);
    QVERIFY(rig.speech->loads().isEmpty());
}

void TestRadioProvider::voicesAndStoredVoice()
{
    const QStringList ids{u"ar-EG-SalmaNeural"_s, u"ar-EG-ShakirNeural"_s, u"ar-SA-ZariyahNeural"_s,
                          u"ar-SA-HamedNeural"_s};
    const QStringList labels{u"سلمى (مصر)"_s, u"شاكر (مصر)"_s, u"زارية (السعودية)"_s, u"حامد (السعودية)"_s};
    QStringList gotIds, gotLabels;
    for (const RadioProvider::Voice &voice : RadioProvider::voices()) {
        gotIds.append(voice.id);
        gotLabels.append(voice.label);
        QCOMPARE(RadioProvider::voiceLabel(voice.id), voice.label);
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotLabels, labels);

    // The voice comes from the store when none is given: the default on an
    // empty store, then whatever setVoice stored.
    Storage::setRadioVoice(Storage::defaultRadioVoice);
    {
        RadioProvider::Options options;
        options.speechPlayer = new FakeAudioPlayer;
        options.chimePlayer = new FakeAudioPlayer;
        RadioProvider radio(options);
        QCOMPARE(radio.voice(), u"ar-EG-SalmaNeural"_s);
        radio.setVoice(u"ar-SA-HamedNeural"_s);
    }
    QCOMPARE(Storage::radioVoice(), u"ar-SA-HamedNeural"_s);
    RadioProvider::Options options;
    options.speechPlayer = new FakeAudioPlayer;
    options.chimePlayer = new FakeAudioPlayer;
    RadioProvider radio(options);
    QCOMPARE(radio.voice(), u"ar-SA-HamedNeural"_s);
    Storage::setRadioVoice(Storage::defaultRadioVoice);
}

void TestRadioProvider::onlyOurVoicesReachTheAddress_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("voice");

    QTest::newRow("one of the four") << u"ar-SA-ZariyahNeural"_s << u"ar-SA-ZariyahNeural"_s;
    QTest::newRow("a voice the radio does not offer") << u"ar-EG-OmarNeural"_s << kVoice;
    QTest::newRow("empty") << QString() << kVoice;
    QTest::newRow("another parameter smuggled in") << u"ar-EG-SalmaNeural&t=x#"_s << kVoice;
    QTest::newRow("different case") << u"AR-SA-HAMEDNEURAL"_s << kVoice;
}

// The voice is put into the speech address unencoded: whatever the store
// holds, only one of the four offered gets there, and setVoice takes no other.
void TestRadioProvider::onlyOurVoicesReachTheAddress()
{
    QFETCH(QString, stored);
    QFETCH(QString, voice);

    Storage::setRadioVoice(stored);
    auto restore = qScopeGuard([] { Storage::setRadioVoice(Storage::defaultRadioVoice); });
    RadioProvider::Options options;
    auto *player = new FakeAudioPlayer;
    options.speechPlayer = player;
    options.chimePlayer = new FakeAudioPlayer;
    options.prefetch = false;
    RadioProvider radio(options);
    QCOMPARE(radio.voice(), voice);
    radio.loadPlaylist({kC}, QString());
    radio.play();
    QCOMPARE(player->currentUrl(), speech(kC.title, voice));

    QSignalSpy changed(&radio, &RadioProvider::changed);
    radio.setVoice(stored == voice ? u"ar-EG-OmarNeural"_s : stored);
    QCOMPARE(radio.voice(), voice);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(Storage::radioVoice(), stored);
}

void TestRadioProvider::loadPlaylistLeavesPlaybackAlone()
{
    Rig rig;
    rig.radio.loadPlaylist({kA}, u"أخبار اليوم"_s);
    rig.playAndSettle();
    rig.completeAndSettle(); // on the second segment now
    rig.notified();
    const QStringList calls = rig.speech->calls();

    rig.radio.loadPlaylist({kB, kC}, u"الرياضة"_s);
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.label(), u"الرياضة"_s);
    QCOMPARE(rig.radio.index(), 0);
    QCOMPARE(rig.radio.currentTitle(), kB.title);
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.isActive(), true);
    QCOMPARE(rig.speech->calls(), calls); // the sounding clip goes on
}

// ---------------------------------------------------------------- the programme

void TestRadioProvider::programme_data()
{
    QTest::addColumn<bool>("prefetch");
    QTest::addColumn<int>("replyDelayMs");
    QTest::newRow("addresses played directly") << false << 0;
    QTest::newRow("next clip fetched ahead, here in time") << true << 0;
    // Each clip ends while the next one's bytes are still on their way.
    QTest::newRow("next clip fetched ahead, still on its way") << true << 300;
}

// One whole programme: two articles (the first read in two segments), the
// chime between them, the closing line and the rewind. Fetching ahead must
// not change a single notification, address or chime.
void TestRadioProvider::programme()
{
    QFETCH(bool, prefetch);
    QFETCH(int, replyDelayMs);

    FakeServer server;
    server.setHandler([replyDelayMs](const FakeServer::Request &request) {
        FakeServer::Reply reply;
        reply.contentType = "audio/wav";
        reply.body = "clip:" + request.rawQuery;
        reply.delayMs = replyDelayMs;
        return reply;
    });
    const auto restore = speechFrom(server);

    Rig rig(prefetch);
    const QList<QUrl> expected = speechOf(texts(kA) << texts(kB) << RadioProvider::closingLine);
    QCOMPARE(expected.size(), 4);

    std::unique_ptr<QSignalSpy> fetched;
    if (prefetch) {
        auto *prefetcher = rig.radio.findChild<ClipPrefetcher *>();
        QVERIFY(prefetcher);
        fetched = std::make_unique<QSignalSpy>(prefetcher, &ClipPrefetcher::finished);
    }

    // Lets the speech player receive its n-th clip (a fetched clip arrives
    // when its bytes do) and start it; then, unless the replies are slow,
    // lets the clip after it arrive too before this one ends.
    auto clipArrives = [&](int n) {
        QVERIFY(QTest::qWaitFor([&] { return rig.speech->loads().size() >= n; }));
        FakeAudioPlayer::settle();
        QCOMPARE(rig.speech->loads().size(), n);
        if (prefetch && replyDelayMs == 0 && n < 4)
            QVERIFY(QTest::qWaitFor([&] { return fetched->count() == n; }));
    };

    rig.radio.loadPlaylist({kA, kB}, u"أخبار اليوم"_s);
    rig.radio.play();
    clipArrives(1);
    QCOMPARE(rig.radio.currentTitle(), kA.title);
    rig.speech->complete(); // same article: no chime
    clipArrives(2);
    QCOMPARE(rig.chime->loads().size(), 0);
    rig.speech->complete(); // next article: the chime, then its first segment
    clipArrives(3);
    QCOMPARE(rig.chime->loadedUrls(), QList<QUrl>{RadioProvider::chimeSource});
    QCOMPARE(rig.radio.currentTitle(), kB.title);
    QCOMPARE(rig.radio.currentArticleIndex(), 1);
    rig.speech->complete(); // the last segment: the closing line
    clipArrives(4);
    QCOMPARE(rig.radio.isActive(), true);
    rig.speech->complete(); // the closing line: idle, rewound
    FakeAudioPlayer::settle();

    QCOMPARE(rig.speech->loadedUrls(), expected);
    QCOMPARE(rig.chime->loads().size(), 1);
    QCOMPARE(rig.log, (QStringList{
                          u"0:---"_s,             // loadPlaylist
                          u"0:PLA"_s, u"0:P-A"_s, // first segment: starting, speaking
                          u"1:PLA"_s, u"1:P-A"_s, // second segment of the same article
                          u"2:PLA"_s, u"2:P-A"_s, // after the chime, the next article
                          u"2:P-A"_s,             // the closing line
                          u"0:---"_s,             // its end: idle, back at the start
                      }));
    QCOMPARE(rig.radio.currentTitle(), kA.title);

    if (prefetch) {
        // Everything after the first clip was played from local data:
        // fetched once each, while the clip before it played.
        QCOMPARE(rig.speech->loads().at(0).fromData, false);
        for (int i = 1; i < 4; ++i) {
            const FakeAudioPlayer::Load &clip = rig.speech->loads().at(i);
            QVERIFY2(clip.fromData, qPrintable(clip.url.toString()));
            QCOMPARE(clip.data, "clip:" + clip.url.query(QUrl::FullyEncoded).toLatin1());
        }
        QList<QByteArray> asked;
        for (const FakeServer::Request &request : server.requests())
            asked.append(request.rawQuery);
        QList<QByteArray> wanted;
        for (int i = 1; i < 4; ++i)
            wanted.append(expected.at(i).query(QUrl::FullyEncoded).toLatin1());
        QCOMPARE(asked, wanted);
    } else {
        for (const FakeAudioPlayer::Load &clip : rig.speech->loads())
            QVERIFY(!clip.fromData);
        QVERIFY(server.requests().isEmpty());
    }
}

void TestRadioProvider::chimeOnlyWhenTheArticleChanges_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chimes");
    QTest::addColumn<QUrl>("playing");

    // Playlist A (two segments), B, C; the radio speaks A's first segment.
    QTest::newRow("first segment after play: none") << u"nothing"_s << 0 << speech(texts(kA).at(0));
    QTest::newRow("next segment of the same article: none") << u"complete"_s << 0 << speech(texts(kA).at(1));
    QTest::newRow("completion into the next article: one") << u"complete twice"_s << 1 << speech(texts(kB).at(0));
    QTest::newRow("next: none") << u"next"_s << 0 << speech(texts(kB).at(0));
    QTest::newRow("previous: none") << u"next, previous"_s << 0 << speech(texts(kA).at(0));
    QTest::newRow("playArticleId: none") << u"playArticleId"_s << 0 << speech(texts(kC).at(0));
}

void TestRadioProvider::chimeOnlyWhenTheArticleChanges()
{
    QFETCH(QString, action);
    QFETCH(int, chimes);
    QFETCH(QUrl, playing);

    Rig rig;
    rig.radio.loadPlaylist({kA, kB, kC}, QString());
    rig.playAndSettle();
    if (action == u"complete") {
        rig.completeAndSettle();
    } else if (action == u"complete twice") {
        rig.completeAndSettle();
        rig.completeAndSettle();
    } else if (action == u"next") {
        rig.radio.next();
    } else if (action == u"next, previous") {
        rig.radio.next();
        rig.radio.previous();
    } else if (action == u"playArticleId") {
        rig.radio.playArticleId(kC.id);
    }
    FakeAudioPlayer::settle();
    QCOMPARE(rig.chime->loads().size(), qsizetype(chimes));
    QCOMPARE(rig.speech->currentUrl(), playing);
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.loading(), false);
}

void TestRadioProvider::closingLineAndRewind()
{
    Rig rig;
    rig.radio.loadPlaylist({kB, kC}, QString());
    rig.radio.setVoice(u"ar-EG-ShakirNeural"_s);
    rig.playAndSettle();
    rig.completeAndSettle();
    rig.notified();

    rig.completeAndSettle(); // C, the last, ends
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.speech->currentUrl(), speech(u"انتهت النشرة"_s, u"ar-EG-ShakirNeural"_s));
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.isActive(), true);
    QCOMPARE(rig.radio.currentTitle(), kC.title);
    QCOMPARE(rig.chime->loads().size(), 1); // only between B and C

    rig.completeAndSettle(); // the closing line ends
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.isActive(), false);
    QCOMPARE(rig.radio.index(), 0);
    QCOMPARE(rig.radio.currentTitle(), kB.title);
    QCOMPARE(rig.radio.hasPlaylist(), true);
    QCOMPARE(rig.speech->calls().last(), u"stop"_s);

    // play starts over from the first segment.
    rig.playAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(texts(kB).at(0), u"ar-EG-ShakirNeural"_s));
    QCOMPARE(rig.chime->loads().size(), 1);
}

// ---------------------------------------------------------------- transport

void TestRadioProvider::pauseAndResume()
{
    Rig rig;
    rig.radio.loadPlaylist({kA}, QString());
    rig.playAndSettle();
    rig.speech->reportDuration(8000);
    rig.speech->reportPosition(1200);
    rig.notified();

    rig.radio.toggle(); // pause
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.isActive(), true);
    QCOMPARE(rig.radio.position(), qint64(1200));
    QCOMPARE(rig.speech->state(), FakeAudioPlayer::State::Paused);

    rig.radio.toggle(); // resume inside the clip, not from its start
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.speech->loads().size(), 1);
    QCOMPARE(rig.speech->state(), FakeAudioPlayer::State::Playing);
    QCOMPARE(rig.speech->calls().last(), u"play"_s);

    // The resumed clip's end moves on as usual.
    rig.completeAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(texts(kA).at(1)));
}

void TestRadioProvider::playStartsTheSegmentAgain_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("stopped inside a clip") << u"stop"_s;
    QTest::newRow("paused before any position") << u"pause at zero"_s;
    QTest::newRow("paused while loading") << u"pause while loading"_s;
    QTest::newRow("paused during the closing line") << u"pause in closing line"_s;
}

void TestRadioProvider::playStartsTheSegmentAgain()
{
    QFETCH(QString, before);

    Rig rig;
    rig.radio.loadPlaylist({kB}, QString());
    rig.playAndSettle();
    QUrl current = speech(texts(kB).at(0));
    if (before == u"stop") {
        rig.speech->reportPosition(900);
        rig.radio.stop();
    } else if (before == u"pause at zero") {
        rig.radio.pause();
    } else if (before == u"pause while loading") {
        rig.radio.play();  // starts the segment again...
        rig.radio.pause(); // ...and is paused before it has started
        FakeAudioPlayer::settle();
        QCOMPARE(rig.radio.loading(), false);
    } else if (before == u"pause in closing line") {
        rig.completeAndSettle();
        rig.speech->reportPosition(300);
        rig.radio.pause();
    }
    const qsizetype loads = rig.speech->loads().size();
    rig.notified();

    rig.radio.play();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.loading(), true);
    QCOMPARE(rig.radio.position(), qint64(0));
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.speech->loads().size(), loads + 1);
    QCOMPARE(rig.speech->currentUrl(), current);
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.loading(), false);
}

void TestRadioProvider::stopAndIgnoredCompletions()
{
    Rig rig;
    rig.radio.loadPlaylist({kA, kB}, QString());
    rig.playAndSettle();
    rig.completeAndSettle(); // A's second segment
    rig.speech->reportPosition(700);
    rig.notified();

    rig.radio.stop();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.isActive(), false);
    QCOMPARE(rig.radio.position(), qint64(0));
    QCOMPARE(rig.radio.index(), 1); // the playlist stays where it was
    QCOMPARE(rig.radio.currentTitle(), kA.title);
    QCOMPARE(rig.speech->calls().last(), u"stop"_s);

    // A completion while not playing moves nothing.
    const qsizetype loads = rig.speech->loads().size();
    rig.speech->complete();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radio.index(), 1);
    QCOMPARE(rig.speech->loads().size(), loads);
    QCOMPARE(rig.notified(), 0);

    // Stopping while a segment is still loading leaves nothing loading.
    rig.radio.play();
    rig.radio.stop();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.isActive(), false);
}

void TestRadioProvider::nextAndPrevious_data()
{
    QTest::addColumn<int>("startIndex"); // segment to start from
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("index"); // segment afterwards
    QTest::addColumn<bool>("starts");

    // Playlist: A (segments 0, 1), B (2), C (3).
    QTest::newRow("next from the first segment") << 0 << +1 << 2 << true;
    QTest::newRow("next from inside an article") << 1 << +1 << 2 << true;
    QTest::newRow("next on the last article: nothing") << 3 << +1 << 3 << false;
    QTest::newRow("previous: that article's first segment") << 3 << -1 << 2 << true;
    QTest::newRow("previous from a second segment: the article before") << 2 << -1 << 0 << true;
    QTest::newRow("previous on the first article: it starts again") << 1 << -1 << 0 << true;
}

void TestRadioProvider::nextAndPrevious()
{
    QFETCH(int, startIndex);
    QFETCH(int, step);
    QFETCH(int, index);
    QFETCH(bool, starts);

    Rig rig;
    rig.radio.loadPlaylist({kA, kB, kC}, QString());
    rig.playAndSettle();
    for (int i = 0; i < startIndex; ++i)
        rig.completeAndSettle();
    QCOMPARE(rig.radio.index(), startIndex);
    const qsizetype loads = rig.speech->loads().size();
    const qsizetype chimes = rig.chime->loads().size();
    rig.notified();

    step > 0 ? rig.radio.next() : rig.radio.previous();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radio.index(), index);
    QCOMPARE(rig.notified(), starts ? 2 : 0);
    QCOMPARE(rig.speech->loads().size(), loads + (starts ? 1 : 0));
    QCOMPARE(rig.speech->currentUrl(), speech(rig.radio.segments().at(index).text));
    QCOMPARE(rig.chime->loads().size(), chimes);
}

void TestRadioProvider::nextDuringTheClosingLine_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("speaking it") << false;
    QTest::newRow("paused in it") << true;
}

// Nothing follows the closing line: "next" ends the programme as the line's
// own end does, and the line is never heard again.
void TestRadioProvider::nextDuringTheClosingLine()
{
    QFETCH(bool, paused);

    Rig rig;
    rig.radio.loadPlaylist({kB, kC}, QString());
    rig.playAndSettle();
    rig.completeAndSettle();
    rig.completeAndSettle();
    const QUrl closing = speech(RadioProvider::closingLine);
    QCOMPARE(rig.speech->currentUrl(), closing);
    if (paused) {
        rig.speech->reportPosition(300);
        rig.radio.pause();
    }
    const qsizetype loads = rig.speech->loads().size();
    rig.notified();

    rig.radio.next();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.isActive(), false);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.index(), 0);
    QCOMPARE(rig.radio.currentTitle(), kB.title);
    QCOMPARE(rig.speech->calls().last(), u"stop"_s);

    // A late end of the line changes nothing; play starts from the top.
    rig.speech->complete();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->loads().size(), loads);
    QCOMPARE(rig.notified(), 0);
    rig.playAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(texts(kB).at(0)));
    QCOMPARE(rig.speech->loadedUrls().count(closing), 1);
}

void TestRadioProvider::playArticleId()
{
    Rig rig;
    rig.radio.loadPlaylist({kA, kB, kC}, QString());
    rig.radio.playArticleId(999);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 1); // loadPlaylist's only
    QVERIFY(rig.speech->loads().isEmpty());
    QCOMPARE(rig.radio.isActive(), false);

    rig.radio.playArticleId(kB.id);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 2);
    QCOMPARE(rig.radio.index(), 2);
    QCOMPARE(rig.radio.currentArticleIndex(), 1);
    QCOMPARE(rig.speech->loadedUrls(), QList<QUrl>{speech(texts(kB).at(0))});

    // From the closing line, too.
    rig.completeAndSettle();
    rig.completeAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(RadioProvider::closingLine));
    rig.radio.playArticleId(kA.id);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->currentUrl(), speech(texts(kA).at(0)));
    rig.completeAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(texts(kA).at(1))); // not the end of the programme
}

// ---------------------------------------------------------------- new articles

void TestRadioProvider::readNewArticlesWhilePlaying_data()
{
    QTest::addColumn<int>("ended");    // clips heard to their end before the news arrives
    QTest::addColumn<bool>("inChime"); // the chime after the last of them still sounds
    QTest::addColumn<QStringList>("heard");

    // Playlist A (two segments), B; the news: two short articles.
    const QStringList a = texts(kA);
    const QString b = texts(kB).at(0);
    const QString n1 = u"عاجل أول"_s, n2 = u"عاجل ثان"_s, end = RadioProvider::closingLine;
    QTest::newRow("on an article's first segment: after its last")
        << 0 << false << QStringList{a.at(0), a.at(1), n1, n2, b, end};
    QTest::newRow("on an article's last segment") << 1 << false << QStringList{a.at(0), a.at(1), n1, n2, b, end};
    QTest::newRow("on the last article") << 2 << false << QStringList{a.at(0), a.at(1), b, n1, n2, end};
    // The playlist is on B already, whose title the views show.
    QTest::newRow("while the chime before the next article sounds")
        << 2 << true << QStringList{a.at(0), a.at(1), b, n1, n2, end};
}

// The news is heard next, after the article being read, each new article
// with its chime, then the rest of the old playlist; an article is never
// split, so the counter never goes back.
void TestRadioProvider::readNewArticlesWhilePlaying()
{
    QFETCH(int, ended);
    QFETCH(bool, inChime);
    QFETCH(QStringList, heard);

    Rig rig;
    rig.chime->setAutoComplete(!inChime);
    rig.radio.loadPlaylist({kA, kB}, u"أخبار اليوم"_s);
    rig.playAndSettle();
    for (int i = 0; i < ended; ++i)
        rig.completeAndSettle();
    QCOMPARE(rig.chime->loads().size(), ended == 2 ? 1 : 0);
    const qsizetype loads = rig.speech->loads().size();
    rig.notified();
    QList<int> counter;
    QObject::connect(&rig.radio, &RadioProvider::changed, &rig.radio, [&] {
        if (rig.radio.isActive())
            counter.append(rig.radio.currentArticleIndex());
    });

    rig.radio.readNewArticles({article(201, u"عاجل أول"_s), article(202, u"عاجل ثان"_s)});
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.label(), u"أخبار جديدة"_s);
    QCOMPARE(rig.radio.articleCount(), 4);
    QCOMPARE(rig.speech->loads().size(), loads); // what sounds goes on

    if (inChime) {
        rig.chime->setAutoComplete(true);
        rig.chime->complete();
    }
    FakeAudioPlayer::settle();
    for (int i = 0; i < 10 && rig.radio.isActive(); ++i)
        rig.completeAndSettle();
    QCOMPARE(rig.speech->loadedUrls(), speechOf(heard));
    QCOMPARE(rig.chime->loads().size(), 3);
    QVERIFY2(std::is_sorted(counter.begin(), counter.end()), qPrintable(QDebug::toString(counter)));
}

void TestRadioProvider::readNewArticlesWhileIdle_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("given");
    QTest::addColumn<QString>("label");

    QTest::newRow("never played, one article") << u"idle"_s << 1 << u"خبر جديد"_s;
    QTest::newRow("stopped, two articles") << u"stopped"_s << 2 << u"أخبار جديدة"_s;
    QTest::newRow("paused inside a clip") << u"paused"_s << 1 << u"خبر جديد"_s;
    QTest::newRow("no playlist yet") << u"empty"_s << 2 << u"أخبار جديدة"_s;
}

void TestRadioProvider::readNewArticlesWhileIdle()
{
    QFETCH(QString, before);
    QFETCH(int, given);
    QFETCH(QString, label);

    Rig rig;
    if (before != u"empty")
        rig.radio.loadPlaylist({kA, kB}, u"أخبار اليوم"_s);
    if (before == u"stopped" || before == u"paused") {
        rig.playAndSettle();
        rig.completeAndSettle();
        rig.speech->reportPosition(2500);
        before == u"stopped" ? rig.radio.stop() : rig.radio.pause();
    }
    rig.notified();
    const qsizetype loads = rig.speech->loads().size();

    QList<Article> fresh{article(301, u"جديد أول"_s, u"ملخص"_s), article(302, u"جديد ثان"_s)};
    fresh = fresh.mid(0, given);
    rig.radio.readNewArticles(fresh);
    // Its own notification, then the start of the first new segment.
    QCOMPARE(rig.notified(), 2);
    QCOMPARE(rig.radio.label(), label);
    QCOMPARE(rig.radio.index(), 0);
    QCOMPARE(rig.radio.currentArticleId(), qint64(301));
    QCOMPARE(rig.radio.loading(), true);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.isActive(), true);
    QCOMPARE(rig.speech->loads().size(), loads + 1);
    QCOMPARE(rig.speech->currentUrl(), speech(u"جديد أول. ملخص"_s));
    QCOMPARE(rig.chime->loads().size(), 0);
    // The old playlist follows the new articles.
    QCOMPARE(rig.radio.segmentCount(), given + (before == u"empty" ? 0 : 3));
}

void TestRadioProvider::readNewArticlesDuringClosingLine()
{
    Rig rig;
    rig.radio.loadPlaylist({kC}, QString());
    rig.playAndSettle();
    rig.completeAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(RadioProvider::closingLine));

    const Article fresh = article(401, u"آخر الأخبار"_s);
    rig.radio.readNewArticles({fresh});
    QCOMPARE(rig.radio.label(), u"خبر جديد"_s);
    rig.completeAndSettle(); // the closing line ends: the news is still read
    QCOMPARE(rig.speech->currentUrl(), speech(fresh.title));
    QCOMPARE(rig.chime->loads().size(), 1);
    QCOMPARE(rig.radio.isActive(), true);
    rig.completeAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(RadioProvider::closingLine));
}

void TestRadioProvider::readNewArticlesWithoutTitles()
{
    Rig rig;
    rig.radio.loadPlaylist({kA}, u"أخبار اليوم"_s);
    rig.notified();
    rig.radio.readNewArticles({article(501, u"  "_s, u"ملخص بلا عنوان"_s), article(502, QString())});
    FakeAudioPlayer::settle();
    QCOMPARE(rig.notified(), 0);
    QCOMPARE(rig.radio.label(), u"أخبار اليوم"_s);
    QCOMPARE(rig.radio.segmentCount(), 2);
    QVERIFY(rig.speech->loads().isEmpty());
}

// The label counts the articles handed over, not their segments.
void TestRadioProvider::newsLabel_data()
{
    QTest::addColumn<QList<Article>>("articles");
    QTest::addColumn<QString>("label");
    QTest::newRow("one article") << QList<Article>{kC} << u"خبر جديد"_s;
    QTest::newRow("one article read in two segments") << QList<Article>{kA} << u"خبر جديد"_s;
    QTest::newRow("two articles") << QList<Article>{kB, kC} << u"أخبار جديدة"_s;
    QTest::newRow("two articles, one without a title") << QList<Article>{kC, article(601, u" "_s)} << u"أخبار جديدة"_s;
}

void TestRadioProvider::newsLabel()
{
    QFETCH(QList<Article>, articles);
    QFETCH(QString, label);
    Rig rig;
    rig.radio.readNewArticles(articles);
    QCOMPARE(rig.radio.label(), label);
}

// An article is in the playlist once, however often it is handed over
// (the poller's news may already be in the home's list): it is heard once,
// the counter never goes back, and next() reaches the end.
void TestRadioProvider::newsAlreadyInThePlaylist_data()
{
    QTest::addColumn<int>("at"); // the article being read when the news comes; -1: idle
    QTest::addColumn<QList<qint64>>("news");
    QTest::addColumn<QList<qint64>>("order"); // the playlist's articles afterwards
    QTest::addColumn<QString>("label");

    // Playlist A (101, two segments), B (102), C (103); 201 is new.
    const QString today = u"أخبار اليوم"_s, one = u"خبر جديد"_s, many = u"أخبار جديدة"_s;
    QTest::newRow("playing: the article being read")
        << 0 << QList<qint64>{101} << QList<qint64>{101, 102, 103} << today;
    QTest::newRow("playing: one heard already, one new")
        << 1 << QList<qint64>{101, 201} << QList<qint64>{101, 102, 201, 103} << one;
    QTest::newRow("playing: one still ahead is heard next")
        << 0 << QList<qint64>{103} << QList<qint64>{101, 103, 102} << one;
    QTest::newRow("playing: the same article twice in the news")
        << 0 << QList<qint64>{201, 201} << QList<qint64>{101, 201, 102, 103} << one;
    QTest::newRow("idle: one in the playlist comes first")
        << -1 << QList<qint64>{103} << QList<qint64>{103, 101, 102} << one;
    QTest::newRow("idle: one new, one in the playlist")
        << -1 << QList<qint64>{201, 102} << QList<qint64>{201, 102, 101, 103} << many;
}

void TestRadioProvider::newsAlreadyInThePlaylist()
{
    QFETCH(int, at);
    QFETCH(QList<qint64>, news);
    QFETCH(QList<qint64>, order);
    QFETCH(QString, label);

    const QHash<qint64, Article> known{{101, kA}, {102, kB}, {103, kC}, {201, article(201, u"عاجل"_s)}};
    Rig rig;
    // The article of each segment started, in order.
    QList<qint64> started;
    int lastIndex = -1;
    QList<int> counter;
    QObject::connect(&rig.radio, &RadioProvider::changed, &rig.radio, [&] {
        if (rig.radio.loading() && rig.radio.index() != lastIndex) {
            lastIndex = rig.radio.index();
            started.append(rig.radio.currentArticleId());
        }
        if (rig.radio.isActive())
            counter.append(rig.radio.currentArticleIndex());
    });
    rig.radio.loadPlaylist({kA, kB, kC}, u"أخبار اليوم"_s);
    if (at >= 0) {
        rig.playAndSettle();
        while (rig.radio.currentArticleIndex() < at)
            rig.completeAndSettle();
    }

    QList<Article> given;
    for (qint64 id : news)
        given.append(known.value(id));
    rig.radio.readNewArticles(given);
    QCOMPARE(rig.radio.articleIds(), order);
    QCOMPARE(rig.radio.label(), label);

    // To the end of the programme.
    FakeAudioPlayer::settle();
    rig.speech->setAutoComplete(true);
    rig.speech->complete();
    QTRY_VERIFY(!rig.radio.isActive());
    QList<qint64> heard;
    for (qint64 id : std::as_const(started))
        if (heard.isEmpty() || heard.last() != id)
            heard.append(id);
    QCOMPARE(QSet<qint64>(heard.cbegin(), heard.cend()).size(), heard.size());
    QCOMPARE(heard.size(), order.size());
    QVERIFY2(std::is_sorted(counter.begin(), counter.end()), qPrintable(QDebug::toString(counter)));
}

// ---------------------------------------------------------------- voice, progress

void TestRadioProvider::setVoice_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("speaking: the segment again in the new voice") << u"speaking"_s << true;
    QTest::newRow("during the closing line: not restarted") << u"closing"_s << false;
    QTest::newRow("paused: from the next start") << u"paused"_s << false;
    QTest::newRow("idle: from the next start") << u"idle"_s << false;
}

void TestRadioProvider::setVoice()
{
    QFETCH(QString, state);
    QFETCH(bool, restarts);
    const QString voice = u"ar-SA-ZariyahNeural"_s;

    Rig rig;
    rig.radio.loadPlaylist({kB}, QString());
    if (state != u"idle")
        rig.playAndSettle();
    if (state == u"closing")
        rig.completeAndSettle();
    if (state == u"paused") {
        rig.speech->reportPosition(400);
        rig.radio.pause();
    }
    const QList<QUrl> before = rig.speech->loadedUrls();
    rig.notified();

    rig.radio.setVoice(voice);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radio.voice(), voice);
    QCOMPARE(Storage::radioVoice(), voice);
    QCOMPARE(rig.notified(), restarts ? 3 : 1);
    if (restarts)
        QCOMPARE(rig.speech->loadedUrls(), before + QList<QUrl>{speech(texts(kB).at(0), voice)});
    else
        QCOMPARE(rig.speech->loadedUrls(), before);

    if (state == u"closing") {
        rig.completeAndSettle();
        QCOMPARE(rig.radio.isActive(), false);
    }
    if (!restarts) {
        // The next start speaks in the new voice.
        rig.radio.playArticleId(kB.id);
        FakeAudioPlayer::settle();
        QCOMPARE(rig.speech->currentUrl(), speech(texts(kB).at(0), voice));
    }
    Storage::setRadioVoice(Storage::defaultRadioVoice);
}

void TestRadioProvider::progress_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("progress");
    QTest::newRow("no length reported yet") << qint64(1500) << qint64(0) << 0.0;
    QTest::newRow("start") << qint64(0) << qint64(4000) << 0.0;
    QTest::newRow("a quarter") << qint64(1000) << qint64(4000) << 0.25;
    QTest::newRow("end") << qint64(4000) << qint64(4000) << 1.0;
    QTest::newRow("past the reported end: clamped") << qint64(4100) << qint64(4000) << 1.0;
}

void TestRadioProvider::progress()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(double, progress);

    Rig rig;
    rig.radio.loadPlaylist({kB}, QString());
    rig.playAndSettle();
    rig.notified();
    QSignalSpy progressChanges(&rig.radio, &RadioProvider::progressChanged);
    if (duration > 0)
        rig.speech->reportDuration(duration);
    rig.speech->reportPosition(position);
    // Every event of the speech player is announced, on its own signal only:
    // the rest of the radio's state did not change.
    QCOMPARE(progressChanges.size(), duration > 0 ? 2 : 1);
    QCOMPARE(rig.notified(), 0);
    QCOMPARE(rig.radio.position(), position);
    QCOMPARE(rig.radio.progress(), progress);

    // The next start begins at zero again.
    rig.radio.playArticleId(kB.id);
    QCOMPARE(rig.radio.progress(), 0.0);
    QCOMPARE(rig.radio.position(), qint64(0));
    QCOMPARE(rig.radio.duration(), qint64(0));
}

// ---------------------------------------------------------------- failures

void TestRadioProvider::failingSegmentIsSkipped_data()
{
    QTest::addColumn<int>("failing"); // segment whose audio fails
    QTest::addColumn<QList<QUrl>>("heard");
    QTest::addColumn<int>("chimes");

    // Playlist A (segments 0, 1), B (2).
    const QStringList a = texts(kA);
    const QString b = texts(kB).at(0);
    QTest::newRow("first segment: on to the second, no chime")
        << 0 << speechOf({a.at(0), a.at(1), b, RadioProvider::closingLine}) << 1;
    QTest::newRow("an article's last segment: the chime, then the next article")
        << 1 << speechOf({a.at(0), a.at(1), b, RadioProvider::closingLine}) << 1;
    QTest::newRow("the last segment: the closing line")
        << 2 << speechOf({a.at(0), a.at(1), b, RadioProvider::closingLine}) << 1;
}

void TestRadioProvider::failingSegmentIsSkipped()
{
    QFETCH(int, failing);
    QFETCH(QList<QUrl>, heard);
    QFETCH(int, chimes);

    Rig rig;
    rig.radio.loadPlaylist({kA, kB}, QString());
    const QUrl bad = heard.at(failing);
    rig.speech->setFailWhen([bad](const FakeAudioPlayer::Load &clip) { return clip.url == bad; });
    rig.playAndSettle();
    // Each clip that does start is heard to its end.
    for (int i = 0; i < 3 && rig.radio.isActive(); ++i) {
        QCOMPARE(rig.radio.loading(), false);
        rig.completeAndSettle();
    }
    QCOMPARE(rig.speech->loadedUrls(), heard);
    QCOMPARE(rig.chime->loads().size(), qsizetype(chimes));
    QCOMPARE(rig.radio.isActive(), false);
    QCOMPARE(rig.radio.index(), 0);
}

void TestRadioProvider::failingClosingLineStops()
{
    Rig rig;
    rig.radio.loadPlaylist({kB, kC}, QString());
    const QUrl closing = speech(RadioProvider::closingLine);
    rig.speech->setFailWhen([closing](const FakeAudioPlayer::Load &clip) { return clip.url == closing; });
    rig.playAndSettle();
    rig.completeAndSettle();
    rig.notified();
    rig.completeAndSettle(); // C ends; the closing line fails
    QCOMPARE(rig.speech->currentUrl(), closing);
    QCOMPARE(rig.notified(), 2); // the closing line's start, then stop
    QCOMPARE(rig.radio.isActive(), false);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.index(), 0);
    QCOMPARE(rig.radio.currentTitle(), kB.title);
}

void TestRadioProvider::unreachableSiteStopsTheRadio_data()
{
    QTest::addColumn<QString>("failing"); // "next": B's clip; "closing": the closing line
    QTest::addColumn<bool>("unreachable");

    QTest::newRow("the site cannot be reached for the next article") << u"next"_s << true;
    QTest::newRow("the site answers an error for the next article") << u"next"_s << false;
    QTest::newRow("the site cannot be reached for the closing line") << u"closing"_s << true;
}

// The first clip for which the site cannot be reached stops the radio with
// the connection message, where it is: the clips after it would fail alike,
// one chime after another. Any other failure is skipped, silently.
void TestRadioProvider::unreachableSiteStopsTheRadio()
{
    QFETCH(QString, failing);
    QFETCH(bool, unreachable);
    const QString message = u"تعذّر الاتصال بالخادم. تحقّق من الإنترنت."_s;
    const QUrl b = speech(texts(kB).at(0));
    const QUrl closing = speech(RadioProvider::closingLine);
    const QUrl faulty = failing == u"next" ? b : closing;

    Rig rig;
    rig.speech->setFailWhen([faulty](const FakeAudioPlayer::Load &clip) { return clip.url == faulty; },
                            unreachable ? AudioPlayer::Failure::Connection : AudioPlayer::Failure::Playback);
    rig.radio.loadPlaylist({kC, kB}, u"أخبار اليوم"_s);
    rig.playAndSettle();
    rig.completeAndSettle(); // C's clip: the chime, then B's
    if (failing == u"closing")
        rig.completeAndSettle();

    if (!unreachable) {
        // Skipped: the closing line follows, and nothing is said.
        QCOMPARE(rig.speech->loadedUrls(), (QList<QUrl>{speech(kC.title), b, closing}));
        QVERIFY(rig.radio.isActive());
        QCOMPARE(rig.radio.failure(), QString());
        return;
    }
    QCOMPARE(rig.speech->currentUrl(), faulty);
    QCOMPARE(rig.radio.failure(), message);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.isActive(), false);
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.chime->loads().size(), 1);
    // On the article it could not fetch; after the closing line, at the top.
    QCOMPARE(rig.radio.index(), failing == u"next" ? 1 : 0);
    const qsizetype loads = rig.speech->loads().size();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->loads().size(), loads);

    // Played again, it asks afresh and the message goes.
    rig.speech->setFailWhen({});
    rig.playAndSettle();
    QCOMPARE(rig.radio.failure(), QString());
    QCOMPARE(rig.speech->currentUrl(), failing == u"next" ? b : speech(kC.title));
    QVERIFY(rig.radio.isActive());

    // Closing the bar clears it too.
    rig.speech->setFailWhen([](const FakeAudioPlayer::Load &) { return true; }, AudioPlayer::Failure::Connection);
    rig.radio.playArticleId(kB.id);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radio.failure(), message);
    rig.notified();
    rig.radio.stop();
    QCOMPARE(rig.notified(), 1);
    QCOMPARE(rig.radio.failure(), QString());
}

void TestRadioProvider::chimeIsWaitedFor()
{
    Rig rig;
    rig.chime->setAutoComplete(false);
    rig.radio.loadPlaylist({kB, kC}, QString());
    rig.playAndSettle();
    rig.notified();

    rig.completeAndSettle(); // B ends: the chime sounds
    QCOMPARE(rig.chime->loadedUrls(), QList<QUrl>{RadioProvider::chimeSource});
    QCOMPARE(rig.chime->calls().mid(rig.chime->calls().size() - 3),
             (QStringList{u"stop"_s, u"setSource"_s, u"play"_s}));
    QCOMPARE(rig.speech->loads().size(), 1); // nothing spoken meanwhile
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.index(), 1); // already on C
    QCOMPARE(rig.notified(), 0);

    rig.chime->complete();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->currentUrl(), speech(kC.title));
    QCOMPARE(rig.notified(), 2);

    // A chime that cannot be played holds nothing up.
    rig.radio.loadPlaylist({kB, kC}, QString());
    rig.chime->setFailWhen([](const FakeAudioPlayer::Load &) { return true; });
    rig.playAndSettle();
    rig.completeAndSettle();
    QCOMPARE(rig.chime->loads().size(), 2);
    QCOMPARE(rig.speech->currentUrl(), speech(kC.title));
}

void TestRadioProvider::chimeThatNeverEndsHoldsAtMostTheTimeOut()
{
    // The wait, shortened, must still outlast the few steps before the first
    // check on a slow machine (or under Wine).
    Rig rig(false, 400ms);
    rig.chime->setAutoComplete(false); // it starts, and never reports its end
    rig.radio.loadPlaylist({kB, kC}, QString());
    rig.playAndSettle();
    rig.completeAndSettle();
    QCOMPARE(rig.chime->loads().size(), 1);
    QCOMPARE(rig.speech->loads().size(), 1);

    // Goes on once the (shortened) wait is over; a 3-second wait would fail.
    QVERIFY(QTest::qWaitFor([&] { return rig.speech->loads().size() == 2; }, 2000));
    QCOMPARE(rig.speech->currentUrl(), speech(kC.title));
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.radio.playing(), true);

    // A late end of that chime changes nothing.
    rig.chime->complete();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->loads().size(), 2);
}

void TestRadioProvider::stopDuringChimeStartsNothing()
{
    Rig rig;
    rig.chime->setAutoComplete(false);
    rig.radio.loadPlaylist({kB, kC}, QString());
    rig.playAndSettle();
    rig.completeAndSettle(); // the chime sounds
    rig.radio.stop();
    rig.chime->complete();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->loads().size(), 1);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.isActive(), false);

    // Nor a pause; play then starts the article the chime led to.
    rig.radio.playArticleId(kB.id);
    FakeAudioPlayer::settle();
    rig.completeAndSettle();
    rig.radio.pause();
    rig.chime->complete();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->loads().size(), 2);
    QCOMPARE(rig.radio.currentTitle(), kC.title);
    rig.playAndSettle();
    QCOMPARE(rig.speech->currentUrl(), speech(kC.title));
    QCOMPARE(rig.speech->loads().size(), 3);
}

void TestRadioProvider::duringTheChime_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<QUrl>>("heard"); // after the chime, including its late end
    QTest::addColumn<bool>("playing");

    // Playlist A (two segments), B, C; the chime after A sounds, the views
    // already show B.
    const QString zariyah = u"ar-SA-ZariyahNeural"_s;
    QTest::newRow("next: the article after the one shown") << u"next"_s << QList<QUrl>{speech(texts(kC).at(0))} << true;
    QTest::newRow("previous: the article before it") << u"previous"_s << QList<QUrl>{speech(texts(kA).at(0))} << true;
    QTest::newRow("a voice change: the article shown, once, in the new voice")
        << u"voice"_s << QList<QUrl>{speech(texts(kB).at(0), zariyah)} << true;
    QTest::newRow("pause: silence") << u"pause"_s << QList<QUrl>{} << false;
}

// Whatever overtakes the chime cuts it short, and the chime's end, coming
// late, starts nothing more.
void TestRadioProvider::duringTheChime()
{
    QFETCH(QString, action);
    QFETCH(QList<QUrl>, heard);
    QFETCH(bool, playing);

    Rig rig;
    rig.chime->setAutoComplete(false);
    rig.radio.loadPlaylist({kA, kB, kC}, QString());
    rig.playAndSettle();
    rig.completeAndSettle();
    rig.completeAndSettle(); // the chime sounds
    QCOMPARE(rig.chime->state(), FakeAudioPlayer::State::Playing);
    QCOMPARE(rig.radio.currentTitle(), kB.title);
    const QList<QUrl> before = rig.speech->loadedUrls();

    if (action == u"next")
        rig.radio.next();
    else if (action == u"previous")
        rig.radio.previous();
    else if (action == u"voice")
        rig.radio.setVoice(u"ar-SA-ZariyahNeural"_s);
    else
        rig.radio.pause();
    FakeAudioPlayer::settle();
    QCOMPARE(rig.chime->state(), FakeAudioPlayer::State::Stopped);
    rig.chime->complete();
    FakeAudioPlayer::settle();

    QCOMPARE(rig.speech->loadedUrls(), before + heard);
    QCOMPARE(rig.chime->loads().size(), 1);
    QCOMPARE(rig.radio.playing(), playing);
    QCOMPARE(rig.radio.loading(), false);
    if (!playing) {
        QCOMPARE(rig.speech->state(), FakeAudioPlayer::State::Stopped);
        // play starts the article the chime led to.
        rig.playAndSettle();
        QCOMPARE(rig.speech->currentUrl(), speech(texts(kB).at(0)));
    }
    Storage::setRadioVoice(Storage::defaultRadioVoice);
}

// A copy fetched ahead that does not play: the player is given the
// address itself, and the programme goes on as usual. (A fetch that fails
// is not repeated: see eachClipIsAskedForOnce.)
void TestRadioProvider::prefetchFallsBackToTheAddress()
{
    FakeServer server;
    server.setReply(unplayableClip());
    const auto restore = speechFrom(server);

    Rig rig(true);
    rig.speech->setFailWhen([](const FakeAudioPlayer::Load &clip) { return clip.fromData; });
    rig.radio.loadPlaylist({kA}, QString());
    rig.playAndSettle();
    QVERIFY(QTest::qWaitFor([&] { return server.requests().size() == 1; }));
    rig.speech->complete();

    const QUrl second = speech(texts(kA).at(1));
    QVERIFY(QTest::qWaitFor([&] {
        return !rig.speech->loads().isEmpty() && !rig.speech->loads().last().fromData
               && rig.speech->currentUrl() == second;
    }));
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.index(), 1);
    // The local copy was tried first.
    QCOMPARE(rig.speech->loads().size(), 3);
    QVERIFY(rig.speech->loads().at(1).fromData);
    QCOMPARE(rig.speech->loads().at(1).url, second);
}

void TestRadioProvider::pauseWhileTheNextClipIsOnItsWay()
{
    FakeServer server;
    server.setHandler([](const FakeServer::Request &) {
        FakeServer::Reply reply;
        reply.contentType = "audio/wav";
        reply.body = "clip";
        reply.delayMs = 300;
        return reply;
    });
    const auto restore = speechFrom(server);

    Rig rig(true);
    QSignalSpy fetched(rig.radio.findChild<ClipPrefetcher *>(), &ClipPrefetcher::finished);
    rig.radio.loadPlaylist({kA}, QString());
    rig.playAndSettle();
    QVERIFY(QTest::qWaitFor([&] { return server.requests().size() == 1; }));
    rig.speech->complete(); // the second segment starts: its bytes are still on their way
    QCOMPARE(rig.radio.loading(), true);
    rig.radio.pause();
    rig.notified();

    QVERIFY(QTest::qWaitFor([&] { return fetched.count() == 1; }));
    FakeAudioPlayer::settle();
    // Nothing sounds while paused, and nothing is shown as loading.
    QCOMPARE(rig.speech->loads().size(), 1);
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.notified(), 1);

    rig.playAndSettle();
    QCOMPARE(rig.speech->loads().size(), 2);
    QCOMPARE(rig.speech->currentUrl(), speech(texts(kA).at(1)));
    QVERIFY(rig.speech->loads().last().fromData);
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.loading(), false);
}

// The fetched copy of the next clip fails to play, and its failure is
// reported just after the listener paused: the address is not played.
void TestRadioProvider::pauseWhileTheFetchedCopyFails()
{
    FakeServer server;
    server.setReply(unplayableClip());
    const auto restore = speechFrom(server);

    Rig rig(true);
    QSignalSpy fetched(rig.radio.findChild<ClipPrefetcher *>(), &ClipPrefetcher::finished);
    rig.speech->setFailWhen([](const FakeAudioPlayer::Load &clip) { return clip.fromData; });
    rig.radio.loadPlaylist({kA}, QString());
    rig.playAndSettle();
    QVERIFY(QTest::qWaitFor([&] { return fetched.count() == 1; }));
    rig.speech->complete(); // the second segment starts from the fetched copy
    QVERIFY(rig.speech->loads().last().fromData);
    rig.radio.pause();
    rig.notified();

    FakeAudioPlayer::settle();
    QCOMPARE(rig.speech->loads().size(), 2);
    QVERIFY(rig.speech->state() != FakeAudioPlayer::State::Playing);
    QCOMPARE(rig.radio.playing(), false);
    QCOMPARE(rig.radio.loading(), false);
    QCOMPARE(rig.notified(), 1);

    // play starts the segment afresh: the copy, and then its address.
    rig.playAndSettle();
    const QUrl second = speech(texts(kA).at(1));
    QCOMPARE(rig.speech->currentUrl(), second);
    QVERIFY(!rig.speech->loads().last().fromData);
    QCOMPARE(rig.speech->state(), FakeAudioPlayer::State::Playing);
    QCOMPARE(rig.radio.playing(), true);
    QCOMPARE(rig.radio.loading(), false);
}

void TestRadioProvider::eachClipIsAskedForOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("waiting");     // the clip is due before its fetch has ended
    QTest::addColumn<bool>("unreachable"); // the site was not reached for it

    QTest::newRow("the site answers 503") << u"down"_s << false << false;
    QTest::newRow("the site answers 503, found while the clip is due") << u"down"_s << true << false;
    QTest::newRow("the site refuses the text") << u"refused"_s << false << false;
    QTest::newRow("the synthesis outlasts the wait") << u"slow"_s << true << true;
    QTest::newRow("the site never answers") << u"stall"_s << true << true;
    QTest::newRow("the answer stops mid-way") << u"partial"_s << true << true;
    QTest::newRow("the site goes away during the fetch") << u"gone"_s << true << true;
    QTest::newRow("the site went away, found before the clip is due") << u"gone"_s << false << true;
}

// A clip whose one request failed, was refused or went silent is not asked
// for a second time. One the site answered with an error is skipped like
// any clip that cannot be played, and the programme goes on to its end; one
// for which the site could not be reached stops the radio there, with the
// connection message, instead of failing every clip after it in turn.
// (Clips the player is given by address count as requests: the player asks
// the site for them.)
void TestRadioProvider::eachClipIsAskedForOnce()
{
    QFETCH(QString, fault);
    QFETCH(bool, waiting);
    QFETCH(bool, unreachable);

    auto site = std::make_unique<FakeServer>();
    FakeServer &server = *site;
    const auto restore = speechFrom(server);
    const QUrl first = speech(texts(kA).at(0));
    const QUrl faulty = speech(texts(kA).at(1));
    const QByteArray faultyQuery = faulty.query(QUrl::FullyEncoded).toLatin1();
    server.setHandler([&](const FakeServer::Request &request) {
        FakeServer::Reply reply;
        reply.contentType = "audio/wav";
        reply.body = "clip:" + request.rawQuery;
        if (fault == u"down") {
            reply.status = 503;
            reply.contentType = "text/html";
            reply.body = "<h1>Service Unavailable</h1>";
            reply.delayMs = waiting ? 200 : 0;
        } else if (request.rawQuery == faultyQuery) {
            if (fault == u"refused") {
                reply.status = 400;
                reply.contentType = "application/json";
                reply.body = R"({"code":"kivora_tts_too_long"})";
            }
            reply.delayMs = fault == u"slow" ? 3000 : 0;
            reply.stall = fault == u"stall" || fault == u"gone";
            reply.stallAfterBytes = fault == u"partial" ? 8 : -1;
        }
        return reply;
    });
    // The site goes down with the faulty clip's request unanswered.
    QList<FakeServer::Request> asked;
    const auto goDown = [&] {
        asked = server.requests();
        site.reset();
    };

    Rig rig(true);
    auto *prefetcher = rig.radio.findChild<ClipPrefetcher *>();
    prefetcher->setTimeout(300);
    QSignalSpy fetched(prefetcher, &ClipPrefetcher::finished);
    // The player's own requests meet the same site: down after the first clip.
    rig.speech->setFailWhen([&](const FakeAudioPlayer::Load &clip) {
        return !clip.fromData && clip.url != first && (fault == u"down" || clip.url == faulty);
    });
    rig.radio.loadPlaylist({kA, kB}, QString());
    rig.playAndSettle();
    QVERIFY(QTest::qWaitFor([&] { return server.requests().size() == 1; }));
    // Otherwise the first clip ends at once, while the fetch is under way.
    if (!waiting) {
        if (fault == u"gone")
            goDown();
        QVERIFY(QTest::qWaitFor([&] { return fetched.count() == 1; }));
    }
    rig.speech->setAutoComplete(true);
    rig.speech->complete();
    if (waiting && fault == u"gone") {
        FakeAudioPlayer::settle();
        QCOMPARE(fetched.count(), 0);
        goDown();
    }
    QVERIFY(QTest::qWaitFor([&] { return !rig.radio.isActive(); }, 5000));
    if (site)
        asked = server.requests();

    const QList<QUrl> programme{first, faulty, speech(texts(kB).at(0)), speech(RadioProvider::closingLine)};
    for (const QUrl &url : programme) {
        const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        int times = 0;
        for (const FakeServer::Request &request : std::as_const(asked))
            times += request.rawQuery == query;
        for (const FakeAudioPlayer::Load &clip : rig.speech->loads())
            times += !clip.fromData && clip.url == url;
        // Past a site that cannot be reached nothing more is asked for.
        const int expected = unreachable && url != first && url != faulty ? 0 : 1;
        QVERIFY2(times == expected, qPrintable(QString::number(times) + u" × "_s + url.toString()));
    }
    // The faulty clip never sounded.
    QVERIFY(!rig.speech->loadedUrls().contains(faulty));
    if (unreachable) {
        // Stopped on it, saying why: play() asks for it again.
        QCOMPARE(rig.radio.failure(), u"تعذّر الاتصال بالخادم. تحقّق من الإنترنت."_s);
        QCOMPARE(rig.radio.index(), 1);
        QCOMPARE(rig.chime->loads().size(), 0);
        QCOMPARE(rig.radio.playing(), false);
    } else {
        // The chime led on to B, and the programme to its end.
        QCOMPARE(rig.radio.failure(), QString());
        QCOMPARE(rig.chime->loads().size(), 1);
        QCOMPARE(rig.radio.index(), 0);
    }
}

// The site's speech action may spend 20 s on a synthesis before it sends
// its first byte: a fetch gives up only after that.
void TestRadioProvider::fetchWaitsLongerThanTheSiteSpeaks()
{
    // Silent for longer than the site may synthesize (20 s), then the clip.
    FakeServer server;
    FakeServer::Reply reply;
    reply.contentType = "audio/mpeg";
    reply.body = QByteArray(4096, '\x5a');
    reply.delayMs = 20500;
    server.setReply(reply);
    ClipPrefetcher prefetcher; // as the radio makes it
    const QUrl url = server.baseUrl().resolved(QUrl(u"/?kivora_tts=slow"_s));
    QSignalSpy finished(&prefetcher, &ClipPrefetcher::finished);
    prefetcher.fetch(url);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().at(1).toBool(), true);
    QCOMPARE(prefetcher.state(url), ClipPrefetcher::State::Ready);
    QCOMPARE(prefetcher.data(url), reply.body);
}

void TestRadioProvider::busySiteIsAskedOnceMore_data()
{
    QTest::addColumn<QList<int>>("statuses");   // of the answers, in turn
    QTest::addColumn<QByteArray>("retryAfter"); // of each 503
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("asked");

    QTest::newRow("busy, then spoken") << QList<int>{503, 200} << QByteArray("1") << true << 2;
    QTest::newRow("busy twice") << QList<int>{503, 503, 200} << QByteArray("0") << false << 2;
    QTest::newRow("busy without a time") << QList<int>{503, 200} << QByteArray() << false << 1;
    QTest::newRow("busy for an hour") << QList<int>{503, 200} << QByteArray("3600") << false << 1;
    QTest::newRow("a date is no wait") << QList<int>{503, 200} << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << false
                                       << 1;
    QTest::newRow("refused") << QList<int>{403, 200} << QByteArray("0") << false << 1;
}

// The site answers 503 with Retry-After while all its speech slots are
// taken: the clip is asked for once more after that wait, then given up
// (and the radio skips it as any clip that cannot be fetched).
void TestRadioProvider::busySiteIsAskedOnceMore()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, retryAfter);
    FakeServer server;
    const QByteArray audio(4096, '\x5a');
    server.setHandler([&server, statuses, retryAfter, audio](const FakeServer::Request &) {
        const int status = statuses.value(server.requests().size() - 1, 200);
        FakeServer::Reply reply;
        reply.status = status;
        if (status == 200) {
            reply.contentType = "audio/mpeg";
            reply.body = audio;
        } else {
            reply.body = R"({"code":"kivora_tts_busy","message":"مشغول"})";
            if (status == 503 && !retryAfter.isEmpty())
                reply.headers.append({"Retry-After", retryAfter});
        }
        return reply;
    });
    ClipPrefetcher prefetcher;
    const QUrl url = server.baseUrl().resolved(QUrl(u"/wp-admin/admin-ajax.php?action=kivora_tts&t=x"_s));
    QSignalSpy finished(&prefetcher, &ClipPrefetcher::finished);
    prefetcher.fetch(url);
    QVERIFY(finished.wait(30000));
    QTEST(finished.first().at(1).toBool(), "ok");
    QTEST(int(server.requests().size()), "asked");
    QFETCH(bool, ok);
    QCOMPARE(prefetcher.state(url), ok ? ClipPrefetcher::State::Ready : ClipPrefetcher::State::Failed);
    if (ok)
        QCOMPARE(prefetcher.data(url), audio);
    else
        QCOMPARE(prefetcher.failure(url), AudioPlayer::Failure::Playback);
    QCOMPARE(finished.size(), 1);
}

void TestRadioProvider::dispose()
{
    Rig rig;
    rig.radio.loadPlaylist({kA, kB}, QString());
    rig.playAndSettle();
    rig.notified();
    rig.radio.dispose();
    QVERIFY(rig.speech.isNull());
    QVERIFY(rig.chime.isNull());
    rig.radio.play();
    rig.radio.next();
    rig.radio.stop();
    rig.radio.readNewArticles({kC});
    QCOMPARE(rig.notified(), 0);
}

QTEST_GUILESS_MAIN(TestRadioProvider)
#include "tst_radio_provider.moc"
