// The reactions bar, the share sheet's addresses, the comments section and
// the article screen's state: what the reader sees and which calls reach the
// site, in which order.

#include "private_storage.h"
#include "fake_server.h"
#include "screens/article_screen.h"
#include "services/storage.h"
#include "site_admin.h"
#include "site_env.h"
#include "state/auth_provider.h"
#include "utils/coro.h"
#include "utils/url_launcher.h"
#include "widgets/comments_section.h"
#include "widgets/reactions_bar.h"
#include "widgets/share_sheet.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Goes through Article::fromJson() as a site answer does, so the counts take the same path as real
// ones. The argument is the JSON text of the "kivora" object and must parse. Title and link are
// fixed because the copy tests compare against them.
Article articleWith(qint64 id, const char *kivora)
{
    Json json = Json::parse(R"({"title":{"rendered":"عنوان"},"link":"https://news.example/?p=1"})");
    json["id"] = id;
    json["kivora"] = Json::parse(kivora);
    return Article::fromJson(json);
}

// The counter calls the site received, as "view", "add love", "remove wow"...
QStringList counterCalls(const FakeServer &server)
{
    QStringList calls;
    // Keeps the order of the server's list and skips other routes. Only the reaction entries
    // contain a space, which is why the tests single them out with filter(" ").
    for (const auto &request : server.requests()) {
        const QString route = request.queryValue(u"rest_route"_s);
        if (route.startsWith(u"/kivora/v1/view/"))
            calls << u"view"_s;
        else if (route.startsWith(u"/kivora/v1/share/"))
            calls << u"share"_s;
        else if (route.startsWith(u"/kivora/v1/react/"))
            calls << request.queryValue(u"action"_s) + u' ' + request.queryValue(u"type"_s);
    }
    return calls;
}

} // namespace

class TestEngagement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void openingCountsAView();
    void picks_data();
    void picks();
    void takingBackNeverGoesBelowZero();
    void summary_data();
    void summary();
    void offlinePickIsNotKept();
    void refusedCallsLeaveWhatTheSiteCounted_data();
    void refusedCallsLeaveWhatTheSiteCounted();
    void takeBackAfterARefusedAddRemovesNothing();
    void quickPicksReachTheSiteInTurn_data();
    void quickPicksReachTheSiteInTurn();
    void sharesCount();
    void shareAddresses_data();
    void shareAddresses();
    void copyLinkCountsAndCopies();
    void commentsFirstComment();
    void guestWithoutName();
    void failedPostKeepsTheText();
    void signedInPostUsesCredentials();
    void articleById();
    void relatedArticles_data();
    void relatedArticles();

private:
    // Shared by all the tests of the run, so a reaction stored in one is still there in the next
    // unless it is cleared.
    PrivateStorage m_storage;
};

void TestEngagement::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora engagement tests"_s));
}

void TestEngagement::init()
{
    // These ids are reused across tests and rows, and a remembered reaction would change where the
    // next one starts. The quick-pick rows use ids 7 to 9 and clear those themselves.
    for (qint64 id : {1, 2, 3, 4, 5, 6})
        Storage::setReaction(id, std::nullopt);
}

void TestEngagement::openingCountsAView()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"views": 41})"));
    Api api(server.baseUrl());
    // Each round makes a new state, which is what an opening means here. The server is kept, so
    // its view calls add up and the round number is also the expected count.
    for (int opening = 1; opening <= 2; ++opening) {
        ReactionsBarState bar;
        bar.setApi(&api);
        bar.setArticle(articleWith(1, R"({"views": 40, "shares": 3})"));
        // Read before the event loop has run, so this is the number the article came with. The
        // site's 41 takes its place once the answer is in.
        QCOMPARE(bar.views(), 40);
        QTRY_COMPARE(bar.views(), 41);
        // The view binding the same article again is not another opening.
        bar.setArticle(articleWith(1, R"({"views": 40, "shares": 3})"));
        // A share sent after it marks the end: a view the binding started
        // would have been sent before it.
        blockingWait(bar.onSharedTask());
        QCOMPARE(bar.views(), 41);
        QCOMPARE(counterCalls(server).count(u"view"_s), opening);
    }
    // An answer of 0 leaves the count shown: awaited, so that it has been
    // read when the count is checked.
    server.setReply(FakeServer::json(R"({"other": 1})"));
    ReactionsBarState bar;
    bar.setApi(&api);
    bar.setArticle(articleWith(1, R"({"views": 40})"));
    blockingWait(bar.registerViewTask());
    QCOMPARE(bar.views(), 40);
}

