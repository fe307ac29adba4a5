/*
 * Gives a test its own preferences folder and keychain service, then waits until Storage has
 * loaded.
 */
#include "private_storage.h"

#include "services/storage.h"
#include "utils/coro.h"

bool PrivateStorage::open(const QString &keychainService)
{
    if (!m_dir.isValid())
        return false;
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    Storage::setKeychainService(keychainService);
    blockingWait(Storage::init());
    return true;
}
