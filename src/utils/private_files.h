#pragma once

#include <QString>

// The app's own folders and files (the article store, the preferences, the
// picture cache, the one-instance lock) are readable by the user alone:
// folders 0700 and files 0600, set where they are made, whatever the
// process's umask (which the programs the app starts, a browser for a link,
// inherit, so it is left as the user has it). On other systems these only
// make what is missing: a Windows profile is the user's own.
namespace PrivateFiles {

// Makes `path` and whichever of its parents are missing, each made 0700
// (as the XDG base folders ask for when a program has to create them);
// `path` itself is set to 0700 when it was already there. False when it
// could not be made.
bool makeFolder(const QString &path);

// Creates `path`, empty, with 0600 when it is missing; one already there is
// set to 0600. False when it could not be created.
bool makeFile(const QString &path);

// Sets an existing file to 0600 (or a folder to 0700); a missing one is left
// missing.
void restrict(const QString &path);

} // namespace PrivateFiles
