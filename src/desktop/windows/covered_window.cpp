#include "desktop/covered_window.h"

// Windows composes every window through the desktop window manager, which
// does not tell a window that others cover it: nothing to watch.
void watchCoveredWindow(QWindow *, QObject *) { }
