/*
 * Lists the credentials that match a name prefix, deletes them one by one and counts those that
 * went.
 */
#include "desktop/windows/stored_sign_ins.h"

#include <windows.h>
#include <wincred.h>

int deleteStoredCredentials(const QString &namePrefix)
{
    // An empty prefix would make the filter "*", which matches every credential the user has.
    if (namePrefix.isEmpty())
        return 0;
    const std::wstring filter = (namePrefix + u'*').toStdWString();
    DWORD count = 0;
    PCREDENTIALW *found = nullptr;
    // Fails with ERROR_NOT_FOUND when there is none.
    if (!CredEnumerateW(filter.c_str(), 0, &count, &found))
        return 0;
    int deleted = 0;
    for (DWORD i = 0; i < count; ++i)
        deleted += CredDeleteW(found[i]->TargetName, found[i]->Type, 0) ? 1 : 0;
    CredFree(found);
    return deleted;
}
