// The new-article poller against an in-process site whose latest articles
// the tests control: what one check asks for, what it announces, what it
// hands to the radio and what it stores; failures, overlapping checks, the
// periodic timer and the stored preferences it starts from. Announcements
// reach a notification service on the tests' own session bus.

#include "private_storage.h"
#include "app.h"
#include "fake_audio_player.h"
#include "fake_notification_service.h"
#include "fake_server.h"
#include "services/api.h"
#include "services/notification_service.h"
#include "services/storage.h"
#include "state/notification_provider.h"
#include "state/radio_provider.h"
#include "utils/coro.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <map>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Ids = QList<qint64>;

// Both ends count, so range(101, 106) holds six ids; a `from` above `to` gives an empty list.
Ids range(qint64 from, qint64 to)
{
    Ids ids;
    for (qint64 id = from; id <= to; ++id)
        ids.append(id);
    return ids;
}

// Section 7's name as the site sends it: with markup-like characters.
constexpr const char *kSportsName = "رياضة &amp; &lt;ملاعب&gt;";

// The site's latest articles: each published id is a post in section 3
// (odd ids) or 7 (even ids). Answers the way WordPress does, newest first,
// one page of `per_page`.
class Site
{
public:
    // None serves the published posts. ServerError answers with status 500, NotAList with an
    // object where a list belongs, and BadPost with a list whose one post has a text id; the last
    // two leave the reply's status at its default, so only the body can make the check fail.
    enum class Failure { None, ServerError, NotAList, BadPost };

    // The handler keeps `this` and reads posts, failure and delayMs afresh at each request, so a
    // test can change them between two checks. The Site must stay where it was built.
    Site()
    {
        server.setHandler([this](const FakeServer::Request &request) { return answer(request); });
    }

    // Adds to what is already published; an id published again gets a fresh post in place of its
    // old one, including any title a test had edited.
    void publish(const Ids &ids)
    {
        for (qint64 id : ids)
            posts[id] = post(id);
    }

    // Requests for the latest articles so far.
    QList<FakeServer::Request> postRequests() const
    {
        // Builds a new list at each call, so a caller holds a snapshot that doesn't grow with
        // later requests.
        QList<FakeServer::Request> found;
        for (const auto &request : server.requests())
            if (request.queryValue(u"rest_route"_s) == u"/wp/v2/posts"_s)
                found.append(request);
        return found;
    }

    FakeServer server;
    // Ordered by id, which is what lets answer() walk it backwards to serve the newest first; the
    // order of ids in publish() has no effect. Tests also edit single posts here, as for blank
    // titles.
    std::map<qint64, Json> posts;
    Failure failure = Failure::None;
    // Holds back each answer, failures included, for as long as it is set. Tests use it to keep a
    // check running while they act on the provider.
    int delayMs = 0;
    // The next answer sends its headers and then nothing more.
    bool stallNext = false;

private:
    static Json post(qint64 id)
    {
        Json json = Json::object();
        json["id"] = id;
        // The same date for each post: only the id tells newer from older here.
        json["date_gmt"] = "2026-12-15T05:00:00";
        json["title"] = {{"rendered", (u"خبر رقم "_s + QString::number(id)).toStdString()}};
        json["excerpt"] = {{"rendered", "<p>تفاصيل الخبر.</p>"}};
        // The parity decides the section, so 101 is in section 3 and 102 in section 7; the
        // expected ids of the tests that follow section 7 rest on this.
        const int section = id % 2 ? 3 : 7;
        json["categories"] = Json::array({section});
        Json term = {{"id", section}, {"taxonomy", "category"}, {"name", section == 3 ? "اقتصاد" : kSportsName}};
        // The terms sit in a list of lists, one inner list for each taxonomy, the way WordPress
        // embeds them. The explicit arrays keep this nesting even with a single term.
        json["_embedded"] = {{"wp:term", Json::array({Json::array({term})})}};
        return json;
    }

