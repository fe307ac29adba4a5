// The options screen's state, without a window: the switches, the section
// picker and the keyword and hashtag editors, each change shown at once and
// saved at once through the shared poller.

#include "private_storage.h"
#include "fake_server.h"
#include "screens/options_screen.h"
#include "services/api.h"
#include "services/storage.h"
#include "state/notification_provider.h"
#include "utils/coro.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the options screen's state against a fake site, real settings storage and a real
// notification provider. Each test builds a Rig, changes something through the state or the
// provider, then compares what the state shows with what the provider holds or what Storage has
// saved. Storage is shared by the whole process, so init() empties it before each test, and a Rig
// may only be built after that because its constructor writes the starting preferences. Coroutine
// tasks are run to their end with blockingWait before their results are read.
const QByteArray kCategories = R"([{"id":3,"name":"اقتصاد","taxonomy":"category","count":9},)"
                               R"({"id":5,"name":"رياضة","taxonomy":"category","count":4},)"
                               R"({"id":8,"name":"ثقافة &amp; فنون","taxonomy":"category","count":1}])";

// Keys left out of the JSON take their defaults, so "{}" means notifications off, sound on and
// auto-read off, as the first test checks.
NotificationPrefs prefsFrom(const QString &json)
{
    return NotificationPrefs::fromJson(JsonRead::parse(json.toUtf8()));
}

// The screen on a site that lists three sections (or fails to) and has no
// articles, with the poller it edits.
struct Rig
{
    explicit Rig(const QString &stored = u"{}"_s, bool categoriesFail = false)
    {
        // Captured by value: the handler answers requests long after the constructor's parameter
        // is gone.
        server.setHandler([categoriesFail](const FakeServer::Request &request) {
            if (request.queryValue(u"rest_route"_s) == u"/wp/v2/categories"_s)
                return categoriesFail ? FakeServer::json(R"({"code":"x","message":"عطل"})", 500)
                                      : FakeServer::json(kCategories);
            return FakeServer::json("[]");
        });
        // Must come before the provider is built, which starts from the stored preferences;
        // sectionPicker() relies on this to find section 5 already followed.
        Storage::setNotificationPrefs(prefsFrom(stored));
        api = std::make_unique<Api>(server.baseUrl());
        provider = std::make_unique<NotificationProvider>(api.get(), nullptr, NotificationProvider::Options{1h});
        state.setApi(api.get());
        state.setProvider(provider.get());
    }

    // What the picker shows: "name*" for a followed section.
    QStringList picker() const
    {
        // Keeps the order the state gives, so a comparison also catches sections that move when
        // they are followed.
        QStringList shown;
        for (const QVariant &entry : state.categoriesForQml()) {
            const QVariantMap chip = entry.toMap();
            shown.append(chip.value(u"name"_s).toString() + (chip.value(u"selected"_s).toBool() ? u"*"_s : QString()));
        }
        return shown;
    }

    // The order matters: members are destroyed from the bottom up, so the state goes before the
    // provider and the Api whose raw pointers it was given, and the server goes last.
    FakeServer server;
    std::unique_ptr<Api> api;
    std::unique_ptr<NotificationProvider> provider;
    OptionsScreenState state;
};

} // namespace

class TestOptionsScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void switchesKeepTheirValuesWhileOff();
    void everythingHint_data();
    void everythingHint();
    void sectionPicker();
    void sectionsThatFailToLoad();
    void editors_data();
    void editors();

private:
    // Lives as long as the test object, so the private location outlasts every Rig.
    PrivateStorage m_storage;
};

void TestOptionsScreen::initTestCase()
{
    // A failure here makes Qt Test skip every test function, so init() never goes on to delete a
    // settings file.
    QVERIFY(m_storage.open(u"Kivora options tests"_s));
}

void TestOptionsScreen::init()
{
    // Closed before the file is removed, so that no open store carries old values into the next
    // test. Qt Test calls init() for each data row too, so rows cannot affect one another.
    Storage::close();
    QFile::remove(m_storage.filePath(u"Kivora/kivora.conf"_s));
    blockingWait(Storage::init());
}

