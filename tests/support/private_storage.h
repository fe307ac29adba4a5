#pragma once

// Preferences and credentials of the test's own: a fresh folder for the
// preferences, a keychain service of its own, Storage ready to use.

#include <QString>
#include <QTemporaryDir>

class PrivateStorage
{
public:
    // Points the preferences at a fresh folder and the credentials at
    // `keychainService`, then loads them; false when the folder could not
    // be made.
    bool open(const QString &keychainService);
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
