// The preferences store and the protected credential store, for real:
// QSettings in a private folder and the session's Secret Service keyring
// (scripts/test runs the tests inside a private D-Bus session with an
// unlocked gnome-keyring). Credentials are filed by the site's origin.

#include "private_storage.h"
#include "services/site_config.h"
#include "services/storage.h"
#include "utils/coro.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_WIN
#include "desktop/windows/stored_sign_ins.h"
#endif

using namespace Qt::StringLiterals;

namespace {

// Runs Storage against a real settings file and real keychain entries, and checks each outcome
// through its getters, after a close and reopen, or from outside: a raw QSettings, a raw keychain
// job or a second run of this same executable. Storage is reached through static calls, so the
// tests share one state, and init() clears it before each of them. Setters show their value at
// once but reach the stores later, so a look from outside has to come after a flush. main()
// chooses between the test run and the child run by an environment variable.
const QString kService = QStringLiteral("Kivora tests");
const QUrl kSite(QStringLiteral("https://news.example.com"));
// Differs from kSite in its host and carries a port of its own, so a lookup that ignored either
// would be noticed.
const QUrl kOtherSite(QStringLiteral("https://news.example.org:8443"));
// The entry of the format before sites had their own.
const QString kEarlierEntry = QStringLiteral("credentials");

// Spells the entry name out here so that the raw helpers reach the entry Storage uses. If the two
// drifted apart, unreadableCredentials() would still pass, because Storage would simply find
// nothing; credentialsFiledBySite() is the test that would fail.
QString entryOf(const QUrl &site)
{
    return QStringLiteral("credentials@") + SiteConfig::originKey(site);
}

// The name Storage files an entry under: on Windows the service goes into
// the key, since the Credential Manager has no services.
QString storeKey(const QString &key)
{
#ifdef Q_OS_WIN
    // For example, "other" is filed as "Kivora tests/other".
    return kService + u'/' + key;
#else
    return key;
#endif
}

// Writes raw text into a credential entry, bypassing Storage.
bool writeRawCredential(const QString &key, const QString &text)
{
    QKeychain::WritePasswordJob job(kService);
    // The job lives on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(storeKey(key));
    job.setTextData(text);
    QEventLoop loop;
    // Connected before start(), so that the end of the job cannot be missed and leave the loop
    // running for ever.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

// The raw text of a credential entry; "<none>" when there is none.
QString readRawCredential(const QString &key)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(storeKey(key));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError ? job.textData() : QStringLiteral("<none>");
}

// In a child process: open the stores and print what they hold.
int childMain()
{
    // The service name has to be in place before init() reads the credentials, or the child would
    // not look among the entries of the test run.
    Storage::setKeychainService(kService);
    blockingWait(Storage::init(kSite));
    const auto credentials = Storage::credentials(kSite);
    QTextStream out(stdout);
    out << (credentials ? credentials->username + QLatin1Char('|') + credentials->appPassword
                        : QStringLiteral("<none>"))
        << '\n'
        << Storage::themeMode() << '\n';
    return 0;
}

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test and each row of a
// _data table. If initTestCase() fails, no test runs.
class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaults();
    void plainValues();
    void unreadableValues_data();
    void unreadableValues();
    void reactions();
    void drafts();
    void notificationPrefs();
    void unreadableNotificationPrefs_data();
    void unreadableNotificationPrefs();
    void credentialsSurviveARestart();
    void credentialsReadInTheBackground();
    void unreadableCredentials_data();
    void unreadableCredentials();
    void credentialsFiledBySite();
    void entryOfTheEarlierFormat();
    void uninstallForgetsEverySignIn();

private:
    QString readInChild();
    QString settingsFile() const;
    void reopen();

    // Kept for the whole run: every test works in the same private folder, which is why init() has
    // to remove the settings file.
    PrivateStorage m_storage;
};

void TestStorage::initTestCase()
{
    QVERIFY(m_storage.open(kService));
    // Waits until the credential store has answered once, so that the question about its
    // availability is not put too early.
    blockingWait(Storage::credentialsRead(kSite));
    QVERIFY2(Storage::credentialStoreAvailable(),
             "no Secret Service on the session bus: run through scripts/test (dbus-run-session + gnome-keyring)");
}

