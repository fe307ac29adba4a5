#pragma once

#include <QtGlobal>

class QObject;

// Tells the theme when the desktop's light/dark setting changes where Qt
// does not (Windows' AppsUseLightTheme, announced to windows as
// WM_SETTINGCHANGE "ImmersiveColorSet"): the application gets a ThemeChange
// event, on which the theme reads the setting again. Elsewhere a palette
// change carries it, and this does nothing. Lives as long as `parent`.
#ifdef Q_OS_WIN
void followSystemAppearance(QObject *parent);
#else
inline void followSystemAppearance(QObject *) {}
#endif
