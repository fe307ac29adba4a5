// The home tab's state against the in-process server: which rows the list
// shows for a page of a given size, when further pages are asked for, the
// breaking-news banner and its stored dismissal (across a restart), and the
// radio primed with the first page only while it is idle.

#include "private_storage.h"
#include "fake_audio_player.h"
#include "fake_server.h"
#include "screens/home_screen.h"
#include "services/storage.h"
#include "state/radio_provider.h"
#include "utils/coro.h"

#include <QSettings>
#include <QMetaEnum>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// `count` posts with ids from `firstId` down (newest first), titled "خبر <id>".
QByteArray pageOf(int firstId, int count)
{
    QByteArray body = "[";
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QByteArray::number(firstId - i);
        body += QByteArray(i ? "," : "") + R"({"id":)" + id + R"(,"title":{"rendered":"خبر )" + id + R"("}})";
    }
    return body + "]";
}

FakeServer::Reply pageReply(int firstId, int count, int totalPages, int delayMs = 0)
{
    FakeServer::Reply reply = FakeServer::json(pageOf(firstId, count));
    reply.headers.append({"X-WP-TotalPages", QByteArray::number(totalPages)});
    reply.delayMs = delayMs;
    return reply;
}

void settle(HomeScreenState &home)
{
    QTRY_VERIFY_WITH_TIMEOUT(!home.loading() && !home.loadingMore(), 10000);
}

// A row's kind as written below: "latestTile".
QString kindName(HomeRow::Kind kind)
{
    QString name = QString::fromLatin1(QMetaEnum::fromType<HomeRowKind::Kind>().valueToKey(kind));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

// The list as the reader sees it, one entry per row.
QStringList shown(HomeScreenState &home)
{
    QStringList rows;
    for (const HomeRow &row : home.rows()->rows()) {
        switch (row.kind) {
        case HomeRow::Header: rows << u"header "_s + row.title + (row.live ? u" live"_s : QString()); break;
        case HomeRow::Footer: rows << (row.ended ? u"footer: انتهت الأخبار"_s : u"footer: progress"_s); break;
        case HomeRow::Breaking:
        case HomeRow::Featured:
        case HomeRow::Tile:
        case HomeRow::LatestTile: rows << kindName(row.kind) + u' ' + QString::number(row.article.id); break;
        default: rows << kindName(row.kind);
        }
    }
    return rows;
}

QStringList pagesAsked(const FakeServer &server)
{
    QStringList pages;
    for (const FakeServer::Request &request : server.requests())
        pages << request.queryValue(u"page"_s);
    return pages;
}

QList<qint64> ids(const QList<Article> &articles)
{
    QList<qint64> list;
    for (const Article &a : articles)
        list << a.id;
    return list;
}

// A radio on scripted players, with its voice given (no preference read).
struct Radio
{
    Radio()
        : radio(options())
    {
    }
    static RadioProvider::Options options()
    {
        RadioProvider::Options o;
        o.speechPlayer = new FakeAudioPlayer;
        o.chimePlayer = new FakeAudioPlayer;
        o.voice = u"ar-EG-SalmaNeural"_s;
        o.prefetch = false;
        return o;
    }
    RadioProvider radio;
};

Article article(qint64 id, const QString &title)
{
    Article a;
    a.id = id;
    a.title = title;
    return a;
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void rowsOfAFirstPage_data();
    void rowsOfAFirstPage();
    void furtherPagesAsTheReaderScrolls_data();
    void furtherPagesAsTheReaderScrolls();
    void failedFurtherPageIsSilentAndRetried();
    void refreshDropsAFurtherPageOfTheOldList();
    void failedFirstPage();
    void breakingUntilDismissedEvenAcrossARestart();
    void radioPrimedOnlyWhenIdle();

private:
    PrivateStorage m_storage;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<Radio> m_radio;

    std::unique_ptr<HomeScreenState> newHome();
};

void TestHomeScreen::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora tests"_s));
}

void TestHomeScreen::init()
{
    m_server = std::make_unique<FakeServer>();
    m_api = std::make_unique<Api>(m_server->baseUrl());
    m_radio = std::make_unique<Radio>();
    // Every case starts with nothing dismissed, except where it says so.
    Storage::setDismissedBreakingId(0);
}

std::unique_ptr<HomeScreenState> TestHomeScreen::newHome()
{
    auto home = std::make_unique<HomeScreenState>();
    home->setApi(m_api.get());
    home->setRadio(&m_radio->radio);
    return home;
}