    // Chooses the reply from the current failure first, then builds a page from the posts. The
    // request's `page` number isn't read: the newest posts are served whatever page is asked for.
    FakeServer::Reply answer(const FakeServer::Request &request)
    {
        FakeServer::Reply reply;
        reply.delayMs = delayMs;
        // The exchange clears the flag as it reads it, so exactly one answer stalls and the one
        // after it is sent whole. Zero stops the body before its first byte; -1 lets it all
        // through.
        reply.stallAfterBytes = std::exchange(stallNext, false) ? 0 : -1;
        switch (failure) {
        case Failure::ServerError:
            reply.status = 500;
            reply.body = R"({"code":"internal_server_error","message":"<p>خطأ في الخادم</p>"})";
            return reply;
        case Failure::NotAList: reply.body = R"({"id":1})"; return reply;
        case Failure::BadPost: reply.body = R"([{"id":"مئة"}])"; return reply;
        case Failure::None: break;
        }
        // A missing or unreadable per_page becomes 0, which leaves the page empty and makes the
        // page count below skip its division.
        const int perPage = request.queryValue(u"per_page"_s).toInt();
        Json page = Json::array();
        for (auto it = posts.rbegin(); it != posts.rend() && int(page.size()) < perPage; ++it)
            page.push_back(it->second);
        reply.body = JsonRead::serialize(page);
        // Rounds up: 30 posts at 20 a page give (30 + 19) / 20 = 2 pages. An empty site gives 0,
        // which the header below raises to 1.
        const qsizetype pages = perPage > 0 ? (qsizetype(posts.size()) + perPage - 1) / perPage : 1;
        reply.headers.append({"X-WP-TotalPages", QByteArray::number(std::max<qsizetype>(1, pages))});
        return reply;
    }
};

// A radio on silent players, to see what the poller hands it.
std::unique_ptr<RadioProvider> silentRadio()
{
    RadioProvider::Options options;
    options.speechPlayer = new FakeAudioPlayer;
    options.chimePlayer = new FakeAudioPlayer;
    options.voice = u"ar-EG-SalmaNeural"_s;
    options.prefetch = false;
    return std::make_unique<RadioProvider>(options);
}

// Fields left out of the JSON take their defaults; "{}" therefore gives switched-off preferences,
// which several tests store to have a provider that starts idle.
NotificationPrefs prefsFrom(const QString &json)
{
    return NotificationPrefs::fromJson(JsonRead::parse(json.toUtf8()));
}

// Everything a check lets out: announcements, and `checking` at each notification.
struct Watch
{
    // Sees only what is emitted after it is built. A check started by the provider's constructor
    // has already reported its start, so such a check leaves a single false in `checking`. Build
    // it after the provider, as the lambda also keeps that pointer.
    explicit Watch(NotificationProvider *provider)
    {
        QObject::connect(provider, &NotificationProvider::announced, &context,
                         [this](const Article &a) { announced.append(a.id); });
        QObject::connect(provider, &NotificationProvider::changed, &context,
                         [this, provider] { checking.append(provider->checking()); });
    }

    // The receiver of both connections: they end when it is destroyed along with the Watch, so no
    // signal can reach the lists afterwards.
    QObject context;
    Ids announced;
    // Gets an entry at each changed() signal, whatever caused it; a change of preferences outside
    // a check adds a false too.
    QList<bool> checking;
};

const QList<bool> kOneCheck{true, false};

} // namespace

// Qt Test runs the slots in the order declared, with init() before each test and each data row.
// Each test builds its own site, Api, radio and provider; what they share is the storage file and
// the static state of Storage, NotificationService and AppScope.
class TestNotificationProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startsFromTheStoredPreferences_data();
    void startsFromTheStoredPreferences();
    void firstCheckEverOnlyStoresTheNewest();
    void newArticles_data();
    void newArticles();
    void failedCheckKeepsTheStoredId_data();
    void failedCheckKeepsTheStoredId();
    void overlappingChecksAreSkipped();
    void disabledChecksNothing();
    void changesDuringACheckApplyToItsRest();
    void destroyedDuringACheckStoresNothing();
    void onlySwitchingOnStartsPolling();
    void pollsEveryPeriodUntilSwitchedOff();
    void periodFromTheEnvironment();
    void stalledCheckEndsAndTheNextTickChecksAgain();
    void returnsToTheForegroundCheckAtMostOncePerGap();
    // Stands before the tests that call NotificationService::init(), since its first step expects
    // a service that hasn't been prepared yet.
    void enableWithPermission();
    void announcementsReachTheNotificationService_data();
    void announcementsReachTheNotificationService();
    void untitledArticlesAreAnnouncedAsUntitled();
    void choosingANotificationOpensItsArticle();
    void withoutANotificationServiceThePollerGoesOn();

private:
    // The stored state a provider starts from.
    void store(const QString &prefs, qint64 lastNotified);

    PrivateStorage m_storage;
};

// Runs once, before the first init(), which needs the storage's file path. If it fails, Qt Test
// runs none of the tests.
void TestNotificationProvider::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora notification tests"_s));
}

// Gives each test and each data row a storage with no preferences and no last id. Storage is
// closed before its file is removed and opened again after, so nothing it held from the previous
// test carries over.
void TestNotificationProvider::init()
{
    Storage::close();
    QFile::remove(m_storage.filePath(u"Kivora/kivora.conf"_s));
    blockingWait(Storage::init());
}

