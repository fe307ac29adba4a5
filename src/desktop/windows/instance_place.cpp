// Windows only: where the one-instance lock and pipe live. A named pipe's
// name is seen by the whole machine, so the key carries the user and the
// logon session; the user's name is hashed, since it may hold any letters
// (Arabic, spaces) and two different names must not meet in one key.

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <windows.h>

QString windowsInstanceKey()
{
    wchar_t name[256 + 1] = {};
    DWORD length = DWORD(std::size(name));
    QString user = GetUserNameW(name, &length) ? QString::fromWCharArray(name) : qEnvironmentVariable("USERNAME");
    user.prepend(qEnvironmentVariable("USERDOMAIN") + u'\\');
    const QByteArray digest = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QStringLiteral("kivora-%1-%2").arg(QString::fromLatin1(digest)).arg(session);
}

QString windowsInstanceFolder()
{
    // %LOCALAPPDATA%\Kivora, beside the app's data: the user's own.
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return local.isEmpty() ? QDir::tempPath() : QDir(local).filePath(QStringLiteral("Kivora"));
}
