#pragma once

#include <QString>

// Deletes every entry of the Credential Manager whose name starts with
// `namePrefix` (the sign-ins of every site, whichever sites they were) and
// returns how many went. The uninstaller asks for this when the reader asks
// for everything to go: the app alone cannot name every site it signed in to.
int deleteStoredCredentials(const QString &namePrefix);