// Must run before the provider is built in tests that expect it to start enabled, because the
// provider decides in its constructor whether to poll.
void TestNotificationProvider::store(const QString &prefs, qint64 lastNotified)
{
    Storage::setNotificationPrefs(prefsFrom(prefs));
    // Zero stands for "no check has ever succeeded" and is left unwritten, so the provider meets a
    // storage without the entry.
    if (lastNotified)
        Storage::setLastNotifiedId(lastNotified);
}

void TestNotificationProvider::startsFromTheStoredPreferences_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("polling");
    QTest::newRow("enabled") << uR"({"enabled":true,"keywords":["نفط"]})"_s << true;
    QTest::newRow("disabled") << uR"({"enabled":false})"_s << false;
    // The null string makes the test skip its raw write, so the storage stays as init() left it.
    QTest::newRow("nothing stored") << QString() << false;
    // One field of the wrong type spoils the whole value: although `enabled` is true in it, the
    // provider starts switched off.
    QTest::newRow("unreadable: a text section id") << uR"({"enabled":true,"categoryIds":["3"]})"_s << false;
}

void TestNotificationProvider::startsFromTheStoredPreferences()
{
    QFETCH(QString, stored);
    QFETCH(bool, polling);
    if (!stored.isEmpty()) {
        // Written raw, as another run (or a damaged file) left it.
        QSettings raw(m_storage.filePath(u"Kivora/kivora.conf"_s), QSettings::IniFormat);
        raw.setValue(u"notif_prefs"_s, stored);
        // The value must be on disk before Storage is closed and opened again, since that
        // reopening is what makes it read the file.
        raw.sync();
        Storage::close();
        blockingWait(Storage::init());
    }
    Site site;
    site.publish(range(1, 5));
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    // The provider works through plain pointers to the Api and the radio, so both are declared
    // before it and, being locals, destroyed after it. The other tests keep the same order.
    NotificationProvider provider(&api, radio.get());
    QCOMPARE(provider.polling(), polling);
    QCOMPARE(provider.prefs().enabled, polling);
    // An enabled poller checks at once, during start-up.
    QCOMPARE(provider.checking(), polling);
    QTRY_VERIFY(!provider.checking());
    // Together with the count at the site this covers both sides: no request still on its way, and
    // none that has arrived unexpectedly.
    QCOMPARE(api.requestsUnderWay(), 0);
    QCOMPARE(site.postRequests().size(), polling ? 1 : 0);
}

void TestNotificationProvider::firstCheckEverOnlyStoresTheNewest()
{
    Site site;
    // Out of order on purpose: the newest is the highest id, 57, neither the first nor the last
    // published.
    site.publish({40, 41, 57, 43});
    // Reading aloud is on, so a silent radio below comes from this being the first check and not
    // from the preferences.
    store(uR"({"enabled":true,"autoRead":true})"_s, 0);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    // An hour is far longer than the test, so the timer never ticks in it and the only check is
    // the one at start-up. Other tests use the same period for the same reason.
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    Watch watch(&provider);
    QTRY_VERIFY(!provider.checking());

    QCOMPARE(Storage::lastNotifiedId(), 57);
    QCOMPARE(watch.announced, Ids());
    QVERIFY(!radio->hasPlaylist());
    QCOMPARE(watch.checking, QList<bool>{false}); // its start was before the watch

    // What it asked for: the first page of the 20 latest, nothing filtered.
    QCOMPARE(site.postRequests().size(), 1);
    // Copied, not bound by reference: the list it comes from is a temporary that is gone at the
    // end of this statement.
    const FakeServer::Request request = site.postRequests().constFirst();
    QCOMPARE(request.method, "GET");
    QCOMPARE(request.queryValue(u"page"_s), u"1"_s);
    QCOMPARE(request.queryValue(u"per_page"_s), u"20"_s);
    for (const QString &filter : {u"categories"_s, u"tags"_s, u"author"_s, u"search"_s})
        QVERIFY2(!request.hasQuery(filter), qPrintable(filter));
}