// Each test and each data row starts with no preferences file and no sign-ins. The erasures are
// waited for before reopen() reads the store again.
void TestStorage::init()
{
    QFile::remove(settingsFile());
    Storage::close();
    Storage::setCredentials(kSite, std::nullopt);
    Storage::setCredentials(kOtherSite, std::nullopt);
    Storage::forgetAllCredentials();
    blockingWait(Storage::flush());
    reopen();
}

// Runs after a failed test too, so a QVERIFY that returns early does not hand its sign-ins on to
// the next test.
void TestStorage::cleanup()
{
    Storage::forgetAllCredentials();
    blockingWait(Storage::flush());
}

QString TestStorage::settingsFile() const
{
    // Has to be the very file Storage opens. With another path the values written raw would go
    // unseen, and unreadableValues() would pass on the defaults alone.
    return m_storage.filePath(QStringLiteral("Kivora/kivora.conf"));
}

// Stands in for a restart of the app. The flush comes first so that pending writes reach the
// stores before they are closed. Only kSite's credentials are waited for; a test that asks for
// another site has to wait for credentialsRead() of that site itself.
void TestStorage::reopen()
{
    blockingWait(Storage::flush());
    Storage::close();
    blockingWait(Storage::init(kSite));
}

// Starts this executable again with the variable main() looks for, and returns what childMain()
// printed. The flush is needed because another process sees only what has been written out.
QString TestStorage::readInChild()
{
    blockingWait(Storage::flush());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVORA_STORAGE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Also false when the child could not be started. The text returned then equals none of the
    // expected values, so the comparison in the caller fails.
    if (!child.waitForFinished(30000))
        return QStringLiteral("<child timed out>");
    // (Windows ends the child's lines with CR LF.)
    return QString::fromUtf8(child.readAllStandardOutput()).remove(u'\r').trimmed();
}

void TestStorage::defaults()
{
    QVERIFY(!Storage::credentials(kSite));
    QCOMPARE(Storage::themeMode(), QStringLiteral("system"));
    QCOMPARE(Storage::radioVoice(), QStringLiteral("ar-EG-SalmaNeural"));
    QVERIFY(!Storage::reactionFor(812));
    QCOMPARE(Storage::dismissedBreakingId(), 0);
    QCOMPARE(Storage::lastNotifiedId(), 0);
    QVERIFY(Storage::notificationPrefs() == NotificationPrefs());
    // The comparison above would hold whatever the default were; this one pins notifications to
    // off until they are asked for.
    QVERIFY(!Storage::notificationPrefs().enabled);
}

void TestStorage::plainValues()
{
    Storage::setThemeMode(QStringLiteral("dark"));
    Storage::setRadioVoice(QStringLiteral("ar-SA-HamedNeural"));
    Storage::setDismissedBreakingId(4321);
    // Above 4294967296, so a 32-bit step anywhere on the way would show: it would come back as
    // 1286608618.
    Storage::setLastNotifiedId(9876543210LL);
    // Visible at once, before anything is persisted.
    QCOMPARE(Storage::themeMode(), QStringLiteral("dark"));
    QCOMPARE(Storage::dismissedBreakingId(), 4321);

    reopen();
    QCOMPARE(Storage::themeMode(), QStringLiteral("dark"));
    QCOMPARE(Storage::radioVoice(), QStringLiteral("ar-SA-HamedNeural"));
    QCOMPARE(Storage::dismissedBreakingId(), 4321);
    QCOMPARE(Storage::lastNotifiedId(), 9876543210LL);
    // And in another process.
    QCOMPARE(readInChild().split(QLatin1Char('\n')).value(1), QStringLiteral("dark"));

    // A theme text nobody knows is returned as stored.
    Storage::setThemeMode(QStringLiteral("sepia"));
    QCOMPARE(Storage::themeMode(), QStringLiteral("sepia"));
}

// Each row spoils one key. The test checks both ids, and the one left out of the file reads as 0
// as well.
void TestStorage::unreadableValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("breaking id not a number") << "dismissed_breaking"
                                              << "عشرة";
    // Has to read as 0, not be cut down to 12.
    QTest::newRow("last id with a fraction") << "last_notified_id"
                                             << "12.5";
}