void TestEngagement::picks_data()
{
    // "stored" is what an earlier visit left in storage and "mine" is the reaction after the pick.
    // An empty string means none in both.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("trigger");

    // Starting counts: love 2, wow 1.
    QTest::newRow("first reaction") << ""
                                    << "love"
                                    << "love=3 wow=1"
                                    << "love" << QStringList{"add love"} << "❤️ أحب";
    // The 2 for love already includes this reader. Changing therefore gives love 2 - 1 = 1 and wow
    // 1 + 1 = 2, and the site is told of the removal first.
    QTest::newRow("change") << "love"
                            << "wow"
                            << "love=1 wow=2"
                            << "wow" << QStringList{"remove love", "add wow"} << "😮 مدهش";
    // Picking the kind one already has takes it back, and with no reaction left the trigger shows
    // the "like" kind again as its resting look.
    QTest::newRow("take back") << "love"
                               << "love"
                               << "love=1 wow=1"
                               << "" << QStringList{"remove love"} << "👍 أعجبني";
    // Not one of the six kinds: no reaction, nothing to take back.
    QTest::newRow("stored kind unknown") << "clap"
                                         << "love"
                                         << "love=3 wow=1"
                                         << "love" << QStringList{"add love"} << "❤️ أحب";
}

void TestEngagement::picks()
{
    QFETCH(QString, stored);
    QFETCH(QString, pick);
    FakeServer server;
    server.setReply(FakeServer::json(R"({"views":0,"love":9,"wow":9})"));
    Api api(server.baseUrl());
    // Has to be stored before the article is set, since that is the point at which the bar must
    // know the reader's reaction.
    if (!stored.isEmpty())
        Storage::setReaction(2, stored);

    ReactionsBarState bar;
    bar.setApi(&api);
    bar.setArticle(articleWith(2, R"({"reactions": {"love": 2, "wow": 1}})"));
    // A stored kind counts only if the bar's own list has it. For "clap" the bar must start as if
    // nothing were stored.
    const bool known = std::any_of(ReactionsBarState::kinds().begin(), ReactionsBarState::kinds().end(),
                                   [&](const auto &kind) { return kind.key == stored; });
    QCOMPARE(bar.myReaction(), known ? std::optional<QString>(stored) : std::nullopt);
    // Opened first, because otherwise the check that a pick closes the options would prove
    // nothing.
    bar.setOptionsOpen(true);
    bar.pick(pick);
    // Shown at once, before the site answers.
    QVERIFY(!bar.optionsOpen());
    QStringList counts;
    // No event loop runs between the pick and these checks, so the counts can come only from the
    // bar's own sums and not from an answer.
    for (const char *kind : {"love", "wow"})
        counts << QString::fromLatin1(kind) + u'=' + QString::number(bar.count(QString::fromLatin1(kind)));
    QTEST(counts.join(u' '), "counts");
    QTEST(bar.myReactionText(), "mine");
    QTEST(bar.triggerEmoji() + u' ' + bar.triggerLabel(), "trigger");

    // The view and the reaction go out on connections of their own: either
    // may arrive first.
    QFETCH(QStringList, calls);
    // Compares the reaction calls including their order, so for a change "remove love" has to come
    // before "add wow".
    QTRY_COMPARE(counterCalls(server).filter(u" "_s), calls);
    QTRY_COMPARE(counterCalls(server).count(u"view"_s), 1);
    // Remembered once the site has counted it.
    QFETCH(QString, mine);
    // Polled, since the storage is written only after the site's answer and that may come later
    // than the arrival of the call.
    QTRY_COMPARE(Storage::reactionFor(2).value_or(QString()), mine);
    QCOMPARE(bar.myReactionText(), mine);
    // The site's answers (9) never replace the reaction counts.
    QVERIFY(bar.count(u"love"_s) != 9 && bar.count(u"wow"_s) != 9);
}

void TestEngagement::takingBackNeverGoesBelowZero()
{
    FakeServer server;
    Api api(server.baseUrl());
    Storage::setReaction(3, u"sad"_s);
    ReactionsBarState bar;
    bar.setApi(&api);
    // The article says nobody is sad although this reader's reaction is stored, as a stale count
    // might. Taking it back would give 0 - 1, and the bar has to stop at 0.
    bar.setArticle(articleWith(3, R"({"reactions": {"sad": 0}})"));
    bar.pick(u"sad"_s);
    QCOMPARE(bar.count(u"sad"_s), 0);
    QVERIFY(!bar.myReaction());
}