void TestHomeScreen::rowsOfAFirstPage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<QStringList>("rows");

    const QStringList top = {u"header أبرز الأخبار live"_s, u"gallery"_s, u"gap"_s, u"header القصص المميزة"_s};
    const QString radio = u"header راديو كيفورا"_s;
    const QString latest = u"header أحدث الأخبار"_s;

    // The gallery and the card use all three, two tiles follow the card, and
    // the latest news are empty: the footer follows their header directly.
    QTest::newRow("exactly 3 articles")
        << 3 << 1
        << QStringList{u"breaking 300"_s} + top
               + QStringList{u"featured 300"_s,         u"tile 299"_s, u"tile 298"_s, radio, u"radio"_s, latest,
                             u"footer: انتهت الأخبار"_s};
    QTest::newRow("one article") << 1 << 1
                                 << QStringList{u"breaking 300"_s} + top
                                        + QStringList{u"featured 300"_s, radio, u"radio"_s, latest,
                                                      u"footer: انتهت الأخبار"_s};
    // Five above the radio card (one card, four tiles), seven under the
    // latest news; more pages to come.
    QStringList twelve = QStringList{u"breaking 300"_s} + top
                         + QStringList{u"featured 300"_s, u"tile 299"_s, u"tile 298"_s, u"tile 297"_s,
                                       u"tile 296"_s,     radio,         u"radio"_s,    latest};
    for (int id = 295; id >= 289; --id)
        twelve << u"latestTile "_s + QString::number(id);
    QTest::newRow("12 articles of 3 pages") << 12 << 3 << twelve + QStringList{u"footer: progress"_s};
    QTest::newRow("12 articles, the only page") << 12 << 1 << twelve + QStringList{u"footer: انتهت الأخبار"_s};
    QTest::newRow("no articles") << 0 << 1 << QStringList();
}

void TestHomeScreen::rowsOfAFirstPage()
{
    QFETCH(int, count);
    QFETCH(int, totalPages);
    QFETCH(QStringList, rows);
    m_server->setHandler([=](const FakeServer::Request &) { return pageReply(300, count, totalPages); });
    auto home = newHome();
    QVERIFY(home->loading()); // the loading view shows before anything is asked
    home->load();
    settle(*home);
    QCOMPARE(home->error(), QString());
    QCOMPARE(shown(*home), rows);
    // The ticker and the gallery are given every article.
    QCOMPARE(home->articlesForQml().size(), count);

    // However far the reader scrolls, a single page is never followed by page 2.
    for (int i = 0; i < 5; ++i)
        home->onScroll(5000, 5000);
    settle(*home);
    QCOMPARE(pagesAsked(*m_server), totalPages > 1 ? QStringList({u"1"_s, u"2"_s}) : QStringList({u"1"_s}));
}

void TestHomeScreen::furtherPagesAsTheReaderScrolls_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("asks");
    // The list's maximum scroll extent is 3000.
    QTest::newRow("at the end") << 3000.0 << true;
    QTest::newRow("799 px before the end") << 2201.0 << true;
    QTest::newRow("exactly 800 px before") << 2200.0 << false;
    QTest::newRow("at the top") << 0.0 << false;
}

