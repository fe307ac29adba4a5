#include "desktop/single_instance.h"

#include "desktop/desktop_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The one request a later start sends, and the first start's answer.
constexpr QByteArrayView kRaise = "raise\n";
constexpr QByteArrayView kDone = "ok\n";

} // namespace

SingleInstance::SingleInstance(const QString &key, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_key(key)
    , m_folder(folder)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lock)
        m_lock->unlock();
}

#ifdef Q_OS_WIN
// desktop/windows/instance_place.cpp
QString windowsInstanceKey();
QString windowsInstanceFolder();
#endif

QString SingleInstance::defaultKey()
{
#ifdef Q_OS_WIN
    return windowsInstanceKey();
#endif
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // The name becomes part of a file or pipe name.
    user.replace(QRegularExpression(u"[^A-Za-z0-9_.-]"_s), u"_"_s);
    return user.isEmpty() ? u"kivora"_s : u"kivora-"_s + user;
}

QString SingleInstance::defaultFolder()
{
#ifdef Q_OS_WIN
    return windowsInstanceFolder();
#endif
    // Private to the user on Linux ($XDG_RUNTIME_DIR, or a folder Qt makes
    // for the user); the temporary folder elsewhere, keyed by the user.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(m_key + u".lock"_s);
}

QString SingleInstance::serverName() const
{
#ifdef Q_OS_WIN
    return m_key; // a named pipe; the key carries the user's name
#else
    return QDir(m_folder).filePath(m_key + u".socket"_s);
#endif
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds patience)
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: only a holder that is gone gives the lock up.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(patience);
    while (true) {
        if (m_lock->tryLock(0)) {
            listen();
            return Role::First;
        }
#ifdef Q_OS_WIN
        // Windows (and Wine at once) hands a dead process's id out again: a
        // lock that names this very process was left by one that is gone.
        qint64 holder = 0;
        if (m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&holder, nullptr, nullptr)
            && holder == QCoreApplication::applicationPid() && m_lock->removeStaleLockFile())
            continue;
#endif
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The folder cannot hold a lock: run rather than refuse to start.
            qCInfo(lcDesktop).noquote() << "cannot lock" << lockPath() << "; starting without the one-instance check";
            return Role::First;
        }
        // The first start may hold the lock a moment before it listens, or
        // a moment after it stopped listening on its way out.
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline.remainingTimeAsDuration());
        if (askFirst(std::clamp(left, milliseconds(1), milliseconds(1000))))
            return Role::Handed;
        if (deadline.hasExpired()) {
            qCWarning(lcDesktop).noquote() << "another kivora holds" << lockPath() << "but does not answer";
            return Role::Unanswered;
        }
        QThread::msleep(50);
    }
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // What is left there was left by a process that no longer holds the lock.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName())) {
        qCInfo(lcDesktop).noquote() << "a later start cannot reach this one:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short line; anything else closes the connection.
            if (!socket->canReadLine() && socket->bytesAvailable() < qint64(kRaise.size()))
                return;
            const QByteArray line = socket->readLine(kRaise.size() + 1);
            if (line == kRaise) {
                socket->write(kDone.data(), kDone.size());
                socket->flush();
                emit activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askFirst(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(remaining()))
        return false;
    socket.write(kRaise.data(), kRaise.size());
    if (!socket.waitForBytesWritten(remaining()))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(remaining()))
            return false;
    }
    return socket.readLine(kDone.size() + 1) == kDone;
}
