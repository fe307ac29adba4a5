// One app per user, with the real program as the other start: a second start
// hands over to the running one and ends; what a killed start leaves behind
// does not keep the next one from running; without a usable runtime folder
// the lock is in a folder of the user's alone, never in the shared one; a
// peer that connects and says nothing is dropped.

#include "desktop/single_instance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartRaisesTheFirstAndEnds();
    void leftoverOfAKilledStartDoesNotBlock();
    void socketIsTheUsersAlone();
    void withoutAUsableRuntimeFolder_data();
    void withoutAUsableRuntimeFolder();
    void silentPeerIsDropped_data();
    void silentPeerIsDropped();

private:
    // The program, with the user's runtime folder in the test's own.
    void startProgram(QProcess &process);

    QTemporaryDir m_runtime;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
#ifdef Q_OS_WIN
    // The user's local application data; the pipe's name carries the user.
    QCOMPARE(SingleInstance::defaultFolder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Kivora"_s);
#else
    QCOMPARE(SingleInstance::defaultFolder(), m_runtime.path());
#endif
}

void TestSingleInstance::startProgram(QProcess &process)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Nothing answers there: the program runs without reaching a site.
    env.insert(u"KIVORA_SITE_URL"_s, u"http://127.0.0.1:9"_s);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KIVORA_BINARY), {});
    QVERIFY(process.waitForStarted());
}

void TestSingleInstance::secondStartRaisesTheFirstAndEnds()
{
    SingleInstance first;
    QCOMPARE(first.claim(), SingleInstance::Role::First);
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    QProcess second;
    startProgram(second);
    // The first answers from its event loop, which this wait keeps running.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(raised.count(), 1);
}

void TestSingleInstance::leftoverOfAKilledStartDoesNotBlock()
{
    QProcess crashed;
    startProgram(crashed);
    const SingleInstance probe;
#ifdef Q_OS_WIN
    // Running: it holds the lock (its pipe is no file, and goes with it).
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(probe.lockPath()), 15000);
    crashed.kill();
    QVERIFY(crashed.waitForFinished());
    QVERIFY(QFile::exists(probe.lockPath()));
#else
    // Running: it holds the lock and listens.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(probe.serverName()), 15000);
    crashed.kill();
    QVERIFY(crashed.waitForFinished());
    QVERIFY(QFile::exists(probe.lockPath()));
    QVERIFY(QFile::exists(probe.serverName()));
#endif

    SingleInstance next;
    QCOMPARE(next.claim(std::chrono::seconds(2)), SingleInstance::Role::First);
    // and a later start reaches this one, not the dead one's socket.
    QSignalSpy raised(&next, &SingleInstance::activationRequested);
    QProcess later;
    startProgram(later);
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 15000);
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(raised.count(), 1);
}

void TestSingleInstance::socketIsTheUsersAlone()
{
    SingleInstance mine(u"kivora-reader"_s, m_runtime.path());
    QCOMPARE(mine.claim(), SingleInstance::Role::First);
#ifdef Q_OS_WIN
    QSKIP("a named pipe has no file permissions: Qt gives it an access list of the user alone");
#endif
    const QFile::Permissions others = QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
    QCOMPARE(QFile::permissions(mine.serverName()) & others, QFile::Permissions());
}

void TestSingleInstance::withoutAUsableRuntimeFolder_data()
{
    QTest::addColumn<QString>("runtime");   // what XDG_RUNTIME_DIR names
    QTest::addColumn<QString>("temporary"); // what is already in the temporary folder
    QTest::addColumn<QString>("expected");  // where the lock goes
    QTest::newRow("none set") << u"unset"_s << u"nothing"_s << u"temporary"_s;
    QTest::newRow("open to others") << u"0755"_s << u"nothing"_s << u"temporary"_s;
    QTest::newRow("not a folder") << u"file"_s << u"nothing"_s << u"temporary"_s;
    QTest::newRow("the user's folder there from before") << u"unset"_s << u"mine"_s << u"temporary"_s;
    QTest::newRow("a folder there open to others") << u"unset"_s << u"open"_s << u"cache"_s;
    QTest::newRow("a folder there made by another user") << u"unset"_s << u"theirs"_s << u"cache"_s;
    QTest::newRow("a link there") << u"unset"_s << u"link"_s << u"cache"_s;
    // Where Qt would make a runtime folder, taken by another user first.
    QTest::newRow("Qt's runtime folder made by another user") << u"unset"_s << u"theirs, Qt's"_s << u"temporary"_s;
}