void TestStorage::unreadableValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    Storage::close();
    {
        // The block ends the life of this QSettings, which writes the value to the file before
        // init() reads it.
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(key, stored);
    }
    blockingWait(Storage::init());
    QCOMPARE(Storage::dismissedBreakingId(), 0);
    QCOMPARE(Storage::lastNotifiedId(), 0);
}

// Unsent texts survive a restart; an emptied one is removed, and the
// oldest comment drafts make way beyond the limit.
void TestStorage::drafts()
{
    QVERIFY(!Storage::commentDraft(1));
    QVERIFY(!Storage::articleDraft());
    // One draft more than the limit, so the last one pushes out id 1. With a limit of 3, ids 1 to
    // 4 leave 2, 3, 4; rewriting 2 then makes the order 3, 4, 2.
    for (int id = 1; id <= Storage::maxCommentDrafts + 1; ++id)
        Storage::setCommentDraft(id, {u"تعليق %1"_s.arg(id), u"ريم"_s, QString()});
    Storage::setCommentDraft(2, {u"تعليق ٢ معدّل"_s, QString(), QString()}); // now the newest
    Storage::setArticleDraft({u"sara"_s, u"عنوان"_s, u"نص"_s, 5});
    reopen();
    QVERIFY(!Storage::commentDraft(1));
    QCOMPARE(Storage::commentDraft(3)->text, u"تعليق 3"_s);
    QCOMPARE(Storage::commentDraft(3)->name, u"ريم"_s);
    QCOMPARE(Storage::commentDraft(2)->text, u"تعليق ٢ معدّل"_s);
    QCOMPARE(*Storage::articleDraft(), (Storage::ArticleDraft{u"sara"_s, u"عنوان"_s, u"نص"_s, 5}));
    // Text of nothing but white space counts as emptied, even with a name beside it. In the
    // example with a limit of 3 this leaves 3, 4, and the new draft makes it 3, 4, 5, so the
    // oldest one stays.
    Storage::setCommentDraft(2, {u"  \n"_s, u"ريم"_s, QString()});
    Storage::setCommentDraft(Storage::maxCommentDrafts + 2, {u"أحدث"_s, QString(), QString()});
    QVERIFY(!Storage::commentDraft(2));
    QVERIFY(Storage::commentDraft(3)); // room was made by the one removed
    // The second and third fields are blank, so the draft is removed although "sara" and 5 are
    // still filled in.
    Storage::setArticleDraft({u"sara"_s, u" "_s, QString(), 5});
    QVERIFY(!Storage::articleDraft());
}

void TestStorage::reactions()
{
    Storage::setReaction(812, QStringLiteral("love"));
    Storage::setReaction(790, QStringLiteral("wow"));
    Storage::setReaction(812, QStringLiteral("sad")); // keeps its place
    Storage::setReaction(5, std::nullopt);            // no entry: unchanged
    QCOMPARE(Storage::reactionFor(812), std::optional<QString>(QStringLiteral("sad")));
    reopen();
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        // Compared as text to check the order: 812 was set first and stays ahead of 790 after its
        // value changed. Sorting by id would turn them round.
        QCOMPARE(raw.value(QStringLiteral("reactions")).toString(), QStringLiteral(R"({"812":"sad","790":"wow"})"));
    }
    Storage::setReaction(812, std::nullopt);
    QVERIFY(!Storage::reactionFor(812));
    QCOMPARE(Storage::reactionFor(790), std::optional<QString>(QStringLiteral("wow")));

    // An unreadable map reads as empty and is replaced by the next write.
    Storage::close();
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        // Valid JSON, but a list where an object is expected.
        raw.setValue(QStringLiteral("reactions"), QStringLiteral(R"(["812","love"])"));
    }
    blockingWait(Storage::init());
    QVERIFY(!Storage::reactionFor(812));
    Storage::setReaction(1, QStringLiteral("like"));
    reopen();
    QSettings raw(settingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("reactions")).toString(), QStringLiteral(R"({"1":"like"})"));
}