void TestOptionsScreen::switchesKeepTheirValuesWhileOff()
{
    Rig rig;
    // Created after the Rig, so signals from setting it up are not counted.
    QSignalSpy shown(&rig.state, &OptionsScreenState::changed);
    QVERIFY(!rig.state.enabled());
    QVERIFY(rig.state.sound());
    QVERIFY(!rig.state.autoRead());

    blockingWait(rig.state.setEnabledTask(true));
    QVERIFY(rig.state.enabled());
    QVERIFY(rig.provider->polling());
    rig.state.setSound(false);
    rig.state.setAutoRead(true);
    // A lower bound: three changes were made, and a single one may signal more than once.
    QVERIFY(shown.count() >= 3);

    blockingWait(rig.state.setEnabledTask(false));
    QVERIFY(!rig.provider->polling());
    // Comparing the serialised text checks every field at once: sound stays false and autoRead
    // true although enabled is false.
    QCOMPARE(QString::fromUtf8(JsonRead::serialize(Storage::notificationPrefs().toJson())),
             uR"({"enabled":false,"sound":false,"autoRead":true,"categoryIds":[],"keywords":[],"hashtags":[]})"_s);
    QVERIFY(!rig.state.sound());
    QVERIFY(rig.state.autoRead());

    blockingWait(rig.state.setEnabledTask(true));
    QVERIFY(rig.state.enabled());
    QVERIFY(!rig.state.sound());
    QVERIFY(rig.state.autoRead());
    QVERIFY(Storage::notificationPrefs() == rig.provider->prefs());
}

// The hint needs both notifications on and all three lists empty; each of the last three rows
// fills just one list.
void TestOptionsScreen::everythingHint_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<bool>("hint");
    QTest::newRow("on, nothing followed") << uR"({"enabled":true})"_s << true;
    QTest::newRow("off, nothing followed") << uR"({"enabled":false})"_s << false;
    QTest::newRow("on, a section") << uR"({"enabled":true,"categoryIds":[3]})"_s << false;
    QTest::newRow("on, a keyword") << uR"({"enabled":true,"keywords":["نفط"]})"_s << false;
    QTest::newRow("on, a hashtag") << uR"({"enabled":true,"hashtags":["هدف"]})"_s << false;
}

void TestOptionsScreen::everythingHint()
{
    QFETCH(QString, prefs);
    QFETCH(bool, hint);
    Rig rig;
    // Changed through the provider, not the screen, so the state has to follow preferences it did
    // not set itself.
    rig.provider->updatePrefs(prefsFrom(prefs));
    QCOMPARE(rig.state.showEverythingHint(), hint);
}

void TestOptionsScreen::sectionPicker()
{
    Rig rig(uR"({"categoryIds":[5]})"_s);
    QCOMPARE(rig.picker(), QStringList()); // still loading
    blockingWait(rig.state.loadCategoriesTask());
    // Section 5 is marked from the stored list, the order is the server's, and "&amp;" in the name
    // has become "&".
    QCOMPARE(rig.picker(), (QStringList{u"اقتصاد"_s, u"رياضة*"_s, u"ثقافة & فنون"_s}));

    rig.state.toggleCategory(5); // unfollow
    QCOMPARE(rig.picker(), (QStringList{u"اقتصاد"_s, u"رياضة"_s, u"ثقافة & فنون"_s}));
    rig.state.toggleCategory(8);
    rig.state.toggleCategory(5); // followed again, at the end
    QCOMPARE(rig.picker(), (QStringList{u"اقتصاد"_s, u"رياضة*"_s, u"ثقافة & فنون*"_s}));
    // Followed ids are kept in the order they were added: [5] becomes [], then [8], then [8, 5].
    // The picker's own order does not change.
    QCOMPARE(Storage::notificationPrefs().categoryIds, (QList<qint64>{8, 5}));
    QCOMPARE(rig.provider->prefs().categoryIds, (QList<qint64>{8, 5}));
}

void TestOptionsScreen::sectionsThatFailToLoad()
{
    Rig rig(u"{}"_s, true);
    // The server answers 500 here; the task must still finish, leaving the picker empty.
    blockingWait(rig.state.loadCategoriesTask());
    QCOMPARE(rig.picker(), QStringList());
}

