// The radio tab's state against an in-process site: what it asks for, what
// it shows, and what it hands to the radio (played by fake players) when a
// section is chosen, refreshed or fails.

#include "private_storage.h"
#include "fake_audio_player.h"
#include "fake_server.h"
#include "screens/radio_screen.h"
#include "services/api.h"
#include "services/site_config.h"
#include "services/storage.h"
#include "services/tts.h"
#include "state/radio_provider.h"
#include "utils/coro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The rig's options and firstSpeechOf() both use this voice, so an expected speech address can
// differ from the loaded one only in its text.
const QString kVoice = u"ar-EG-SalmaNeural"_s;

// Ids run from 1 to count, and each name carries its id: the seventh section has id 7, the name
// "قسم 7" and a count of 93. The tests can thus tell order and label from the name alone.
QByteArray categoriesJson(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{u"id"_s, i}, {u"name"_s, u"قسم %1"_s.arg(i)}, {u"count"_s, 100 - i}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Articles 1000*section + 1, + 2, ...: each section has its own ids.
QByteArray postsJson(qint64 section, int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i) {
        // Section 7 gives 7001, 7002 and 7003, and no section (0) gives 1, 2 and 3, so the ids in
        // a playlist show which load filled it.
        const qint64 id = section * 1000 + i;
        list.append(QJsonObject{
            {u"id"_s, id},
            {u"title"_s, QJsonObject{{u"rendered"_s, u"عنوان %1"_s.arg(id)}}},
            {u"excerpt"_s, QJsonObject{{u"rendered"_s, u"<p>ملخص</p>"_s}}},
        });
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// The site: 20 sections; posts of the section asked for (0 for all), three
// of each; failures and delays on demand.
struct Site
{
    // The handler captures this and reads failPosts and delayMs as each request comes in, so a
    // test can change them between two loads.
    Site()
    {
        server.setHandler([this](const FakeServer::Request &request) {
            const QString route = request.queryValue(u"rest_route"_s);
            if (route == u"/wp/v2/categories"_s) {
                FakeServer::Reply reply = FakeServer::json(categoriesJson(20));
                reply.delayMs = delayMs;
                return reply;
            }
            // Sections have been answered above, so only article loads fail. This reply ignores
            // delayMs, and its message is the text the failure test expects from error().
            if (failPosts)
                return FakeServer::json(R"({"code":"boom","message":"الخادم مشغول."})", 500);
            // toLongLong() gives 0 for text that is no number, so a request without a section gets
            // articles 1 to 3.
            const qint64 section = request.queryValue(u"categories"_s).toLongLong();
            FakeServer::Reply reply = FakeServer::json(postsJson(section, 3));
            reply.headers.append(std::pair<QByteArray, QByteArray>("X-WP-TotalPages", "1"));
            reply.delayMs = delayMs;
            return reply;
        });
    }

    // Leaves out the request for the sections, so the size of the list is the number of queue
    // loads and last() is the latest of them.
    QList<FakeServer::Request> posts() const
    {
        QList<FakeServer::Request> list;
        for (const FakeServer::Request &r : server.requests())
            if (r.queryValue(u"rest_route"_s) == u"/wp/v2/posts"_s)
                list.append(r);
        return list;
    }

    FakeServer server;
    bool failPosts = false;
    int delayMs = 0;
};

// One screen state wired to a real Api and a real RadioProvider; only the site and the two audio
// players are fakes.
struct Rig
{
    Rig()
        : speech(new FakeAudioPlayer)
        , chime(new FakeAudioPlayer)
        , api(site.server.baseUrl())
        , radio(options())
    {
        chime->setAutoComplete(true);
        state = std::make_unique<RadioScreenState>();
        state->setApi(&api);
        state->setRadio(&radio);
    }

    // Runs in the constructor's initializer list, while radio is being built, so it may read only
    // members declared before radio. Prefetch is off so that loading ahead does not add to the
    // load counts the tests compare exactly.
    RadioProvider::Options options()
    {
        RadioProvider::Options o;
        o.speechPlayer = speech;
        o.chimePlayer = chime;
        o.voice = kVoice;
        o.prefetch = false;
        return o;
    }

    QList<qint64> radioArticles() const { return radio.articleIds(); }

    // The order of these members matters. The site must exist before api takes its address, and
    // the players before options() reads them. The state comes last so that it is destroyed first,
    // while the api and radio it points to still exist.
    Site site;
    QPointer<FakeAudioPlayer> speech;
    QPointer<FakeAudioPlayer> chime;
    Api api;
    RadioProvider radio;
    std::unique_ptr<RadioScreenState> state;
};

// The speech address of an article's first segment (title and excerpt fit one).
QUrl firstSpeechOf(qint64 id)
{
    // For article 7001 the text is "عنوان 7001. ملخص": the title, a full stop, then the excerpt
    // without its paragraph tags.
    return TtsService::url(u"عنوان %1. ملخص"_s.arg(id), kVoice);
}

} // namespace

class TestRadioScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstLoads();
    void chooseSection_data();
    void chooseSection();
    void sameSectionLoadsNothing();
    void failedLoadKeepsTheRadiosPlaylist();
    void resultAfterTheScreenIsGoneChangesNothing();
    void firstQueueLeavesTheHomeProgramme_data();
    void firstQueueLeavesTheHomeProgramme();
    void tileOutsideThePlaylistHandsTheQueueOver();

private:
    PrivateStorage m_storage;
};