void TestNotificationProvider::newArticles_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<Ids>("published");
    QTest::addColumn<Ids>("announced");
    QTest::addColumn<Ids>("readAloud");
    QTest::addColumn<qint64>("stored");

    // Of the 30 published the page holds 91 to 110, and 101 to 110 are newer than the stored 100.
    // Announcements stop at six, starting from the oldest, while the radio gets all ten and the
    // stored id moves to the newest.
    QTest::newRow("ten new matching: six oldest announced, all ten read")
        << uR"({"enabled":true,"autoRead":true})"_s << qint64(100) << range(81, 110) << range(101, 106)
        << range(101, 110) << qint64(110);
    QTest::newRow("ten new matching, reading aloud off")
        << uR"({"enabled":true})"_s << qint64(100) << range(81, 110) << range(101, 106) << Ids() << qint64(110);
    // Section 7 has the even ids, five of the ten new ones, which is below the limit of six: all
    // are announced. The limit thus counts matching articles, not new ones.
    QTest::newRow("only the followed section")
        << uR"({"enabled":true,"autoRead":true,"categoryIds":[7]})"_s << qint64(100) << range(81, 110)
        << Ids{102, 104, 106, 108, 110} << Ids{102, 104, 106, 108, 110} << qint64(110);
    // Without this advance the same ten articles would be weighed again at each check, and
    // announced late if the user later followed their section.
    QTest::newRow("new but not matching still advances the id")
        << uR"({"enabled":true,"autoRead":true,"categoryIds":[99]})"_s << qint64(100) << range(81, 110) << Ids()
        << Ids() << qint64(110);
    // The page holds 111 to 130, so 101 to 110 are new but never seen. The stored id still moves
    // to 130, which passes them over for good.
    QTest::newRow("more than 20 since the last check: only the first page")
        << uR"({"enabled":true,"autoRead":true})"_s << qint64(100) << range(81, 130) << range(111, 116)
        << range(111, 130) << qint64(130);
    QTest::newRow("nothing newer") << uR"({"enabled":true,"autoRead":true})"_s << qint64(110) << range(81, 110) << Ids()
                                   << Ids() << qint64(110);
    // The stored id never goes back: lowering it to 110 would make articles up to 500 count as new
    // again.
    QTest::newRow("stored id beyond the site's newest")
        << uR"({"enabled":true,"autoRead":true})"_s << qint64(500) << range(81, 110) << Ids() << Ids() << qint64(500);
    QTest::newRow("an empty site") << uR"({"enabled":true,"autoRead":true})"_s << qint64(100) << Ids() << Ids() << Ids()
                                   << qint64(100);
}

void TestNotificationProvider::newArticles()
{
    QFETCH(QString, prefs);
    QFETCH(qint64, last);
    QFETCH(Ids, published);
    QFETCH(Ids, announced);
    QFETCH(Ids, readAloud);
    QFETCH(qint64, stored);

    Site site;
    site.publish(published);
    // Stored switched off, so the constructor starts no check and the Watch is in place before the
    // first one begins.
    store(u"{}"_s, last);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    Watch watch(&provider);

    provider.updatePrefs(prefsFrom(prefs)); // switching on checks at once
    QTRY_VERIFY(!provider.checking());
    QCOMPARE(watch.announced, announced);
    QCOMPARE(radio->articleIds(), readAloud);
    QCOMPARE(Storage::lastNotifiedId(), stored);
    QCOMPARE(watch.checking, (QList<bool>{false, true, false})); // the new prefs, then the check

    // The next check with nothing published meanwhile finds nothing: what
    // was passed over (or left off the page) stays passed over.
    blockingWait(provider.checkNow());
    // The watch adds up announcements over both checks, so an unchanged list means that the second
    // one announced nothing.
    QCOMPARE(watch.announced, announced);
    QCOMPARE(radio->articleIds(), readAloud);
    QCOMPARE(Storage::lastNotifiedId(), stored);
    QCOMPARE(site.postRequests().size(), 2);
}

void TestNotificationProvider::failedCheckKeepsTheStoredId_data()
{
    QTest::addColumn<int>("failure"); // Site::Failure, or -1: nothing listens
    QTest::addColumn<qint64>("last");
    QTest::newRow("server error") << int(Site::Failure::ServerError) << qint64(100);
    QTest::newRow("not a list") << int(Site::Failure::NotAList) << qint64(100);
    // A single unreadable post fails the whole check; the id isn't advanced on part of a page.
    QTest::newRow("a post of the wrong shape") << int(Site::Failure::BadPost) << qint64(100);
    QTest::newRow("no connection") << -1 << qint64(100);
    QTest::newRow("first check ever, server error") << int(Site::Failure::ServerError) << qint64(0);
}

