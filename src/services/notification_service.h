#pragma once

#include <QCoroTask>
#include <QtGlobal>
#include <functional>

// The facility that would raise system notifications. This desktop build
// raises none: the visible effect of a new article is the radio reading it
// aloud when the reader asked for that. All operations are static; there is
// one service per application.
class NotificationService
{
public:
    // Sets the ready flag. Never fails; may be called more than once.
    static QCoro::Task<void> init();
    static bool isReady();

    // No system notifications here, so there is nothing to allow: false.
    static QCoro::Task<bool> requestPermission();

    // The announcement of one new article, with or without a sound. Completes
    // at once and shows nothing.
    static QCoro::Task<void> announce(bool sound);

    // Opens the article with that id; installed by the application root.
    // Nothing calls it while no notification can be chosen.
    static void setOnOpenArticle(std::function<void(qint64)> handler);
    static const std::function<void(qint64)> &onOpenArticle();
};