void TestStorage::notificationPrefs()
{
    NotificationPrefs prefs;
    prefs.enabled = true;
    prefs.autoRead = true;
    // Out of numeric order on purpose: the list has to come back as 7, 3.
    prefs.categoryIds = {7, 3};
    prefs.keywords = {QStringLiteral("نفط")};
    prefs.hashtags = {QStringLiteral("كأس العالم")};
    Storage::setNotificationPrefs(prefs);
    QVERIFY(Storage::notificationPrefs() == prefs);
    reopen();
    QVERIFY(Storage::notificationPrefs() == prefs);
    QSettings raw(settingsFile(), QSettings::IniFormat);
    // "sound" is true though the test never set it: defaults are written out too. The exact text
    // also fixes the order of the fields and keeps the Arabic unescaped.
    QCOMPARE(raw.value(QStringLiteral("notif_prefs")).toString(),
             QStringLiteral(R"({"enabled":true,"sound":true,"autoRead":true,"categoryIds":[7,3],)"
                            R"("keywords":["نفط"],"hashtags":["كأس العالم"]})"));
}

void TestStorage::unreadableNotificationPrefs_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not json") << "enabled=true";
    QTest::newRow("a list") << "[true]";
    // One element of the wrong type discards the whole text: "enabled":true is not kept either, or
    // the result would differ from the defaults.
    QTest::newRow("a text section id") << R"({"enabled":true,"categoryIds":[3,"7"]})";
    QTest::newRow("a text flag") << R"({"enabled":"yes"})";
}

void TestStorage::unreadableNotificationPrefs()
{
    QFETCH(QString, stored);
    Storage::close();
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("notif_prefs"), stored);
    }
    blockingWait(Storage::init());
    QVERIFY(Storage::notificationPrefs() == NotificationPrefs());
}

void TestStorage::credentialsSurviveARestart()
{
    const Credentials credentials{QStringLiteral("layla"), QStringLiteral("AbCd 1234 EfGh 5678 IjKl 9012")};
    Storage::setCredentials(kSite, credentials);
    QCOMPARE(Storage::credentials(kSite), std::optional<Credentials>(credentials));
    QCOMPARE(readInChild().split(QLatin1Char('\n')).value(0), QStringLiteral("layla|AbCd 1234 EfGh 5678 IjKl 9012"));

    // Never in the plain preferences file.
    Storage::setThemeMode(QStringLiteral("light"));
    // init() removed the preferences file, so the theme set above makes sure there is one to open
    // and search.
    blockingWait(Storage::flush());
    QFile settings(settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray plain = settings.readAll();
    QVERIFY(!plain.contains("AbCd"));
    QVERIFY(!plain.contains("layla"));

    Storage::setCredentials(kSite, std::nullopt);
    QVERIFY(!Storage::credentials(kSite));
    // The child reads the keychain afresh, so this shows that the sign-out reached the store and
    // not just this process's memory.
    QCOMPARE(readInChild().split(QLatin1Char('\n')).value(0), QStringLiteral("<none>"));
}

// At start the preferences open at once and the credentials come from the
// credential store afterwards; a sign-in or sign-out before the store has
// answered is the one kept, in memory and in the store.
void TestStorage::credentialsReadInTheBackground()
{
    const Credentials stored{QStringLiteral("layla"), QStringLiteral("AbCd 1234 EfGh 5678 IjKl 9012")};
    const Credentials signedIn{QStringLiteral("omar"), QStringLiteral("ZyXw 9876 VuTs 5432 RqPo 1098")};
    Storage::setCredentials(kSite, stored);
    Storage::setThemeMode(QStringLiteral("dark"));
    blockingWait(Storage::flush());

    Storage::close();
    // Unlike init(), open() is not waited for: the theme is readable straight away, while the
    // credentials need the wait below.
    Storage::open(kSite);
    QCOMPARE(Storage::themeMode(), QStringLiteral("dark"));
    blockingWait(Storage::credentialsRead(kSite));
    QCOMPARE(Storage::credentials(kSite), std::optional<Credentials>(stored));

    // The first pass signs in as omar over the stored layla, the second signs out.
    for (const std::optional<Credentials> &replacement :
         {std::optional<Credentials>(signedIn), std::optional<Credentials>()}) {
        Storage::close();
        Storage::open(kSite);
        // Set before the event loop has run again, so the answer to the read begun by open() comes
        // later and must not put layla back.
        Storage::setCredentials(kSite, replacement);
        blockingWait(Storage::credentialsRead(kSite));
        QCOMPARE(Storage::credentials(kSite), replacement);
        reopen();
        QCOMPARE(Storage::credentials(kSite), replacement);
        // Puts layla back, so that the sign-out pass also has a stored sign-in to override.
        Storage::setCredentials(kSite, stored);
    }
}

void TestStorage::unreadableCredentials_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not json") << "username=layla";
    QTest::newRow("no appPassword") << R"({"username":"layla"})";
    QTest::newRow("password not a text") << R"({"username":"layla","appPassword":123})";
    QTest::newRow("a list") << R"(["layla","x"])";
    // An entry filed under a site has to name that site in its text too; a complete username and
    // password are not enough.
    QTest::newRow("no origin") << R"({"username":"layla","appPassword":"x"})";
    QTest::newRow("another site's origin")
        << R"({"username":"layla","appPassword":"x","origin":"https://news.example.org:8443"})";
}

