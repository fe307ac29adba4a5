#pragma once

#include "models/article.h"

#include <QCoroTask>
#include <QtGlobal>
#include <functional>

class Notifier;

// Raises the system notification of each new article the poller announces
// and opens the article the reader chooses from one. All operations are
// static; there is one service per application.
class NotificationService
{
public:
    // Prepares the platform's notifier (once an application object exists)
    // and sets the ready flag. Never fails; may be called more than once.
    static QCoro::Task<void> init();
    static bool isReady();

    // No desktop here asks the reader's leave for notifications: true once
    // a notifier is prepared.
    static QCoro::Task<bool> requestPermission();

    // Shows one new article: the site's name, its title and section, and a
    // sound unless `sound` is off. Completes when the system has taken or
    // refused it; never fails, and does nothing before init().
    static QCoro::Task<void> announce(const Article &article, bool sound);

    // Opens the article with that id; installed by the application root and
    // called when the reader chooses a notification.
    static void setOnOpenArticle(std::function<void(qint64)> handler);
    static const std::function<void(qint64)> &onOpenArticle();

    // The notifier in use; tests install their own or none.
    static Notifier *notifier();
    static void setNotifier(Notifier *notifier);
};