void TestEngagement::summary_data()
{
    QTest::addColumn<QByteArray>("reactions");
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<QString>("total");
    // Like and haha both have 5 and stay in the order of the kinds. The total is 5 + 5 + 2 = 12.
    QTest::newRow("ties keep kind order") << QByteArray(R"({"like":5,"haha":5,"sad":2})") << "👍😂😢"
                                          << "12";
    // The three highest are 9, 4 and 3. The total still covers every kind, also those not shown: 1
    // + 2 + 3 + 4 + 0 + 9 = 19.
    QTest::newRow("highest first, three at most")
        << QByteArray(R"({"like":1,"love":2,"haha":3,"wow":4,"sad":0,"angry":9})") << "😡😮😂"
        << "19";
    QTest::newRow("nobody reacted") << QByteArray(R"({})") << ""
                                    << "0";
    // 1200 + 50 = 1250, which is 1.25 thousand and is shown rounded up to one decimal.
    QTest::newRow("compact total") << QByteArray(R"({"love":1200,"wow":50})") << "❤️😮"
                                   << "1.3k";
}

void TestEngagement::summary()
{
    QFETCH(QByteArray, reactions);
    ReactionsBarState bar;
    FakeServer server;
    Api api(server.baseUrl());
    bar.setApi(&api);
    Json kivora = Json::object();
    kivora["reactions"] = Json::parse(reactions.constData());
    // The string made by dump() lives until the end of this statement, so the pointer into it is
    // valid for the whole of articleWith().
    bar.setArticle(articleWith(4, kivora.dump().c_str()));
    QTEST(bar.summaryEmoji(), "emoji");
    QTEST(bar.summaryTotal(), "total");
}

void TestEngagement::offlinePickIsNotKept()
{
    // Shown at once; once the call has failed the bar goes back to what the
    // site counted, and nothing is remembered for the next opening.
    Api api(FakeServer::closedOrigin());
    {
        ReactionsBarState bar;
        bar.setApi(&api);
        bar.setArticle(articleWith(5, R"({"views": 7, "reactions": {}})"));
        bar.pick(u"haha"_s);
        // The pick shows although no site can be reached, because the bar does not wait for the
        // call before it counts.
        QCOMPARE(bar.count(u"haha"_s), 1);
        QCOMPARE(bar.triggerLabel(), u"مضحك"_s);
        // Waits for the failed call to undo the pick. The haha count then falls back from 1 to 0.
        QTRY_VERIFY(!bar.myReaction());
        QCOMPARE(bar.count(u"haha"_s), 0);
        // The view call fails as well and brings no number, so the one from the article stays.
        QCOMPARE(bar.views(), 7);
    }
    // A new state has only the storage to learn from, so an empty reaction here shows that the
    // failed pick was not saved.
    ReactionsBarState reopened;
    reopened.setApi(&api);
    reopened.setArticle(articleWith(5, R"({})"));
    QVERIFY(!reopened.myReaction());
    QCOMPARE(reopened.triggerLabel(), u"أعجبني"_s);
    QVERIFY(!Storage::reactionFor(5));
}

void TestEngagement::refusedCallsLeaveWhatTheSiteCounted_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("refused"); // the action the site answers with a 500
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("counted"); // the reader's reaction on the site afterwards
    QTest::addColumn<QString>("counts");

    // Starting counts: like 3, angry 0.
    QTest::newRow("add refused") << ""
                                 << "angry"
                                 << "add" << QStringList{u"add angry"_s} << ""
                                 << "like=3 angry=0";
    // A change starts with the removal. When that is refused, the add is never sent and the bar
    // returns from like 2, angry 1 to like 3, angry 0.
    QTest::newRow("removal refused: the old one stays") << "like"
                                                        << "angry"
                                                        << "remove" << QStringList{u"remove like"_s} << "like"
                                                        << "like=3 angry=0";
    // The site has already counted the removal, so like stays at 3 - 1 = 2. The angry shown in
    // advance is undone, and the reader ends up with no reaction at all.
    QTest::newRow("removal taken, add refused") << "like"
                                                << "angry"
                                                << "add" << QStringList{u"remove like"_s, u"add angry"_s} << ""
                                                << "like=2 angry=0";
    QTest::newRow("take-back refused") << "like"
                                       << "like"
                                       << "remove" << QStringList{u"remove like"_s} << "like"
                                       << "like=3 angry=0";
}