void TestOptionsScreen::editors_data()
{
    QTest::addColumn<QString>("editor"); // "keywords" or "hashtags"
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("action"); // "add" (as typed) or "remove" (a chip)
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("result");

    const QString kw = u"keywords"_s, ht = u"hashtags"_s, add = u"add"_s, remove = u"remove"_s;
    QTest::newRow("keyword trimmed") << kw << QStringList() << add << u"  نفط \t"_s << QStringList{u"نفط"_s};
    QTest::newRow("keyword at the end") << kw << QStringList{u"أ"_s, u"ب"_s} << add << u"ج"_s
                                        << QStringList{u"أ"_s, u"ب"_s, u"ج"_s};
    QTest::newRow("empty keyword dropped") << kw << QStringList{u"أ"_s} << add << QString() << QStringList{u"أ"_s};
    QTest::newRow("all-space keyword dropped") << kw << QStringList{u"أ"_s} << add << u"   "_s << QStringList{u"أ"_s};
    QTest::newRow("keyword already listed after trimming")
        << kw << QStringList{u"نفط"_s} << add << u" نفط "_s << QStringList{u"نفط"_s};
    QTest::newRow("keyword in other letter case is another item")
        << kw << QStringList{u"Oil"_s} << add << u"oil"_s << QStringList{u"Oil"_s, u"oil"_s};
    QTest::newRow("a keyword keeps its #") << kw << QStringList() << add << u"#نفط"_s << QStringList{u"#نفط"_s};
    // The repeated entry comes from the starting list, which skips the editor; adding it by hand
    // would be refused as already listed.
    QTest::newRow("keyword removed with every equal entry")
        << kw << QStringList{u"نفط"_s, u"غاز"_s, u"نفط"_s} << remove << u"نفط"_s << QStringList{u"غاز"_s};

    QTest::newRow("hashtag stored without #") << ht << QStringList() << add << u"#هدف"_s << QStringList{u"هدف"_s};
    // Both the "#" signs and the outer spaces go: " ##World#Cup " ends as "WorldCup".
    QTest::newRow("every # removed") << ht << QStringList() << add << u" ##World#Cup "_s << QStringList{u"WorldCup"_s};
    QTest::newRow("hashtag keeps inner spaces")
        << ht << QStringList() << add << u"#كأس العالم"_s << QStringList{u"كأس العالم"_s};
    // Trimming has to happen after the "#" is removed, or " goal" would keep its leading space.
    QTest::newRow("space after the #") << ht << QStringList() << add << u"# goal"_s << QStringList{u"goal"_s};
    QTest::newRow("lone # dropped") << ht << QStringList{u"هدف"_s} << add << u" # "_s << QStringList{u"هدف"_s};
    QTest::newRow("hashtag already listed, typed with #")
        << ht << QStringList{u"هدف"_s} << add << u"#هدف"_s << QStringList{u"هدف"_s};
    QTest::newRow("hashtag in other letter case is another item")
        << ht << QStringList{u"goal"_s} << add << u"#Goal"_s << QStringList{u"goal"_s, u"Goal"_s};
    QTest::newRow("hashtag removed with every equal entry")
        << ht << QStringList{u"هدف"_s, u"Goal"_s, u"هدف"_s} << remove << u"هدف"_s << QStringList{u"Goal"_s};
    QTest::newRow("removing what is not there")
        << ht << QStringList{u"هدف"_s} << remove << u"goal"_s << QStringList{u"هدف"_s};
}

void TestOptionsScreen::editors()
{
    QFETCH(QString, editor);
    QFETCH(QStringList, items);
    QFETCH(QString, action);
    QFETCH(QString, text);
    QFETCH(QStringList, result);

    const bool keywords = editor == u"keywords"_s;
    Rig rig;
    // Set directly on the provider so the items arrive exactly as listed, duplicates included,
    // with the other list empty.
    rig.provider->updatePrefs(keywords ? NotificationPrefs().copyWith({.keywords = items})
                                       : NotificationPrefs().copyWith({.hashtags = items}));
    // Starts after the seeding above, so only the edit itself is counted.
    QSignalSpy shown(&rig.state, &OptionsScreenState::changed);

    if (action == u"add"_s)
        keywords ? rig.state.submitKeyword(text) : rig.state.submitHashtag(text);
    else
        keywords ? rig.state.removeKeyword(text) : rig.state.removeHashtag(text);

    QCOMPARE(keywords ? rig.state.keywords() : rig.state.hashtags(), result);
    const NotificationPrefs stored = Storage::notificationPrefs();
    QCOMPARE(keywords ? stored.keywords : stored.hashtags, result);
    // An edit to one list must not leak into the other.
    QCOMPARE(keywords ? stored.hashtags : stored.keywords, QStringList());
    // A real change signals exactly once; rows that leave the list as it was do not check the
    // count.
    if (result != items)
        QCOMPARE(shown.count(), 1);
}

// Runs on a QCoreApplication: the event loop the requests need, without a display.
QTEST_GUILESS_MAIN(TestOptionsScreen)
#include "tst_options_screen.moc"