void TestRadioScreen::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora radio screen tests"_s));
    // Speech addresses point nowhere: the players are fakes.
    SiteConfig::setBaseUrl(QUrl(u"http://127.0.0.1:9"_s));
}

void TestRadioScreen::firstLoads()
{
    Rig rig;
    // The delay has to be longer than the 250 ms allowed below for both requests to arrive. If the
    // second one waited for the first answer, it would go out after 300 ms at the earliest and the
    // check would fail.
    rig.site.delayMs = 300;
    QVERIFY(rig.state->loading());
    QVERIFY(rig.state->loadingCategories());

    // A QCoro task starts running at once, so the requests go out while the test waits below. The
    // task is kept so that its end can be awaited later.
    QCoro::Task<void> init = rig.state->initTask();
    // Both requests are out before either answers.
    QTRY_COMPARE_WITH_TIMEOUT(rig.site.server.requests().size(), 2, 250);
    QVERIFY(rig.state->loading());
    QVERIFY(rig.state->loadingCategories());
    blockingWait(std::move(init));

    QVERIFY(!rig.state->loading());
    QVERIFY(!rig.state->loadingCategories());
    QCOMPARE(rig.state->error(), QString());
    // At most 18 sections, in the order the site sent them.
    QCOMPARE(rig.state->categories().size(), 18);
    QCOMPARE(rig.state->categories().first().name, u"قسم 1"_s);
    // The site sends 20 sections, so the last two, 19 and 20, are cut off.
    QCOMPARE(rig.state->categories().last().name, u"قسم 18"_s);
    // All sections, 20 to a queue.
    const FakeServer::Request posts = rig.site.posts().value(0);
    QCOMPARE(posts.queryValue(u"per_page"_s), u"20"_s);
    QCOMPARE(posts.queryValue(u"page"_s), u"1"_s);
    QVERIFY(!posts.hasQuery(u"categories"_s));
    QCOMPARE(rig.state->queue().size(), 3);
    QCOMPARE(rig.state->queue().first().id, 1);
    // The radio holds the queue, idle, under the default label.
    QCOMPARE(rig.radioArticles(), (QList<qint64>{1, 2, 3}));
    QCOMPARE(rig.radio.label(), u"راديو كيفورا"_s);
    QVERIFY(!rig.radio.playing());
    QVERIFY(rig.speech->loads().isEmpty());
}

void TestRadioScreen::chooseSection_data()
{
    QTest::addColumn<QString>("radioState");
    QTest::addColumn<QVariant>("section");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("restarted");

    // The section is a QVariant because setCategory() also takes an empty one, meaning all
    // sections.
    QTest::newRow("playing: restarted on the new first segment") << u"playing"_s << QVariant(7) << u"قسم 7"_s << true;
    QTest::newRow("paused: playlist replaced, nothing starts") << u"paused"_s << QVariant(7) << u"قسم 7"_s << false;
    QTest::newRow("idle: playlist replaced, nothing starts") << u"idle"_s << QVariant(7) << u"قسم 7"_s << false;
    // The site has articles for section 19, but the list was cut at 18, so there is no name to use
    // as a label.
    QTest::newRow("a section not offered: the default label")
        << u"idle"_s << QVariant(19) << u"راديو كيفورا"_s << false;
}

