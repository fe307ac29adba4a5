// One app per user, with the real program as the other start: a second start
// hands over to the running one and ends; what a killed start leaves behind
// does not keep the next one from running.

#include "desktop/single_instance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartRaisesTheFirstAndEnds();
    void leftoverOfAKilledStartDoesNotBlock();
    void socketIsTheUsersAlone();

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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
