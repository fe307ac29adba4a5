#include "utils/log.h"

// Failures that end what the reader asked for are logged as info; what is
// dropped quietly and may recur often (a refused picture on every card) is
// logged as debug, off unless asked for.
Q_LOGGING_CATEGORY(lcApi, "kivora.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRadio, "kivora.radio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "kivora.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPictures, "kivora.pictures", QtInfoMsg)