void TestEngagement::refusedCallsLeaveWhatTheSiteCounted()
{
    QFETCH(QString, stored);
    QFETCH(QString, pick);
    QFETCH(QString, refused);
    FakeServer server;
    server.setHandler([refused](const FakeServer::Request &request) {
        // View calls carry no action and so are answered normally. Only the chosen kind of
        // reaction call gets the 500.
        if (request.queryValue(u"action"_s) == refused)
            return FakeServer::json(R"({"message":"خطأ"})", 500);
        return FakeServer::json("{}");
    });
    Api api(server.baseUrl());
    if (!stored.isEmpty())
        Storage::setReaction(6, stored);
    ReactionsBarState bar;
    bar.setApi(&api);
    bar.setArticle(articleWith(6, R"({"reactions": {"like": 3}})"));
    bar.pick(pick);

    QFETCH(QStringList, calls);
    QFETCH(QString, counted);
    // The refused call ends the pick: nothing after it is sent.
    QTRY_COMPARE(counterCalls(server).filter(u" "_s), calls);
    // Polled separately from the calls: the server lists a call on arrival, while the bar corrects
    // itself only once the refusal has come back.
    QTRY_COMPARE(bar.myReactionText(), counted);
    QCOMPARE(Storage::reactionFor(6).value_or(QString()), counted);
    QTEST(u"like=%1 angry=%2"_s.arg(bar.count(u"like"_s)).arg(bar.count(u"angry"_s)), "counts");

    // Opens the article anew to check that the storage agrees with the bar, so that the next visit
    // starts from what the site counted.
    ReactionsBarState reopened;
    reopened.setApi(&api);
    reopened.setArticle(articleWith(6, R"({"reactions": {"like": 3}})"));
    QCOMPARE(reopened.myReactionText(), counted);
}

void TestEngagement::takeBackAfterARefusedAddRemovesNothing()
{
    // The site refuses the first "add": a later pick of the same kind is an
    // "add" again, and only its take-back removes anything.
    bool refuse = true;
    FakeServer server;
    server.setHandler([&refuse](const FakeServer::Request &request) {
        // The exchange runs only when the action is "add". The view call sent on opening therefore
        // cannot use up the one refusal.
        if (request.queryValue(u"action"_s) == u"add" && std::exchange(refuse, false))
            return FakeServer::json(R"({"message":"خطأ"})", 503);
        return FakeServer::json("{}");
    });
    Api api(server.baseUrl());
    ReactionsBarState bar;
    bar.setApi(&api);
    bar.setArticle(articleWith(4, R"({"reactions": {"love": 5}})"));
    bar.pick(u"love"_s);
    // The refusal must have been handled before the next pick, or that pick would count as a
    // take-back of a love still shown.
    QTRY_VERIFY(!bar.myReaction());
    QCOMPARE(bar.count(u"love"_s), 5);
    bar.pick(u"love"_s);
    // Storage is written after the site has accepted the add, so from here on the reaction is one
    // that can be taken back.
    QTRY_COMPARE(Storage::reactionFor(4), std::optional<QString>(u"love"_s));
    bar.pick(u"love"_s);
    // Two adds and one removal: the refused add must not cause a removal of its own.
    QTRY_COMPARE(counterCalls(server).filter(u" "_s), (QStringList{u"add love"_s, u"add love"_s, u"remove love"_s}));
    QTRY_VERIFY(!Storage::reactionFor(4));
    // The refused add left 5, the accepted one made it 6, and the take-back brings it to 5 again.
    QCOMPARE(bar.count(u"love"_s), 5);
}

void TestEngagement::quickPicksReachTheSiteInTurn_data()
{
    // Each row its own article: a call still unanswered at the end of one
    // row does not hold up the next.
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QStringList>("picks"); // "reopen": the article is closed and opened again
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("love"); // the site's count at the end, from 0

    // The second pick comes before the first is answered. Were the removal to arrive first, it
    // would find 0 and take nothing, and the add would then leave a love the reader had withdrawn.
    QTest::newRow("pick and take back") << 7LL << QStringList{u"love"_s, u"love"_s}
                                        << QStringList{u"add love"_s, u"remove love"_s} << 0;
    // Three picks make five calls, since each change is a removal and an add. On the site love
    // goes 1, 0 and back to 1, while wow goes up to 1 and down to 0.
    QTest::newRow("pick, change, change back")
        << 8LL << QStringList{u"love"_s, u"wow"_s, u"love"_s}
        << QStringList{u"add love"_s, u"remove love"_s, u"add wow"_s, u"remove wow"_s, u"add love"_s} << 1;
    // Nothing waits between the steps, so the add is unanswered when the article is opened again.
    // The new bar must still know of that love, or its pick would be sent as a second add.
    QTest::newRow("taken back after reopening")
        << 9LL << QStringList{u"love"_s, u"reopen"_s, u"love"_s} << QStringList{u"add love"_s, u"remove love"_s} << 0;
}

