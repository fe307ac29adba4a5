/*
 * Defines the log category the desktop code shares, with debug messages off by default.
 */
#include "desktop/desktop_log.h"

Q_LOGGING_CATEGORY(lcDesktop, "kivora.desktop", QtInfoMsg)
