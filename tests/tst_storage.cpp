// The preferences store and the protected credential store, for real:
// QSettings in a private folder and the session's Secret Service keyring
// (scripts/test runs the tests inside a private D-Bus session with an
// unlocked gnome-keyring).

#include "private_storage.h"
#include "services/storage.h"
#include "utils/coro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Kivora tests");

// Writes raw text into the credential entry, bypassing Storage.
bool writeRawCredential(const QString &text)
{
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(QStringLiteral("credentials"));
    job.setTextData(text);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

// In a child process: open the stores and print what they hold.
int childMain()
{
    Storage::setKeychainService(kService);
    blockingWait(Storage::init());
    const auto credentials = Storage::credentials();
    QTextStream out(stdout);
    out << (credentials ? credentials->username + QLatin1Char('|') + credentials->appPassword
                        : QStringLiteral("<none>"))
        << '\n'
        << Storage::themeMode() << '\n';
    return 0;
}

} // namespace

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
    void notificationPrefs();
    void unreadableNotificationPrefs_data();
    void unreadableNotificationPrefs();
    void credentialsSurviveARestart();
    void credentialsReadInTheBackground();
    void unreadableCredentials_data();
    void unreadableCredentials();

private:
    QString readInChild();
    QString settingsFile() const;
    void reopen();

    PrivateStorage m_storage;
};

void TestStorage::initTestCase()
{
    QVERIFY(m_storage.open(kService));
    QVERIFY2(Storage::credentialStoreAvailable(),
             "no Secret Service on the session bus: run through scripts/test (dbus-run-session + gnome-keyring)");
}

void TestStorage::init()
{
    QFile::remove(settingsFile());
    Storage::close();
    Storage::setCredentials(std::nullopt);
    blockingWait(Storage::flush());
    reopen();
}

void TestStorage::cleanup()
{
    Storage::setCredentials(std::nullopt);
    blockingWait(Storage::flush());
}

QString TestStorage::settingsFile() const
{
    return m_storage.filePath(QStringLiteral("Kivora/kivora.conf"));
}

void TestStorage::reopen()
{
    blockingWait(Storage::flush());
    Storage::close();
    blockingWait(Storage::init());
}

QString TestStorage::readInChild()
{
    blockingWait(Storage::flush());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVORA_STORAGE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000))
        return QStringLiteral("<child timed out>");
    // (Windows ends the child's lines with CR LF.)
    return QString::fromUtf8(child.readAllStandardOutput()).remove(u'\r').trimmed();
}

void TestStorage::defaults()
{
    QVERIFY(!Storage::credentials());
    QCOMPARE(Storage::themeMode(), QStringLiteral("system"));
    QCOMPARE(Storage::radioVoice(), QStringLiteral("ar-EG-SalmaNeural"));
    QVERIFY(!Storage::reactionFor(812));
    QCOMPARE(Storage::dismissedBreakingId(), 0);
    QCOMPARE(Storage::lastNotifiedId(), 0);
    QVERIFY(Storage::notificationPrefs() == NotificationPrefs());
    QVERIFY(!Storage::notificationPrefs().enabled);
}

void TestStorage::plainValues()
{
    Storage::setThemeMode(QStringLiteral("dark"));
    Storage::setRadioVoice(QStringLiteral("ar-SA-HamedNeural"));
    Storage::setDismissedBreakingId(4321);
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

void TestStorage::unreadableValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("breaking id not a number") << "dismissed_breaking"
                                              << "عشرة";
    QTest::newRow("last id with a fraction") << "last_notified_id"
                                             << "12.5";
}

