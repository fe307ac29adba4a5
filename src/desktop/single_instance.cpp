#include "desktop/single_instance.h"

#include "desktop/desktop_log.h"
#include "utils/private_files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The one request a later start sends, and the first start's answer.
constexpr QByteArrayView kRaise = "raise\n";
constexpr QByteArrayView kDone = "ok\n";
// How long a peer may take to send its line before it is dropped.
constexpr int kPeerPatienceMs = 1000;

#ifdef Q_OS_UNIX
// A folder (not a link to one) of this user's alone: nobody else can put a
// lock or a socket in it, or take them away.
bool isPrivateFolder(const QString &path, bool followLink)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    const int found = followLink ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info);
    return found == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The user's folder in the shared temporary folder: made 0700 here, or one
// made so before by this user. One made by anybody else, or open to others,
// is refused (its maker could hold the lock there).
bool claimTemporaryFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        ::chmod(native.constData(), 0700);
    else if (errno != EEXIST)
        return false;
    if (isPrivateFolder(path, false))
        return true;
    qCWarning(lcDesktop).noquote() << path << "is not this user's alone; not used for the one-instance lock";
    return false;
}
#endif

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
#ifdef Q_OS_UNIX
    // Never the shared temporary folder itself, where another user could
    // hold the lock first. The user's runtime folder, when it is one that
    // only the user can enter.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime, true))
        return runtime;
    // Else a folder of the user's own in the temporary folder: on this
    // machine, as a runtime folder is (a home may be shared by machines).
    const QString temporary = QDir::tempPath() + u"/kivora-"_s + QString::number(::geteuid());
    if (claimTemporaryFolder(temporary))
        return temporary;
    // Else one in the app's cache folder, in the user's home.
    const QString cached
        = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(u"instance"_s);
    PrivateFiles::makeFolder(cached);
    return cached;
#elif defined(Q_OS_WIN)
    return windowsInstanceFolder();
#else
    // The user's own local folders; the lock and the pipe are keyed by the
    // user as well.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
#endif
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
    PrivateFiles::makeFolder(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: only a holder that is gone gives the lock up.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(patience);
    while (true) {
        if (m_lock->tryLock(0)) {
            PrivateFiles::restrict(lockPath());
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
        // A peer that has not sent its line by then is dropped: nothing can
        // keep this end waiting, or pile up connections.
        QTimer::singleShot(kPeerPatienceMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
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