void TestEngagement::quickPicksReachTheSiteInTurn()
{
    QFETCH(qint64, id);
    QFETCH(QStringList, picks);
    // init() does not cover the ids of these rows.
    Storage::setReaction(id, std::nullopt);
    // A slow site that counts each call as it arrives, taking back nothing
    // below 0. A call that arrives while an earlier one is unanswered is one
    // the network could have delivered first.
    QElapsedTimer clock;
    clock.start();
    qint64 answeredBy = 0;
    bool overtook = false;
    QMap<QString, qint64> site;
    FakeServer server;
    server.setHandler([&](const FakeServer::Request &request) {
        // View calls may overlap with reactions, so they get a quick answer and stay out of the
        // timing.
        if (!request.queryValue(u"rest_route"_s).startsWith(u"/kivora/v1/react/"))
            return FakeServer::json("{}");
        const qint64 now = clock.elapsed();
        // A call at 10 ms is answered by 260 ms, so another one at 100 ms would count as
        // overtaking. Once set, the flag stays set for the rest of the row.
        overtook = overtook || now < answeredBy;
        answeredBy = now + 250;
        const QString kind = request.queryValue(u"type"_s);
        site[kind] = std::max<qint64>(0, site[kind] + (request.queryValue(u"action"_s) == u"add" ? 1 : -1));
        FakeServer::Reply reply = FakeServer::json("{}");
        // Must be the same delay as the one added to answeredBy above, or the check would no
        // longer match the time of the real answer.
        reply.delayMs = 250;
        return reply;
    });
    Api api(server.baseUrl());
    auto bar = std::make_unique<ReactionsBarState>();
    bar->setApi(&api);
    bar->setArticle(articleWith(id, "{}"));
    for (const QString &pick : picks) {
        if (pick == u"reopen") {
            // The assignment destroys the old bar while its call may still be unanswered. The
            // calls have to outlast the bar that started them, or the "add love" of this row could
            // be lost.
            bar = std::make_unique<ReactionsBarState>();
            bar->setApi(&api);
            bar->setArticle(articleWith(id, "{}"));
        } else {
            bar->pick(pick);
        }
    }

    QFETCH(QStringList, calls);
    // The last of five calls can arrive only after four answers, so after at least 4 × 250 = 1000
    // ms. That fits into the five seconds QTRY_COMPARE waits by default.
    QTRY_COMPARE(counterCalls(server).filter(u" "_s), calls);
    QVERIFY2(!overtook, "a reaction call was sent before the one before it was answered");
    QFETCH(int, love);
    // This is the count the handler kept, so it shows what the order of arrival did on the site
    // and not what the bar displays.
    QCOMPARE(site.value(u"love"_s), qint64(love));
    QCOMPARE(site.value(u"wow"_s), 0);
}

void TestEngagement::sharesCount()
{
    FakeServer server;
    server.setHandler([](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s).startsWith(u"/kivora/v1/share/"))
            return FakeServer::json(R"({"shares": 20})");
        return FakeServer::json("{}");
    });
    Api api(server.baseUrl());
    ReactionsBarState bar;
    bar.setApi(&api);
    bar.setArticle(articleWith(1, R"({"shares": 10})"));
    ShareSheetState sheet;
    sheet.setProperty("article", QVariant::fromValue(bar.article()));
    // Sheet and bar meet only through this signal: the sheet reports that something was shared,
    // and the bar does the counting and the call.
    connect(&sheet, &ShareSheetState::shared, &bar, &ReactionsBarState::onShared);
    // The signal is handled during this call, so the bar already shows 10 + 1 = 11 when copyLink()
    // returns.
    QVERIFY(sheet.copyLink());
    QCOMPARE(bar.shares(), 11); // at once
    // The site's own total replaces the bar's sum, since other readers may have shared as well.
    QTRY_COMPARE(bar.shares(), 20);

    Api offline(FakeServer::closedOrigin());
    ReactionsBarState lonely;
    lonely.setApi(&offline);
    lonely.setArticle(articleWith(1, R"({"shares": 10})"));
    // Awaited, so the call has already failed when the count is read. Unlike a reaction, the share
    // is not undone, because the link was handed on whether or not the site heard of it.
    blockingWait(lonely.onSharedTask());
    QCOMPARE(lonely.shares(), 11);
    QCOMPARE(lonely.sharesText(), u"11"_s);
}