void TestStorage::unreadableCredentials()
{
    QFETCH(QString, stored);
    // The write itself is checked, because an entry that never arrived would also give no
    // credentials and the test would prove nothing.
    QVERIFY(writeRawCredential(entryOf(kSite), stored));
    reopen();
    QVERIFY(!Storage::credentials(kSite));
}

// Each site's credentials in an entry of their own, naming the site: read,
// replaced and erased for that site alone.
void TestStorage::credentialsFiledBySite()
{
    const Credentials mine{QStringLiteral("layla"), QStringLiteral("AbCd 1234 EfGh 5678 IjKl 9012")};
    const Credentials theirs{QStringLiteral("omar"), QStringLiteral("ZyXw 9876 VuTs 5432 RqPo 1098")};
    Storage::setCredentials(kSite, mine);
    // Capitals in the host and a closing slash do not make another origin: the next line finds the
    // sign-in under kOtherSite.
    Storage::setCredentials(QUrl(QStringLiteral("https://News.Example.org:8443/")), theirs);
    QCOMPARE(Storage::credentials(kOtherSite), std::optional<Credentials>(theirs));
    reopen();
    blockingWait(Storage::credentialsRead(kOtherSite));
    QCOMPARE(Storage::credentials(kSite), std::optional<Credentials>(mine));
    QCOMPARE(Storage::credentials(kOtherSite), std::optional<Credentials>(theirs));
    // Not under another address of the same host, nor another port.
    blockingWait(Storage::credentialsRead(QUrl(QStringLiteral("http://news.example.com"))));
    // Asked only after the read has been answered; before that, an empty result could just mean
    // that the answer is still to come.
    QVERIFY(!Storage::credentials(QUrl(QStringLiteral("http://news.example.com"))));
    blockingWait(Storage::credentialsRead(QUrl(QStringLiteral("https://news.example.com:8443"))));
    QVERIFY(!Storage::credentials(QUrl(QStringLiteral("https://news.example.com:8443"))));

    const Json stored = Json::parse(readRawCredential(entryOf(kSite)).toStdString());
    QCOMPARE(QString::fromStdString(stored.value("origin", std::string())), QStringLiteral("https://news.example.com"));
    QCOMPARE(QString::fromStdString(stored.value("username", std::string())), QStringLiteral("layla"));

    Storage::setCredentials(kOtherSite, std::nullopt);
    reopen();
    blockingWait(Storage::credentialsRead(kOtherSite));
    QCOMPARE(Storage::credentials(kSite), std::optional<Credentials>(mine));
    QVERIFY(!Storage::credentials(kOtherSite));

    // The profile last confirmed, likewise.
    WpUser layla;
    layla.id = 3;
    layla.username = QStringLiteral("layla");
    // Both profiles have id 3, so only the site can tell them apart.
    WpUser omar = layla;
    omar.username = QStringLiteral("omar");
    Storage::setLastUser(kSite, layla);
    Storage::setLastUser(kOtherSite, omar);
    reopen();
    QCOMPARE(Storage::lastUser(kSite)->username, QStringLiteral("layla"));
    Storage::setLastUser(kOtherSite, std::nullopt);
    reopen();
    QCOMPARE(Storage::lastUser(kSite)->username, QStringLiteral("layla"));
    QVERIFY(!Storage::lastUser(kOtherSite));
}