// The lock and the socket are never in the shared temporary folder, where
// another user could take them first: a folder of the user's own there
// (refused when anyone else made it or can write to it), else one in the
// app's cache folder.
void TestSingleInstance::withoutAUsableRuntimeFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("the runtime folder is a freedesktop one");
#else
    QFETCH(QString, runtime);
    QFETCH(QString, temporary);
    QFETCH(QString, expected);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString shared = scratch.filePath(u"tmp"_s);
    QVERIFY(QDir().mkpath(shared));
    QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)); // as /tmp: everyone may write
    const QString cache = scratch.filePath(u"cache"_s);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([savedRuntime] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qunsetenv("TMPDIR");
        qunsetenv("XDG_CACHE_HOME");
    });
    qputenv("TMPDIR", shared.toUtf8());
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    if (runtime == u"unset"_s) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtime == u"file"_s) {
        QFile file(scratch.filePath(u"runtime"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("XDG_RUNTIME_DIR", file.fileName().toUtf8());
    } else {
        const QString open = scratch.filePath(u"runtime"_s);
        QVERIFY(QDir().mkpath(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        qputenv("XDG_RUNTIME_DIR", open.toUtf8());
    }
    const QString userFolder = shared + u"/kivora-"_s + QString::number(::geteuid());
    const QByteArray userNative = QFile::encodeName(userFolder);
    if (temporary == u"mine"_s) {
        QVERIFY(::mkdir(userNative.constData(), 0700) == 0);
    } else if (temporary == u"open"_s) {
        QVERIFY(::mkdir(userNative.constData(), 0700) == 0);
        QVERIFY(::chmod(userNative.constData(), 0777) == 0);
    } else if (temporary == u"theirs"_s) {
        QVERIFY(::mkdir(userNative.constData(), 0700) == 0);
        if (::chown(userNative.constData(), 65534, 65534) != 0)
            QSKIP("only root can make a folder another user owns");
    } else if (temporary == u"link"_s) {
        QVERIFY(QFile::link(scratch.path(), userFolder));
    } else if (temporary == u"theirs, Qt's"_s) {
        const passwd *me = ::getpwuid(::geteuid());
        QVERIFY(me);
        const QByteArray qts = QFile::encodeName(shared + u"/runtime-"_s + QString::fromLocal8Bit(me->pw_name));
        QVERIFY(::mkdir(qts.constData(), 0700) == 0);
        if (::chown(qts.constData(), 65534, 65534) != 0)
            QSKIP("only root can make a folder another user owns");
    }
    struct stat before;
    const bool existed = ::lstat(userNative.constData(), &before) == 0;

    if (existed && expected == u"cache"_s)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"kivora-\\d+ is not this user's alone"_s));
    const QString folder = SingleInstance::defaultFolder();
    QVERIFY2(QDir(folder) != QDir(shared), qPrintable(folder));
    if (expected == u"temporary"_s)
        QCOMPARE(folder, userFolder);
    else
        QVERIFY2(folder.startsWith(cache + u"/"_s), qPrintable(folder));
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &info) == 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    // What somebody else made there is left as it was.
    if (existed && expected == u"cache"_s) {
        struct stat after;
        QVERIFY(::lstat(userNative.constData(), &after) == 0);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
    }

    SingleInstance instance(u"kivora-reader"_s, folder);
    QCOMPARE(instance.claim(), SingleInstance::Role::First);
    QCOMPARE(QFile::permissions(instance.lockPath()) & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
#endif
}

void TestSingleInstance::silentPeerIsDropped_data()
{
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("says nothing") << QByteArray();
    QTest::newRow("half a line") << QByteArray("rai");
}

// A peer that connects and does not send its line is dropped after a
// second; a later start is answered all the same.
void TestSingleInstance::silentPeerIsDropped()
{
    QFETCH(QByteArray, said);
    SingleInstance first;
    QCOMPARE(first.claim(), SingleInstance::Role::First);
    QSignalSpy raised(&first, &SingleInstance::activationRequested);
    QLocalSocket peer;
    QSignalSpy dropped(&peer, &QLocalSocket::disconnected);
    peer.connectToServer(first.serverName());
    QVERIFY(peer.waitForConnected(5000));
    if (!said.isEmpty()) {
        peer.write(said);
        // Gone out once nothing is left to write (on Windows a pipe's write
        // may complete before waitForBytesWritten is asked).
        peer.flush();
        QTRY_COMPARE(peer.bytesToWrite(), 0);
    }

    QProcess second;
    startProgram(second);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(raised.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 10000);
    QCOMPARE(raised.count(), 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
