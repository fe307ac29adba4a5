#pragma once

#include <QIcon>
#include <QString>

// How the desktop knows the app: the site's name it speaks for, the
// installed desktop entry ("kivora.desktop") and its icon.
QString siteName();
QString desktopEntryName();
// The app's icon in its packaged sizes.
QIcon applicationIcon();

// Ties the running application to its desktop entry and gives its windows
// the icon. Needs the application object.
void identifyApplication();