void TestEngagement::shareAddresses_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("address");
    // The title contains an "&" that must appear as %26, or it would start a new query parameter.
    // Spaces become %20 and the parentheses stay as they are.
    const QByteArray title = "%D8%AE%D8%A8%D8%B1%20%26%20%D8%B1%D8%A3%D9%8A%20(1)";
    const QByteArray link = "https%3A%2F%2Fnews.example%2F%3Fp%3D7";
    // This channel has a single text parameter, so title and link share it with an encoded line
    // break, %0A, between them.
    QTest::newRow("whatsapp") << int(ShareSheetState::WhatsApp) << "https://wa.me/?text=" + title + "%0A" + link;
    QTest::newRow("facebook") << int(ShareSheetState::Facebook)
                              << "https://www.facebook.com/sharer/sharer.php?u=" + link;
    QTest::newRow("x: text then url") << int(ShareSheetState::X)
                                      << "https://x.com/intent/tweet?text=" + title + "&url=" + link;
    QTest::newRow("telegram: url then text")
        << int(ShareSheetState::Telegram) << "https://t.me/share/url?url=" + link + "&text=" + title;
}

void TestEngagement::shareAddresses()
{
    QFETCH(int, channel);
    const QUrl url = ShareSheetState::channelUrl(ShareSheetState::Channel(channel), u"https://news.example/?p=7"_s,
                                                 u"خبر & رأي (1)"_s);
    // Compares the encoded bytes, because the readable form of a QUrl may show escapes decoded and
    // so hide a mistake in them.
    QTEST(url.toEncoded(), "address");

    // Opening it hands that address to the system and counts a share.
    QList<QUrl> opened;
    // Takes the place of the system's launcher, so no browser opens. It records the address and
    // reports success.
    UrlLauncher::instance()->setOpener([&opened](const QUrl &u) {
        opened << u;
        return true;
    });
    ShareSheetState sheet;
    Json json = Json::parse(R"({"id":7,"link":"https://news.example/?p=7"})");
    json["title"] = "خبر & رأي (1)";
    sheet.setProperty("article", QVariant::fromValue(Article::fromJson(json)));
    QSignalSpy shared(&sheet, &ShareSheetState::shared);
    QVERIFY(sheet.openChannel(channel));
    QCOMPARE(shared.count(), 1);
    QCOMPARE(opened, QList<QUrl>{url});

    // A launch that fails counts nothing.
    UrlLauncher::instance()->setOpener([](const QUrl &) { return false; });
    // Returns false and leaves the count at 1, so the sheet must ask the launcher first and report
    // the share only afterwards.
    QVERIFY(!sheet.openChannel(channel));
    QCOMPARE(shared.count(), 1);
}

void TestEngagement::copyLinkCountsAndCopies()
{
    ShareSheetState sheet;
    sheet.setProperty("article", QVariant::fromValue(articleWith(1, "{}")));
    QSignalSpy shared(&sheet, &ShareSheetState::shared);
    sheet.copyLink();
    // Copying the link puts the bare address on the clipboard, without the title.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"https://news.example/?p=1"_s);
    // Here the text handed on goes through the clipboard, so the reader needs a message saying so.
    // The title goes on the first line and the link on the second.
    const QString message = sheet.shareWithSystem();
    QVERIFY(!message.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"عنوان\nhttps://news.example/?p=1"_s);
    // One share from copyLink() and one from shareWithSystem().
    QCOMPARE(shared.count(), 2);
}

void TestEngagement::commentsFirstComment()
{
    REQUIRE_SITE();
    // Talks to the site from the test environment and not to a FakeServer, so the comment posted
    // below really is stored there.
    Api api(SiteEnv::siteUrl());
    // An open article without comments.
    std::optional<Article> target;
    for (const Article &a : blockingWait(api.fetchArticles()).items) {
        // Tests the flag first, so that comments are fetched only for articles that accept them.
        if (a.commentsOpen && blockingWait(api.fetchComments(a.id)).isEmpty()) {
            target = a;
            break;
        }
    }
    QVERIFY(target);
    // Runs however the test ends, also when a check fails half way, so the article is without
    // comments again for the next run. The id is copied so the guard does not depend on the
    // article.
    const auto cleanup = qScopeGuard([id = target->id] { SiteAdmin::deleteCommentsOf(id); });
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setArticle(*target);
    // No number before the load has finished: "(0)" would claim there are no comments when that is
    // not yet known.
    QCOMPARE(comments.header(), u"التعليقات"_s);
    blockingWait(comments.loadTask());
    QCOMPARE(comments.header(), u"التعليقات (0)"_s);
    QVERIFY(comments.commentsForView().isEmpty());

    QSignalSpy messages(&comments, &CommentsSectionState::message);
    comments.setGuestName(u"  ريم  "_s);
    comments.setCommentText(u"   "_s);
    // The guest name is already set, so the silence comes from the blank text and not from a
    // missing name.
    blockingWait(comments.submitTask()); // only spaces: nothing at all
    QCOMPARE(messages.count(), 0);

    comments.setCommentText(u"  أول تعليق على الخبر  "_s);
    blockingWait(comments.submitTask());
    // takeFirst() also removes the message from the spy.
    QCOMPARE(messages.takeFirst().first().toString(), u"تم نشر تعليقك"_s);
    QCOMPARE(comments.header(), u"التعليقات (1)"_s);
    const QVariantMap tile = comments.commentsForView().first().toMap();
    // Name and text come back without the outer spaces they were typed with.
    QCOMPARE(tile.value(u"authorName"_s).toString(), u"ريم"_s);
    QCOMPARE(tile.value(u"text"_s).toString(), u"أول تعليق على الخبر"_s);
    QCOMPARE(comments.commentText(), QString());
    // After a success only the comment field is emptied. The name stays as typed, so the guest can
    // write again without entering it anew.
    QCOMPARE(comments.property("guestName").toString(), u"  ريم  "_s);
    QVERIFY(!comments.posting());
}

void TestEngagement::guestWithoutName()
{
    FakeServer server;
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setArticle(articleWith(1, "{}"));
    QSignalSpy messages(&comments, &CommentsSectionState::message);
    // A name of spaces counts as no name. The text is valid, so the name alone is what stops this
    // comment.
    comments.setGuestName(u"   "_s);
    comments.setCommentText(u"تعليق"_s);
    blockingWait(comments.submitTask());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().first().toString(), u"أدخل اسمك"_s);
    // The check happens before anything is sent, and the text stays in its field for the next try.
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(comments.commentText(), u"تعليق"_s);
}

