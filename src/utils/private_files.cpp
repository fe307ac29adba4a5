#include "utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PrivateFiles {

bool makeFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) {
        restrict(absolute);
        return true;
    }
#ifdef Q_OS_UNIX
    // From the first missing parent down, each made 0700 by mkdir itself (the
    // umask can only take bits away), so none is ever open to others.
    QStringList missing;
    for (QString folder = absolute; !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder)
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(absolute).isDir();
#else
    return QDir().mkpath(absolute);
#endif
}

bool makeFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    restrict(path);
    return true;
#else
    QFile file(path);
    return file.exists() || file.open(QIODevice::WriteOnly);
#endif
}

void restrict(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    // Never through a link: only what is the app's own is changed.
    if (::lstat(native.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return;
    const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
    if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))
        if ((info.st_mode & 07777) != wanted)
            ::chmod(native.constData(), wanted);
#else
    Q_UNUSED(path);
#endif
}

} // namespace PrivateFiles
