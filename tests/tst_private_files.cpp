// A first run of the real program in a fresh home, under a umask that would
// let everybody read and write: every folder it makes for itself there (the
// preferences, the article store, the picture cache) is 0700 and every file
// in them 0600, the store's -wal and -shm and the files written later (the
// preferences rewritten at the end of the run) included.

#include "site_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Whether `folder` holds a regular file somewhere below it.
bool holdsAFile(const QString &folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext();
}

// What under `root` (itself included) is not the user's alone: folders
// other than 0700, regular files other than 0600.
QStringList notPrivate(const QString &root)
{
    QStringList found;
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    for (const QString &path : std::as_const(paths)) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue; // gone meanwhile (a lock file)
        const mode_t mode = info.st_mode & 07777;
        if ((S_ISDIR(info.st_mode) && mode != 0700) || (S_ISREG(info.st_mode) && mode != 0600))
            found.append(u"%1 %2"_s.arg(QString::number(mode, 8), path));
    }
    return found;
}

// Asks the program, through its media player's bus name, to end as a
// reader would (its end-of-run writes included). False without a bus.
bool askToQuit(qint64 pid)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const QString &name : bus.interface()->registeredServiceNames().value()) {
        if (!name.startsWith(u"org.mpris.MediaPlayer2.kivora"_s) || bus.interface()->servicePid(name).value() != pid)
            continue;
        const QDBusMessage call = QDBusMessage::createMethodCall(name, u"/org/mpris/MediaPlayer2"_s,
                                                                 u"org.mpris.MediaPlayer2"_s, u"Quit"_s);
        return bus.call(call).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void firstRunInAFreshHome();
};

void TestPrivateFiles::firstRunInAFreshHome()
{
    REQUIRE_SITE();
    QTemporaryDir home;
    QTemporaryDir runtime;
    QVERIFY(home.isValid() && runtime.isValid());
    const QString config = home.filePath(u".config/Kivora"_s);
    const QString data = home.filePath(u".local/share/Kivora"_s);
    const QString cache = home.filePath(u".cache/Kivora"_s);

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    for (const QString &name : {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s})
        env.remove(name);
    // A runtime folder of its own: no other test's app answers for it.
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    env.insert(u"QT_QPA_PLATFORM"_s, env.contains(u"DISPLAY"_s) ? u"xcb"_s : u"offscreen"_s);
    env.insert(u"KIVORA_SITE_URL"_s, SiteEnv::siteUrl().toString());
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Whatever the umask, the app's own files are private.
    app.setChildProcessModifier([] { ::umask(0); });
    app.start(QStringLiteral(KIVORA_BINARY), {});
    QVERIFY(app.waitForStarted());
    const auto stop = qScopeGuard([&app] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    });

    // The home list stored, pictures in the cache.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(data + u"/kivora/articles.sqlite-wal"_s) && holdsAFile(cache + u"/kivora/images"_s), 60000);
    // While it runs: the store's -wal and -shm beside it (gone at a clean end).
    QVERIFY(QFileInfo::exists(data + u"/kivora/articles.sqlite-shm"_s));
    const QStringList running = notPrivate(data) + notPrivate(cache);
    QVERIFY2(running.isEmpty(), qPrintable(running.join(u'\n')));
    QVERIFY2(askToQuit(app.processId()), "the program's media player is not on the session bus");
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitCode(), 0);
    // The end of the run wrote the window's place: the file replaced, still private.
    QFile preferences(config + u"/kivora.conf"_s);
    QVERIFY(preferences.open(QIODevice::ReadOnly));
    QVERIFY(preferences.readAll().contains("window_placement"));

    QStringList found;
    for (const QString &root : {config, data, cache})
        found += notPrivate(root);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