void TestEngagement::failedPostKeepsTheText()
{
    FakeServer server;
    server.setHandler([](const FakeServer::Request &request) {
        if (request.method == "POST")
            return FakeServer::json(R"({"code":"x","message":"التعليقات <b>مغلقة</b> على هذا المقال."})", 403);
        return FakeServer::json(R"([{"author_name":"سامي","content":{"rendered":"<p>قديم</p>"}}])");
    });
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setArticle(articleWith(1, "{}"));
    blockingWait(comments.loadTask());
    QSignalSpy messages(&comments, &CommentsSectionState::message);
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"نص طويل كتبته بعناية"_s);
    blockingWait(comments.submitTask());
    // The site's reason follows a fixed opening, with the bold tags taken out of it.
    QCOMPARE(messages.first().first().toString(), u"تعذّر النشر: التعليقات مغلقة على هذا المقال."_s);
    QCOMPARE(comments.commentText(), u"نص طويل كتبته بعناية"_s);
    // Still the one old comment from the load: a refused comment must not be added to the list.
    QCOMPARE(comments.header(), u"التعليقات (1)"_s);
    QVERIFY(!comments.posting());

    // A failed load shows the error; retry clears it and loads again.
    server.setReply(FakeServer::json("<html>down</html>", 502));
    CommentsSectionState failing;
    failing.setApi(&api);
    failing.setArticle(articleWith(1, "{}"));
    blockingWait(failing.loadTask());
    QCOMPARE(failing.error(), u"حدث خطأ غير متوقّع."_s);
    QVERIFY(!failing.loaded());
}

void TestEngagement::signedInPostUsesCredentials()
{
    FakeServer server;
    server.setHandler([](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) == u"/kivora/v1/login")
            return FakeServer::json(
                R"({"user":{"id":2,"username":"sara","name":"سارة","roles":["author"]},"app_password":"pw"})");
        if (request.method == "POST")
            return FakeServer::json(
                R"({"id":9,"author_name":"سارة","status":"hold","content":{"rendered":"<p>رأيي</p>"}})");
        return FakeServer::json("[]");
    });
    Api api(server.baseUrl());
    // init() resets only the reactions here, so the credentials must be cleared by hand before the
    // login.
    Storage::forgetAllCredentials();
    AuthProvider auth(&api);
    blockingWait(auth.login(u"sara"_s, u"secret"_s));
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(&auth);
    comments.setArticle(articleWith(1, "{}"));
    comments.setCommentText(u"رأيي"_s); // no guest name needed
    blockingWait(comments.submitTask());
    // The login was a request too, so the comment is the last one and not the first.
    const auto &post = server.requests().last();
    QCOMPARE(post.header("Authorization"), (Credentials{u"sara"_s, u"pw"_s}).header());
    // A signed-in reader is known from the header, so the body must not name an author of its own.
    QVERIFY(!Json::parse(post.body.toStdString()).contains("author_name"));
    // Held for moderation: still appended, and marked as awaiting it.
    QCOMPARE(comments.commentsForView().size(), 1);
    QVERIFY(comments.commentsForView().first().toMap().value(u"pending"_s).toBool());
    auth.logout();
}