void TestHomeScreen::furtherPagesAsTheReaderScrolls()
{
    QFETCH(double, offset);
    QFETCH(bool, asks);
    m_server->setHandler([](const FakeServer::Request &request) {
        const int page = request.queryValue(u"page"_s).toInt();
        return pageReply(300 - 12 * (page - 1), page < 2 ? 12 : 5, 2, page == 2 ? 200 : 0);
    });
    auto home = newHome();
    home->load();
    settle(*home);

    // What the list view is told when the page lands.
    QSignalSpy inserted(home->rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(home->rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(home->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changedRows(home->rows(), &QAbstractItemModel::dataChanged);
    const int footerRow = home->rows()->count() - 1;

    // However many scroll events come before the answer, one request.
    for (int i = 0; i < 10; ++i)
        home->onScroll(offset, 3000);
    QCOMPARE(home->loadingMore(), asks);
    settle(*home);
    QCOMPARE(pagesAsked(*m_server), asks ? QStringList({u"1"_s, u"2"_s}) : QStringList({u"1"_s}));
    if (!asks)
        return;
    // The page is appended to the latest news, above a footer that now ends
    // the list; the ticker and the gallery see the longer list.
    QCOMPARE(home->page(), 2);
    const QStringList rows = shown(*home);
    QCOMPARE(rows.size(), 1 + 4 + 5 + 3 + 7 + 5 + 1);
    QCOMPARE(rows.mid(rows.size() - 7),
             (QStringList{u"latestTile 289"_s, u"latestTile 288"_s, u"latestTile 287"_s, u"latestTile 286"_s,
                          u"latestTile 285"_s, u"latestTile 284"_s, u"footer: انتهت الأخبار"_s}));
    QCOMPARE(home->articlesForQml().size(), 17);
    // Only the new rows are added, above the footer; the rows shown stay.
    QCOMPARE(reset.size(), 0);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), footerRow);
    QCOMPARE(inserted.first().at(2).toInt(), footerRow + 4);
    home->onScroll(3000, 3000); // no page 3
    QVERIFY(!home->loadingMore());
}

void TestHomeScreen::failedFurtherPageIsSilentAndRetried()
{
    int failures = 1;
    m_server->setHandler([&failures](const FakeServer::Request &request) {
        if (request.queryValue(u"page"_s) == u"2" && failures-- > 0)
            return FakeServer::json(R"({"code":"oops","message":"boom"})", 500);
        return pageReply(request.queryValue(u"page"_s) == u"2" ? 288 : 300, 12, 3);
    });
    auto home = newHome();
    home->setRetryPause(std::chrono::hours(1));
    home->load();
    settle(*home);
    home->onScroll(3000, 3000);
    settle(*home);
    // Nothing to see: no message, the same list, the footer still turning.
    QCOMPARE(home->error(), QString());
    QCOMPARE(home->page(), 1);
    QCOMPARE(home->items()->count(), 12);
    QCOMPARE(shown(*home).constLast(), u"footer: progress"_s);
    // A list held at its end while the site fails does not ask again on
    // every frame of the scroll...
    for (int frame = 0; frame < 50; ++frame)
        home->onScroll(3000 - frame % 3, 3000);
    QVERIFY(!home->loadingMore());
    QCOMPARE(pagesAsked(*m_server), (QStringList{u"1"_s, u"2"_s}));
    // ...but once the pause has passed, the next scroll near the end asks
    // for the same page again.
    home->setRetryPause(std::chrono::milliseconds(0));
    home->onScroll(3000, 3000);
    settle(*home);
    QCOMPARE(pagesAsked(*m_server), (QStringList{u"1"_s, u"2"_s, u"2"_s}));
    QCOMPARE(home->page(), 2);
    QCOMPARE(home->items()->count(), 24);
}

void TestHomeScreen::refreshDropsAFurtherPageOfTheOldList()
{
    // Page 2 of the old list answers late, after a refresh brought a new page
    // 1 (one newer article at its head).
    int firstLoads = 0;
    m_server->setHandler([&firstLoads](const FakeServer::Request &request) {
        if (request.queryValue(u"page"_s) == u"2")
            return pageReply(288, 12, 3, 600);
        return pageReply(300 + firstLoads++, 12, 3);
    });
    auto home = newHome();
    home->load();
    settle(*home);
    QCoro::Task<void> late = home->loadMoreTask(); // what a scroll to the end starts
    QVERIFY(home->loadingMore());
    home->load(); // pull to refresh while page 2 is on its way
    QTRY_VERIFY(!home->loading());
    QCOMPARE(home->items()->items().constFirst().id, 301);
    QVERIFY(!home->loadingMore());
    // Once the late page has landed: it is not appended to the new list.
    blockingWait(std::move(late));
    QCOMPARE(m_server->requests().size(), 3);
    QCOMPARE(home->items()->count(), 12);
    QCOMPARE(home->page(), 1);
    QVERIFY(!home->loadingMore());
    QCOMPARE(shown(*home).constLast(), u"footer: progress"_s);
    // The new list continues with its own page 2.
    home->onScroll(3000, 3000);
    QVERIFY(home->loadingMore());
    settle(*home);
    QCOMPARE(home->page(), 2);
    QCOMPARE(home->items()->count(), 24);
    QCOMPARE(pagesAsked(*m_server), (QStringList{u"1"_s, u"2"_s, u"1"_s, u"2"_s}));
}

void TestHomeScreen::failedFirstPage()
{
    m_server->setReply(FakeServer::json(R"({"code":"x","message":"<b>الموقع</b> في صيانة."})", 503));
    auto home = newHome();
    home->load();
    settle(*home);
    QCOMPARE(home->error(), u"الموقع في صيانة."_s);
    QVERIFY(!m_radio->radio.hasPlaylist());
    // Retry: the error clears at once, and the page then shows.
    m_server->setReply(pageReply(300, 4, 1));
    home->load();
    QVERIFY(home->loading());
    QCOMPARE(home->error(), QString());
    settle(*home);
    QCOMPARE(home->error(), QString());
    QCOMPARE(home->items()->count(), 4);
}

void TestHomeScreen::breakingUntilDismissedEvenAcrossARestart()
{
    int newest = 300;
    m_server->setHandler([&newest](const FakeServer::Request &) { return pageReply(newest, 12, 1); });
    auto home = newHome();
    home->load();
    settle(*home);
    // Nothing stored: the newest article is breaking news, and it is also
    // the gallery's first slide, the featured card and the first headline.
    QCOMPARE(home->breaking().value_or(Article()).id, 300);
    QCOMPARE(shown(*home).mid(0, 6).filter(u"300"_s), (QStringList{u"breaking 300"_s, u"featured 300"_s}));
    QCOMPARE(home->articlesForQml().constFirst().value<Article>().id, 300);

    home->dismissBreaking();
    QVERIFY(!home->breaking());
    QCOMPARE(shown(*home).constFirst(), u"header أبرز الأخبار live"_s);
    QCOMPARE(Storage::dismissedBreakingId(), 300);

    // A refresh with a newer article leaves it hidden for the rest of the run.
    newest = 301;
    home->load();
    settle(*home);
    QCOMPARE(home->items()->items().constFirst().id, 301);
    QVERIFY(!home->breaking());

    // Restart: the stores are reopened from disk and the screen is new.
    home.reset();
    blockingWait(Storage::flush());
    Storage::close();
#ifdef Q_OS_WIN
    // The private store is an INI file there too, not the registry.
    const QSettings stored(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Kivora/kivora.conf"_s, QSettings::IniFormat);
#else
    const QSettings stored(QSettings::NativeFormat, QSettings::UserScope, u"Kivora"_s, u"kivora"_s);
#endif
    QCOMPARE(stored.value(u"dismissed_breaking"_s).toString(), u"300"_s);
    blockingWait(Storage::init());

    const struct
    {
        int newest;
        qint64 breaking;
    } runs[] = {{300, 0}, {299, 0}, {301, 301}};
    for (const auto &run : runs) {
        newest = run.newest;
        auto again = newHome();
        again->load();
        settle(*again);
        QCOMPARE(again->breaking().value_or(Article()).id, run.breaking);
        QCOMPARE(shown(*again).constFirst().startsWith(u"breaking"_s), run.breaking != 0);
    }
}

void TestHomeScreen::radioPrimedOnlyWhenIdle()
{
    int newest = 300;
    m_server->setHandler([&newest](const FakeServer::Request &request) {
        if (request.queryValue(u"page"_s) == u"2")
            return pageReply(newest - 12, 12, 2);
        return pageReply(newest, 12, 2);
    });
    RadioProvider &radio = m_radio->radio;
    auto home = newHome();
    home->load();
    settle(*home);
    // Idle: the first page becomes the day's programme.
    QCOMPARE(radio.label(), u"أخبار اليوم"_s);
    QCOMPARE(radio.articleIds(), ids(home->items()->items()));

    // A further page does not touch the playlist.
    radio.loadPlaylist(QList<Article>{article(7, u"قائمة أخرى"_s)}, u"غير نشط"_s);
    home->onScroll(3000, 3000);
    settle(*home);
    QCOMPARE(home->items()->count(), 24);
    QCOMPARE(radio.label(), u"غير نشط"_s);

    // Playing a section's programme: a refresh leaves it alone.
    radio.loadPlaylist(QList<Article>{article(5, u"خبر القسم"_s)}, u"رياضة"_s);
    radio.play();
    FakeAudioPlayer::settle();
    QVERIFY(radio.isActive());
    newest = 301;
    home->load();
    settle(*home);
    QCOMPARE(home->items()->items().constFirst().id, 301);
    QCOMPARE(radio.label(), u"رياضة"_s);
    QCOMPARE(radio.articleIds(), QList<qint64>{5});

    // Idle again: the next refresh loads the new first page.
    radio.stop();
    FakeAudioPlayer::settle();
    QVERIFY(!radio.isActive());
    newest = 302;
    home->load();
    settle(*home);
    QCOMPARE(radio.label(), u"أخبار اليوم"_s);
    QCOMPARE(radio.articleIds().constFirst(), 302);
    QCOMPARE(radio.articleIds().size(), 12);
}

QTEST_GUILESS_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
