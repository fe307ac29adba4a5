#pragma once

#include <QLoggingCategory>

// The app's logs, for developers: what was dropped and why. They never hold
// a password, an Authorization header or a reply body. Turn them on with
// QT_LOGGING_RULES="kivora.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApi)      // kivora.api: the site client's failures
Q_DECLARE_LOGGING_CATEGORY(lcRadio)    // kivora.radio: segments skipped
Q_DECLARE_LOGGING_CATEGORY(lcStorage)  // kivora.storage: stored values unreadable
Q_DECLARE_LOGGING_CATEGORY(lcPictures) // kivora.pictures: picture addresses refused
