#pragma once

#include <QLoggingCategory>

// What the desktop integration gives up on quietly: no notification service,
// a refused bus name, a second start that could not reach the first.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