void TestEngagement::articleById()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"code":"rest_post_invalid_id","message":"المقال غير موجود."})", 404));
    Api api(server.baseUrl());
    ArticleScreenState screen;
    screen.setApi(&api);
    screen.setProperty("articleId", 77);
    screen.start();
    // Until an article with a category is there, the title is a general word.
    QCOMPARE(screen.title(), u"مقال"_s);
    QTRY_COMPARE(screen.error(), u"المقال غير موجود."_s);
    QVERIFY(!screen.hasArticle());
    QCOMPARE(server.requests().size(), 1); // no related request without an article

    server.setReply(FakeServer::json(
        R"({"id":77,"title":"خبر","_embedded":{"wp:term":[[{"id":3,"name":"اقتصاد","taxonomy":"category"}]]}})"));
    // The new reply was set before this call, so the same screen now finds the article it was
    // refused before.
    screen.retry();
    QCOMPARE(screen.error(), QString()); // the loading view shows again
    QTRY_VERIFY(screen.hasArticle());
    // The bar shows the name of the article's category, not its headline.
    QCOMPARE(screen.title(), u"اقتصاد"_s);
    // Request 0 was the refused one, so 1 is the retry, and it must ask for the same id again.
    QCOMPARE(server.requests().at(1).queryValue(u"rest_route"_s), u"/wp/v2/posts/77"_s);
}

void TestEngagement::relatedArticles_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QList<qint64>>("related");
    // Seven come back, and leaving out article 5 still fills all six places in the site's order.
    QTest::newRow("shown article left out")
        << QByteArray(R"([{"id":9},{"id":5},{"id":8},{"id":7},{"id":6},{"id":4},{"id":3}])")
        << QList<qint64>{9, 8, 7, 6, 4, 3};
    // Article 5 is not on the page, so nothing drops out and the seventh, id 2, is cut to keep
    // six.
    QTest::newRow("first six when not among them")
        << QByteArray(R"([{"id":9},{"id":8},{"id":7},{"id":6},{"id":4},{"id":3},{"id":2}])")
        << QList<qint64>{9, 8, 7, 6, 4, 3};
    QTest::newRow("fewer") << QByteArray(R"([{"id":5},{"id":2}])") << QList<qint64>{2};
}

void TestEngagement::relatedArticles()
{
    QFETCH(QByteArray, page);
    FakeServer server;
    server.setReply(FakeServer::json(page));
    Api api(server.baseUrl());
    ArticleScreenState screen;
    screen.setApi(&api);
    // The article is handed over complete, so start() need not fetch it and the first request is
    // already the one for related articles.
    screen.setArticle(Article::fromJson(
        Json::parse(R"({"id":5,"_embedded":{"wp:term":[[{"id":12,"name":"رياضة","taxonomy":"category"}]]}})")));
    screen.start();
    QFETCH(QList<qint64>, related);
    QTRY_COMPARE(screen.related()->count(), related.size());
    QList<qint64> ids;
    for (const Article &a : screen.related()->items())
        ids << a.id;
    QCOMPARE(ids, related);
    const auto &request = server.requests().first();
    QCOMPARE(request.queryValue(u"categories"_s), u"12"_s);
    // One more than the six shown, because the article itself is usually in its own category and
    // is then left out.
    QCOMPARE(request.queryValue(u"per_page"_s), u"7"_s);

    // Without a category nothing is asked.
    FakeServer quiet;
    Api quietApi(quiet.baseUrl());
    ArticleScreenState bare;
    bare.setApi(&quietApi);
    // Without embedded terms the article has no category, so there is nothing to search by.
    bare.setArticle(Article::fromJson(Json::parse(R"({"id":5})")));
    bare.start();
    // Awaited: a request it made would have reached the server by its end.
    blockingWait(bare.loadRelatedTask());
    QVERIFY(quiet.requests().isEmpty());
    QCOMPARE(bare.title(), u"مقال"_s);
}

// The copy tests use the clipboard, which needs a GUI application, so the variant without one
// would not do here.
QTEST_MAIN(TestEngagement)
#include "tst_engagement.moc"
