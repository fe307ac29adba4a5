/*
 * Builds the keeper on first use and relays aboutToQuit to keepAll, provided the application
 * object already exists.
 */
#include "state/draft_keeper.h"

#include <QCoreApplication>

DraftKeeper::DraftKeeper()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DraftKeeper::keepAll);
}

DraftKeeper *DraftKeeper::instance()
{
    static DraftKeeper *keeper = new DraftKeeper;
    return keeper;
}