void TestStorage::unreadableValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    Storage::close();
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        raw.setValue(key, stored);
    }
    blockingWait(Storage::init());
    QCOMPARE(Storage::dismissedBreakingId(), 0);
    QCOMPARE(Storage::lastNotifiedId(), 0);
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
        QCOMPARE(raw.value(QStringLiteral("reactions")).toString(), QStringLiteral(R"({"812":"sad","790":"wow"})"));
    }
    Storage::setReaction(812, std::nullopt);
    QVERIFY(!Storage::reactionFor(812));
    QCOMPARE(Storage::reactionFor(790), std::optional<QString>(QStringLiteral("wow")));

    // An unreadable map reads as empty and is replaced by the next write.
    Storage::close();
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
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
    prefs.categoryIds = {7, 3};
    prefs.keywords = {QStringLiteral("نفط")};
    prefs.hashtags = {QStringLiteral("كأس العالم")};
    Storage::setNotificationPrefs(prefs);
    QVERIFY(Storage::notificationPrefs() == prefs);
    reopen();
    QVERIFY(Storage::notificationPrefs() == prefs);
    QSettings raw(settingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("notif_prefs")).toString(),
             QStringLiteral(R"({"enabled":true,"sound":true,"autoRead":true,"categoryIds":[7,3],)"
                            R"("keywords":["نفط"],"hashtags":["كأس العالم"]})"));
}

void TestStorage::unreadableNotificationPrefs_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not json") << "enabled=true";
    QTest::newRow("a list") << "[true]";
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
    Storage::setCredentials(credentials);
    QCOMPARE(Storage::credentials(), std::optional<Credentials>(credentials));
    QCOMPARE(readInChild().split(QLatin1Char('\n')).value(0), QStringLiteral("layla|AbCd 1234 EfGh 5678 IjKl 9012"));

    // Never in the plain preferences file.
    Storage::setThemeMode(QStringLiteral("light"));
    blockingWait(Storage::flush());
    QFile settings(settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray plain = settings.readAll();
    QVERIFY(!plain.contains("AbCd"));
    QVERIFY(!plain.contains("layla"));

    Storage::setCredentials(std::nullopt);
    QVERIFY(!Storage::credentials());
    QCOMPARE(readInChild().split(QLatin1Char('\n')).value(0), QStringLiteral("<none>"));
}

// At start the preferences open at once and the credentials come from the
// credential store afterwards; a sign-in or sign-out before the store has
// answered is the one kept, in memory and in the store.
void TestStorage::credentialsReadInTheBackground()
{
    const Credentials stored{QStringLiteral("layla"), QStringLiteral("AbCd 1234 EfGh 5678 IjKl 9012")};
    const Credentials signedIn{QStringLiteral("omar"), QStringLiteral("ZyXw 9876 VuTs 5432 RqPo 1098")};
    Storage::setCredentials(stored);
    Storage::setThemeMode(QStringLiteral("dark"));
    blockingWait(Storage::flush());

    Storage::close();
    Storage::open();
    QCOMPARE(Storage::themeMode(), QStringLiteral("dark"));
    blockingWait(Storage::credentialsRead());
    QCOMPARE(Storage::credentials(), std::optional<Credentials>(stored));

    for (const std::optional<Credentials> &replacement :
         {std::optional<Credentials>(signedIn), std::optional<Credentials>()}) {
        Storage::close();
        Storage::open();
        Storage::setCredentials(replacement);
        blockingWait(Storage::credentialsRead());
        QCOMPARE(Storage::credentials(), replacement);
        reopen();
        QCOMPARE(Storage::credentials(), replacement);
        Storage::setCredentials(stored);
    }
}

void TestStorage::unreadableCredentials_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not json") << "username=layla";
    QTest::newRow("no appPassword") << R"({"username":"layla"})";
    QTest::newRow("password not a text") << R"({"username":"layla","appPassword":123})";
    QTest::newRow("a list") << R"(["layla","x"])";
}

void TestStorage::unreadableCredentials()
{
    QFETCH(QString, stored);
    QVERIFY(writeRawCredential(stored));
    reopen();
    QVERIFY(!Storage::credentials());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("KIVORA_STORAGE_CHILD"))
        return childMain();
    TestStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storage.moc"