void TestNotificationProvider::failedCheckKeepsTheStoredId()
{
    QFETCH(int, failure);
    QFETCH(qint64, last);

    Site site;
    site.publish(range(95, 110));
    // -1 is no value of the enum: that row leaves the site healthy and points the Api at an origin
    // where nothing listens.
    site.failure = failure < 0 ? Site::Failure::None : Site::Failure(failure);
    store(uR"({"enabled":true,"autoRead":true})"_s, last);
    Api api(failure < 0 ? FakeServer::closedOrigin() : site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    Watch watch(&provider);
    // Holds for each row, even without a connection, because no events have been processed since
    // the constructor started the check.
    QVERIFY(provider.checking());
    QTRY_VERIFY(!provider.checking());
    QCOMPARE(watch.checking, QList<bool>{false});
    // Also holds for 0: a failed first check doesn't count as the first, so the next one to
    // succeed still only stores the newest.
    QCOMPARE(Storage::lastNotifiedId(), last);
    QCOMPARE(watch.announced, Ids());
    QVERIFY(!radio->hasPlaylist());

    // Once the site answers again, the same articles are considered.
    if (failure < 0)
        return;
    site.failure = Site::Failure::None;
    blockingWait(provider.checkNow());
    QCOMPARE(watch.checking, (QList<bool>{false, true, false}));
    QCOMPARE(Storage::lastNotifiedId(), 110);
    // With 100 stored, the retry announces the six oldest of 101 to 110. With 0 it is the first
    // successful check, which stores 110 and announces nothing.
    QCOMPARE(watch.announced, last ? range(101, 106) : Ids());
}

void TestNotificationProvider::overlappingChecksAreSkipped()
{
    Site site;
    site.publish(range(95, 110));
    // Long enough for both extra calls to come while the first check still waits for its answer.
    site.delayMs = 300;
    store(uR"({"enabled":true,"autoRead":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    Watch watch(&provider);
    QVERIFY(provider.checking());

    // The application comes back to the foreground twice meanwhile.
    blockingWait(provider.checkNow());
    blockingWait(provider.checkNow());
    // The two calls came back without waiting for the running check; had they queued behind it, it
    // would be over by now.
    QVERIFY(provider.checking());
    QTRY_VERIFY(!provider.checking());
    QCOMPARE(api.requestsUnderWay(), 0);

    // One request, one end of a check and each article once: a skipped call leaves no trace and
    // isn't made up for later.
    QCOMPARE(site.postRequests().size(), 1);
    QCOMPARE(watch.checking, QList<bool>{false});
    QCOMPARE(watch.announced, range(101, 106));
    QCOMPARE(radio->articleIds(), range(101, 110));
}

void TestNotificationProvider::disabledChecksNothing()
{
    Site site;
    site.publish(range(95, 110));
    store(uR"({"enabled":false,"autoRead":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    Watch watch(&provider);
    blockingWait(provider.checkNow());
    QCOMPARE(api.requestsUnderWay(), 0);
    QVERIFY(site.postRequests().isEmpty());
    // A check while switched off doesn't even emit changed(), so nothing bound to `checking`
    // flickers.
    QVERIFY(watch.checking.isEmpty());
    QCOMPARE(Storage::lastNotifiedId(), 100);
}

void TestNotificationProvider::changesDuringACheckApplyToItsRest()
{
    Site site;
    site.publish(range(95, 110));
    // Keeps the page on its way until the preferences have been changed; the outcome depends on
    // the provider reading them after the answer, not when it asks.
    site.delayMs = 300;
    store(uR"({"enabled":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    Watch watch(&provider);
    QVERIFY(provider.checking());

    // Switched off, with reading aloud and one section chosen, while the
    // page is on its way: polling stops, the running check completes with
    // the new choices.
    provider.updatePrefs(prefsFrom(uR"({"enabled":false,"autoRead":true,"categoryIds":[7]})"_s));
    QVERIFY(!provider.polling());
    QTRY_VERIFY(!provider.checking());
    // Under the old preferences these would have been 101 to 106. The new section filter leaves
    // the five even ids, and the radio gets them although reading aloud was off when the check
    // began.
    QCOMPARE(watch.announced, (Ids{102, 104, 106, 108, 110}));
    QCOMPARE(radio->articleIds(), (Ids{102, 104, 106, 108, 110}));
    QCOMPARE(Storage::lastNotifiedId(), 110);
}

void TestNotificationProvider::destroyedDuringACheckStoresNothing()
{
    Site site;
    site.publish(range(95, 110));
    site.delayMs = 200;
    store(uR"({"enabled":true,"autoRead":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    // The options are named in full because make_unique can't pass on a bare braced list as the
    // constructor's argument.
    auto provider = std::make_unique<NotificationProvider>(&api, radio.get(), NotificationProvider::Options{1h});
    QVERIFY(provider->checking());
    QCOMPARE(api.requestsUnderWay(), 1);
    // Destroys the provider while its check waits for the answer. The Api and the radio live on,
    // so the request can still finish, but the rest of the check must touch neither the storage
    // nor the radio.
    provider.reset();
    // Its answer arrives and is read after the provider has gone.
    QTRY_COMPARE(api.requestsUnderWay(), 0);
    QCOMPARE(site.postRequests().size(), 1);
    QCOMPARE(Storage::lastNotifiedId(), 100);
    QVERIFY(!radio->hasPlaylist());
}

void TestNotificationProvider::onlySwitchingOnStartsPolling()
{
    Site site;
    site.publish(range(95, 110));
    store(u"{}"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    QVERIFY(!provider.polling());

    // copyWith() replaces just the fields named and keeps the others, so each step of this test
    // changes one thing at a time.
    provider.updatePrefs(provider.prefs().copyWith({.enabled = true}));
    QVERIFY(provider.polling());
    QTRY_VERIFY(!provider.checking());
    QCOMPARE(site.postRequests().size(), 1);

    // Other changes while enabled leave polling as it is: no new start, so no extra check.
    provider.updatePrefs(provider.prefs().copyWith({.keywords = QStringList{u"نفط"_s}}));
    // Sets `enabled` to true while it already is: only the step from off to on counts as switching
    // on, so the timer isn't restarted and no check runs.
    provider.updatePrefs(provider.prefs().copyWith({.enabled = true, .sound = false}));
    // A check starts its request at once: none is under way.
    QCOMPARE(api.requestsUnderWay(), 0);
    QVERIFY(provider.polling());
    QCOMPARE(site.postRequests().size(), 1);
    // Each change was saved at once.
    QVERIFY(Storage::notificationPrefs() == provider.prefs());
    QCOMPARE(Storage::notificationPrefs().keywords, QStringList{u"نفط"_s});

    provider.updatePrefs(provider.prefs().copyWith({.enabled = false}));
    QVERIFY(!provider.polling());
    QVERIFY(!Storage::notificationPrefs().enabled);
    provider.updatePrefs(provider.prefs().copyWith({.enabled = true}));
    QTRY_VERIFY(!provider.checking());
    // Switching off and on again is a new start, with a check at once: the second request, long
    // before the hour is up.
    QCOMPARE(site.postRequests().size(), 2);
}

void TestNotificationProvider::pollsEveryPeriodUntilSwitchedOff()
{
    Site site;
    site.publish(range(95, 110));
    store(u"{}"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 150ms});
    // Disabled: no timer, and nothing fetched.
    QVERIFY(!provider.polling());
    QCOMPARE(api.requestsUnderWay(), 0);
    QVERIFY(site.postRequests().isEmpty());

    provider.updatePrefs(provider.prefs().copyWith({.enabled = true}));
    // One check at the start and at least three ticks. The test asks for "at least" because
    // further ticks may come before the condition is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(site.postRequests().size() >= 4, 5000);

    provider.updatePrefs(provider.prefs().copyWith({.enabled = false}));
    QVERIFY(!provider.polling()); // the timer is gone
    // Switching off doesn't cancel a check already under way. Both waits let it finish, so that
    // the count taken next can't grow by itself.
    QTRY_VERIFY(!provider.checking());
    QTRY_COMPARE(api.requestsUnderWay(), 0);
    const qsizetype seen = site.postRequests().size();
    // Switched off, a check (the foreground's, say) asks nothing.
    blockingWait(provider.checkNow());
    QCOMPARE(api.requestsUnderWay(), 0);
    QCOMPARE(site.postRequests().size(), seen);
}

void TestNotificationProvider::periodFromTheEnvironment()
{
    // The app's own poller (built without options) takes a shorter period
    // from the environment: a second check follows the first within seconds,
    // not minutes.
    qputenv("KIVORA_POLL_SECONDS", "1");
    // Runs however the test ends, also when a failed check returns early, so the short period
    // can't leak into the tests after this one.
    const auto unset = qScopeGuard([] { qunsetenv("KIVORA_POLL_SECONDS"); });
    Site site;
    site.publish(range(1, 5));
    store(uR"({"enabled":true})"_s, 5);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get());
    QVERIFY(provider.polling());
    // The check at the start plus two ticks; the wide timeout only matters on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(site.postRequests().size() >= 3, 20000);
}

void TestNotificationProvider::stalledCheckEndsAndTheNextTickChecksAgain()
{
    Site site;
    site.publish(range(95, 110));
    // Concerns the first answer alone; the check at the next tick gets a whole page.
    site.stallNext = true;
    store(uR"({"enabled":true,"autoRead":true})"_s, 100);
    Api api(site.server.baseUrl());
    api.setInactivityTimeout(300ms);
    auto radio = silentRadio();
    // The period must be well above the 300 ms timeout: a tick that met the stalled check still
    // running would be skipped, and the count of one request below would no longer show that the
    // check ended by itself.
    NotificationProvider provider(&api, radio.get(), {.period = 1500ms});
    QVERIFY(provider.checking());

    // The stalled check ends well before the 20 s a connection may take...
    QTRY_VERIFY_WITH_TIMEOUT(!provider.checking(), 10000);
    QCOMPARE(site.postRequests().size(), 1);
    QCOMPARE(Storage::lastNotifiedId(), 100);
    // ...and the next tick checks again.
    QTRY_COMPARE_WITH_TIMEOUT(site.postRequests().size(), 2, 10000);
    // Waited for separately, as the site counts a request when it arrives, before the provider has
    // read the answer and stored the id.
    QTRY_COMPARE(Storage::lastNotifiedId(), 110);
    QCOMPARE(radio->articleIds(), range(101, 110));
}

void TestNotificationProvider::returnsToTheForegroundCheckAtMostOncePerGap()
{
    Site site;
    site.publish(range(95, 110));
    store(uR"({"enabled":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    // ForegroundChecks is given no provider; it finds the poller through the AppScope, so the
    // poller has to be installed before any state change.
    AppScope::instance()->setNotifications(&provider);
    // Declared after the provider and therefore run before its destruction, so the AppScope never
    // points at a provider that is gone.
    auto uninstall = qScopeGuard([] { AppScope::instance()->setNotifications(nullptr); });
    QTRY_VERIFY(!provider.checking());
    QCOMPARE(site.postRequests().size(), 1); // the check at start

    ForegroundChecks foreground;
    foreground.setGap(2000ms);
    // Waits for the check after each return, so that a later return is held back by the gap and
    // not by a check still running.
    const auto focusLeavesAndReturns = [&foreground, &provider] {
        foreground.onApplicationStateChanged(Qt::ApplicationInactive);
        foreground.onApplicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(!provider.checking());
    };
    // The first activation at launch is no return.
    foreground.onApplicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(api.requestsUnderWay(), 0);
    QCOMPARE(site.postRequests().size(), 1);

    // The desktop's focus comes and goes: one check for the lot.
    for (int i = 0; i < 5; ++i)
        focusLeavesAndReturns();
    // The check at start-up and one for the first return; the other four returns fall within its
    // 2000 ms gap.
    QCOMPARE(site.postRequests().size(), 2);

    // Once the gap has passed, a return checks again.
    QTest::qWait(2100);
    focusLeavesAndReturns();
    QCOMPARE(site.postRequests().size(), 3);
}

void TestNotificationProvider::enableWithPermission()
{
    Site site;
    site.publish(range(95, 110));
    store(u"{}"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});

    // Before the notification service is prepared nothing is allowed, and
    // notifications are switched on all the same.
    QCOMPARE(blockingWait(NotificationService::requestPermission()), false);
    const NotificationPrefs wanted = provider.prefs().copyWith({.enabled = true, .autoRead = true});
    // Prepares the service, then applies and saves the preferences. The permission's answer
    // doesn't hold back the switch: the user's choice is kept as asked.
    blockingWait(provider.enableWithPermission(wanted));
    QVERIFY(NotificationService::isReady());
    QVERIFY(provider.prefs() == wanted);
    QVERIFY(Storage::notificationPrefs() == wanted);
    QVERIFY(provider.polling());
    QTRY_VERIFY(!provider.checking());
    QCOMPARE(radio->articleIds(), range(101, 110));
}

void TestNotificationProvider::announcementsReachTheNotificationService_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QString>("sportsBody");
    QTest::addColumn<QStringList>("actions");

    // The section's name with its entities decoded once, as a reader should see it.
    const QString sports = u"رياضة & <ملاعب>"_s;
    // The actions are a flat list of pairs, a key and then its label; "default" is the one a
    // desktop invokes when the notification itself is clicked.
    QTest::newRow("with sound, plain body")
        << QStringList{u"actions"_s, u"body"_s} << true << sports << QStringList{u"default"_s, u"افتح الخبر"_s};
    // Where the body is read as markup, the site's text shows as written.
    QTest::newRow("silent, markup body") << QStringList{u"actions"_s, u"body"_s, u"body-markup"_s} << false
                                         << u"رياضة &amp; &lt;ملاعب&gt;"_s
                                         << QStringList{u"default"_s, u"افتح الخبر"_s};
    // Actions are sent only to a service that lists the capability, so here the list stays empty.
    QTest::newRow("no actions offered") << QStringList{u"body"_s} << true << sports << QStringList();
}

void TestNotificationProvider::announcementsReachTheNotificationService()
{
    QFETCH(QStringList, capabilities);
    QFETCH(bool, sound);
    QFETCH(QString, sportsBody);
    QFETCH(QStringList, actions);

    // Started before NotificationService::init(), which runs again for each row so that the row's
    // own capabilities take effect.
    FakeNotificationService service(capabilities);
    QVERIFY(service.start());
    blockingWait(NotificationService::init());
    Site site;
    site.publish(range(95, 110));
    store(uR"({"enabled":true,"sound":%1})"_s.arg(sound ? u"true"_s : u"false"_s), 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    QTRY_VERIFY(!provider.checking());

    // One notification per announced article: the six oldest of ten.
    const auto &shown = service.notifications();
    QCOMPARE(shown.size(), 6);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Notifications arrive oldest article first, so position 0 is article 101 and position 5
        // is 106.
        const qint64 id = 101 + i;
        const auto &n = shown.at(i);
        QCOMPARE(n.appName, u"كيفورا"_s);
        QCOMPARE(n.summary, u"خبر رقم "_s + QString::number(id));
        QCOMPARE(n.body, id % 2 ? u"اقتصاد"_s : sportsBody);
        QCOMPARE(n.actions, actions);
        // Zero asks for a new notification; another value would replace an earlier one, and six
        // articles would not show as six.
        QCOMPARE(n.replacesId, 0u);
        QCOMPARE(n.appIcon, u"kivora"_s);
        QCOMPARE(n.hints.value(u"desktop-entry"_s).toString(), u"kivora"_s);
        QCOMPARE(n.hints.value(u"suppress-sound"_s).toBool(), !sound);
        QCOMPARE(n.hints.contains(u"sound-name"_s), sound);
    }
    QCOMPARE(Storage::lastNotifiedId(), 110);
}

// A title of only spaces, or of an editor's no-break spaces, is as blank
// in a notification as on a card: it reads "(بدون عنوان)".
void TestNotificationProvider::untitledArticlesAreAnnouncedAsUntitled()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    blockingWait(NotificationService::init());
    Site site;
    // Article 100 equals the stored id and isn't new, which leaves the three whose titles are
    // blanked below.
    site.publish(range(100, 103));
    site.posts[101]["title"]["rendered"] = "&nbsp;";
    // Mixes a line break, an entity and a tag: the title counts as blank only once markup is
    // removed, entities are decoded and the spaces trimmed.
    site.posts[102]["title"]["rendered"] = " \n &nbsp; <br> ";
    site.posts[103]["title"]["rendered"] = "";
    store(uR"({"enabled":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    QTRY_VERIFY(!provider.checking());
    QStringList summaries;
    for (const auto &n : service.notifications())
        summaries << n.summary;
    QCOMPARE(summaries, QStringList(3, u"(بدون عنوان)"_s));
}

void TestNotificationProvider::choosingANotificationOpensItsArticle()
{
    FakeNotificationService service;
    QVERIFY(service.start());
    blockingWait(NotificationService::init());
    Ids opened;
    NotificationService::setOnOpenArticle([&opened](qint64 id) { opened.append(id); });
    // The callback is static state and holds a reference to `opened`. Declared after it, this
    // guard clears the callback before the list is destroyed.
    const auto restore = qScopeGuard([] { NotificationService::setOnOpenArticle({}); });

    Site site;
    site.publish(range(95, 110));
    store(uR"({"enabled":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    QTRY_VERIFY(!provider.checking());
    const auto &shown = service.notifications();
    QCOMPARE(shown.size(), 6);

    service.invokeAction(shown.at(2).id);
    QTRY_COMPARE(opened, Ids{103});
    // Signals arrive in order: what the next click shows is all that came
    // of those before it.
    service.invokeAction(shown.at(5).id + 100); // not one of ours
    // The key "open" opens the article just as the default action does.
    service.invokeAction(shown.at(0).id, u"open"_s);
    // Had the unknown id above opened anything, it would stand between 103 and 101, since the
    // signals keep their order.
    QTRY_COMPARE(opened, (Ids{103, 101}));
    service.dismiss(shown.at(4).id);
    service.invokeAction(shown.at(4).id); // closed: forgotten
    service.invokeAction(shown.at(5).id);
    // Position 4 was article 105; its click came after the dismissal, so only 106 is added.
    QTRY_COMPARE(opened, (Ids{103, 101, 106}));
}

void TestNotificationProvider::withoutANotificationServiceThePollerGoesOn()
{
    // No service is started on the bus in this test, and the preparation must still complete.
    blockingWait(NotificationService::init());
    QVERIFY(NotificationService::notifier());
    Site site;
    site.publish(range(95, 110));
    store(uR"({"enabled":true,"autoRead":true})"_s, 100);
    Api api(site.server.baseUrl());
    auto radio = silentRadio();
    NotificationProvider provider(&api, radio.get(), {.period = 1h});
    Watch watch(&provider);
    QTRY_VERIFY(!provider.checking());
    // announced() is emitted for each chosen article whether or not a service could show it, and
    // the radio and the stored id follow as usual.
    QCOMPARE(watch.announced, range(101, 106));
    QCOMPARE(radio->articleIds(), range(101, 110));
    QCOMPARE(Storage::lastNotifiedId(), 110);

    // and the next check finds the next articles.
    site.publish(range(111, 112));
    blockingWait(provider.checkNow());
    // The watch keeps the first check's six ids, and the second adds 111 and 112. Articles 107 to
    // 110 were new but over the limit of six, and stay unannounced.
    QCOMPARE(watch.announced, range(101, 106) + range(111, 112));
    QCOMPARE(Storage::lastNotifiedId(), 112);
}

// Runs on a QCoreApplication: the tests need an event loop for network, timers and D-Bus, but no
// display.
QTEST_GUILESS_MAIN(TestNotificationProvider)
#include "tst_notification_provider.moc"