void TestRadioScreen::chooseSection()
{
    QFETCH(QString, radioState);
    QFETCH(QVariant, section);
    QFETCH(QString, label);
    QFETCH(bool, restarted);

    Rig rig;
    blockingWait(rig.state->initTask());
    // The radio somewhere inside the old playlist.
    rig.radio.playArticleId(2);
    FakeAudioPlayer::settle();
    // Puts the old clip part of the way through, so that a later play which merely resumed it
    // would be noticed.
    rig.speech->reportPosition(800);
    if (radioState == u"paused"_s)
        rig.radio.pause();
    else if (radioState == u"idle"_s)
        rig.radio.stop();
    // Counted after the pause or stop, so that any further load comes from the change of section.
    const qsizetype loadsBefore = rig.speech->loads().size();

    rig.state->setCategory(section);
    // setCategory() gives no task to await. This wait relies on loading() being true by the time
    // that call returns; otherwise it would end before the answer is in.
    QTRY_VERIFY(!rig.state->loading());
    FakeAudioPlayer::settle();

    QCOMPARE(rig.site.posts().last().queryValue(u"categories"_s), section.toString());
    const qint64 first = section.toLongLong() * 1000 + 1;
    QCOMPARE(rig.radioArticles(), (QList<qint64>{first, first + 1, first + 2}));
    QCOMPARE(rig.radio.label(), label);
    // Article 2 was at index 1 of the old playlist; the new one starts again from its first
    // article.
    QCOMPARE(rig.radio.index(), 0);
    QCOMPARE(rig.radio.playing(), restarted);
    if (restarted) {
        QCOMPARE(rig.speech->currentUrl(), firstSpeechOf(first));
        QVERIFY(rig.radio.isActive());
    } else {
        QCOMPARE(rig.speech->loads().size(), loadsBefore);
        // A later play starts the new playlist, not the old clip.
        rig.radio.play();
        FakeAudioPlayer::settle();
        QCOMPARE(rig.speech->currentUrl(), firstSpeechOf(first));
    }
}

void TestRadioScreen::sameSectionLoadsNothing()
{
    Rig rig;
    blockingWait(rig.state->initTask());
    blockingWait(rig.state->setCategoryTask(4));
    // One load from initTask() and one for section 4.
    QCOMPARE(rig.site.posts().size(), 2);

    rig.state->setCategory(4);
    // Gives a request that should not have been sent time to reach the server; a count taken at
    // once would miss it.
    QTest::qWait(50);
    QCOMPARE(rig.site.posts().size(), 2);
    QVERIFY(!rig.state->loading());
    // Back to all sections loads again, once.
    rig.state->setCategory(QVariant());
    QTRY_COMPARE(rig.site.posts().size(), 3);
    QVERIFY(!rig.site.posts().last().hasQuery(u"categories"_s));
    QTRY_VERIFY(!rig.state->loading());
    QCOMPARE(rig.radio.label(), u"راديو كيفورا"_s);
    rig.state->setCategory(QVariant());
    QTest::qWait(50);
    QCOMPARE(rig.site.posts().size(), 3);
}

void TestRadioScreen::failedLoadKeepsTheRadiosPlaylist()
{
    Rig rig;
    blockingWait(rig.state->initTask());
    rig.radio.play();
    FakeAudioPlayer::settle();
    const QUrl playing = rig.speech->currentUrl();

    rig.site.failPosts = true;
    // A failed load still ends its task normally: the failure shows in error(), not as an
    // exception from the wait.
    blockingWait(rig.state->setCategoryTask(7));
    QCOMPARE(rig.state->error(), u"الخادم مشغول."_s);
    QVERIFY(!rig.state->loading());
    // The radio goes on with what it had.
    QCOMPARE(rig.radioArticles(), (QList<qint64>{1, 2, 3}));
    QCOMPARE(rig.radio.label(), u"راديو كيفورا"_s);
    QVERIFY(rig.radio.playing());
    QCOMPARE(rig.speech->currentUrl(), playing);
    // The single load is the one play() made, so the clip was not started over.
    QCOMPARE(rig.speech->loads().size(), 1);

    // Retry once the site answers again.
    rig.site.failPosts = false;
    // Section 7 stays chosen although its load failed, so a plain reload asks for it again and
    // brings 7001 to 7003.
    blockingWait(rig.state->loadQueueTask());
    QCOMPARE(rig.state->error(), QString());
    QCOMPARE(rig.radioArticles(), (QList<qint64>{7001, 7002, 7003}));
}