// The entry written before sites had their own holds no origin: it counts
// for the built-in site only, which moves it to an entry of its own the
// next time it writes; other sites neither read nor erase it.
void TestStorage::entryOfTheEarlierFormat()
{
    // Must be neither kSite nor kOtherSite, since the checks below expect the earlier entry to
    // count for this site and not for those two.
    const QUrl builtIn(QStringLiteral(KIVORA_DEFAULT_SITE_URL));
    const QString earlier = QStringLiteral(R"({"username":"layla","appPassword":"AbCd 1234 EfGh 5678 IjKl 9012"})");
    QVERIFY(writeRawCredential(kEarlierEntry, earlier));
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("last_user"), QStringLiteral(R"({"id":3,"name":"ليلى","username":"layla"})"));
    }
    reopen();
    for (const QUrl &site : {kSite, kOtherSite, builtIn})
        blockingWait(Storage::credentialsRead(site));
    QVERIFY(!Storage::credentials(kSite));
    QVERIFY(!Storage::lastUser(kSite));
    // value_or() turns a missing sign-in into a failed comparison instead of reading an empty
    // optional.
    QCOMPARE(Storage::credentials(builtIn).value_or(Credentials()).username, QStringLiteral("layla"));
    QCOMPARE(Storage::lastUser(builtIn)->name, QStringLiteral("ليلى"));

    Storage::setCredentials(kSite, std::nullopt);
    Storage::setLastUser(kSite, std::nullopt);
    blockingWait(Storage::flush());
    // Signing out of another site must leave the earlier entry exactly as it was, character for
    // character.
    QCOMPARE(readRawCredential(kEarlierEntry), earlier);

    const Credentials fresh{QStringLiteral("layla"), QStringLiteral("fresh fresh fresh fresh fresh")};
    Storage::setCredentials(builtIn, fresh);
    blockingWait(Storage::flush());
    // Writing for the built-in site erases the earlier entry, so the old password does not stay
    // behind beside the new one.
    QCOMPARE(readRawCredential(kEarlierEntry), QStringLiteral("<none>"));
    reopen();
    blockingWait(Storage::credentialsRead(builtIn));
    QCOMPARE(Storage::credentials(builtIn), std::optional<Credentials>(fresh));
}

// The uninstaller's "everything": the sign-ins of every site leave the
// Credential Manager, whichever sites they were, and no other entry does.
void TestStorage::uninstallForgetsEverySignIn()
{
#ifdef Q_OS_WIN
    Storage::setCredentials(kSite, Credentials{u"layla"_s, u"AbCd 1234 EfGh 5678 IjKl 9012"_s});
    Storage::setCredentials(kOtherSite, Credentials{u"omar"_s, u"ZyXw 9876 VuTs 5432 RqPo 1098"_s});
    blockingWait(Storage::flush());
    QVERIFY(writeRawCredential(kEarlierEntry, uR"({"username":"layla","appPassword":"x"})"_s));
    QVERIFY(writeRawCredential(u"other"_s, u"kept"_s));
    QVERIFY(readRawCredential(entryOf(kOtherSite)).contains(u"omar"_s));

    // The argument is a prefix: "Kivora tests/credentials" covers the two entries with "@" and a
    // site as well as the earlier one, which makes 3, but not "Kivora tests/other".
    QCOMPARE(deleteStoredCredentials(kService + u"/credentials"_s), 3);
    for (const QString &entry : {entryOf(kSite), entryOf(kOtherSite), kEarlierEntry})
        QCOMPARE(readRawCredential(entry), u"<none>"_s);
    QCOMPARE(readRawCredential(u"other"_s), u"kept"_s);
    reopen();
    blockingWait(Storage::credentialsRead(kSite));
    QVERIFY(!Storage::credentials(kSite));
    // Nothing left: nothing to delete, no failure.
    QCOMPARE(deleteStoredCredentials(kService + u"/credentials"_s), 0);

    // The deletion above leaves "other" alone by design, so the test takes it away itself.
    QKeychain::DeletePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(storeKey(u"other"_s));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
#else
    QSKIP("the Credential Manager is Windows'");
#endif
}

int main(int argc, char *argv[])
{
    // Needed by both branches: the keychain jobs and event loops run on it, and readInChild() asks
    // it for the path of the executable.
    QCoreApplication app(argc, argv);
    // Comes before qExec(), or the child would run the tests itself and start children of its own.
    if (qEnvironmentVariableIsSet("KIVORA_STORAGE_CHILD"))
        return childMain();
    TestStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storage.moc"