void TestRadioScreen::resultAfterTheScreenIsGoneChangesNothing()
{
    Rig rig;
    blockingWait(rig.state->initTask());
    rig.site.delayMs = 200;
    rig.state->setCategory(7);
    QTRY_COMPARE(rig.site.posts().size(), 2);
    rig.state.reset();
    // Once its answer has been read: the radio keeps what it had.
    QTRY_COMPARE(rig.api.requestsUnderWay(), 0);
    QCOMPARE(rig.radioArticles(), (QList<qint64>{1, 2, 3}));
}

void TestRadioScreen::firstQueueLeavesTheHomeProgramme_data()
{
    QTest::addColumn<QString>("radioState");
    QTest::newRow("the reader pressed play while the queue was on its way") << u"playing"_s;
    QTest::newRow("paused in it") << u"paused"_s;
    QTest::newRow("idle, the home's programme loaded") << u"idle"_s;
    QTest::newRow("no playlist yet") << u"empty"_s;
}

// At launch the radio tab loads its queue while the reader, on the home
// tab, may already be listening to what the home's radio card offered: the
// tab's first answer replaces (and restarts) nothing. Only a radio with no
// playlist at all gets it.
void TestRadioScreen::firstQueueLeavesTheHomeProgramme()
{
    QFETCH(QString, radioState);

    Rig rig;
    rig.site.delayMs = 200;
    Article home;
    home.id = 90;
    home.title = u"خبر الصفحة الأولى"_s;
    if (radioState != u"empty")
        rig.radio.loadPlaylist({home}, u"أخبار اليوم"_s);

    QCoro::Task<void> init = rig.state->initTask();
    QTRY_COMPARE(rig.site.posts().size(), 1);
    if (radioState == u"playing" || radioState == u"paused") {
        rig.radio.play();
        FakeAudioPlayer::settle();
        rig.speech->reportPosition(700);
    }
    if (radioState == u"paused")
        rig.radio.pause();
    const QList<QUrl> loads = rig.speech->loadedUrls();
    const bool playing = rig.radio.playing();
    blockingWait(std::move(init));
    FakeAudioPlayer::settle();

    QCOMPARE(rig.state->queue().size(), 3);
    QCOMPARE(rig.speech->loadedUrls(), loads);
    QCOMPARE(rig.radio.playing(), playing);
    if (radioState == u"empty") {
        QCOMPARE(rig.radioArticles(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(rig.radio.label(), u"راديو كيفورا"_s);
    } else {
        QCOMPARE(rig.radioArticles(), QList<qint64>{90});
        QCOMPARE(rig.radio.label(), u"أخبار اليوم"_s);
        QCOMPARE(rig.radio.position(), radioState == u"idle" ? 0 : 700);
    }
}

// A tile of the queue plays its article even when the radio holds another
// programme: the queue is handed over first, under the tab's label.
void TestRadioScreen::tileOutsideThePlaylistHandsTheQueueOver()
{
    Rig rig;
    Article home;
    home.id = 90;
    home.title = u"خبر الصفحة الأولى"_s;
    rig.radio.loadPlaylist({home}, u"أخبار اليوم"_s);
    blockingWait(rig.state->initTask());
    QCOMPARE(rig.radioArticles(), QList<qint64>{90});

    // Not in the queue either: nothing.
    rig.state->playArticle(7);
    FakeAudioPlayer::settle();
    QVERIFY(rig.speech->loads().isEmpty());
    QCOMPARE(rig.radioArticles(), QList<qint64>{90});

    rig.state->playArticle(2);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radioArticles(), (QList<qint64>{1, 2, 3}));
    QCOMPARE(rig.radio.label(), u"راديو كيفورا"_s);
    QCOMPARE(rig.radio.currentArticleId(), qint64(2));
    QVERIFY(rig.radio.playing());
    QCOMPARE(rig.speech->loadedUrls(), QList<QUrl>{firstSpeechOf(2)});

    // One the radio holds: played where it is.
    rig.state->playArticle(3);
    FakeAudioPlayer::settle();
    QCOMPARE(rig.radioArticles(), (QList<qint64>{1, 2, 3}));
    QCOMPARE(rig.speech->currentUrl(), firstSpeechOf(3));
}

QTEST_GUILESS_MAIN(TestRadioScreen)
#include "tst_radio_screen.moc"
