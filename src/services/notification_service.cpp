/*
 * Turns a new article into a system notification and carries the reader's choice back to the
 * application. The notifier and the open handler are file-level state shared by the static
 * methods. announce() awaits the notifier's show(), while its articleChosen signal reaches the
 * handler through the connection made in setNotifier().
 */
#include "services/notification_service.h"

#include "services/notifier.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
bool g_ready = false;
std::function<void(qint64)> g_onOpenArticle;
QPointer<Notifier> g_notifier;
} // namespace

QCoro::Task<void> NotificationService::init()
{
    // A notifier installed earlier is kept; without an application object none is made, yet the
    // ready flag is still set.
    if (!g_notifier && QCoreApplication::instance())
        setNotifier(createPlatformNotifier(QCoreApplication::instance()));
    g_ready = true;
    co_return;
}

bool NotificationService::isReady()
{
    return g_ready;
}

QCoro::Task<bool> NotificationService::requestPermission()
{
    co_return !g_notifier.isNull();
}

QCoro::Task<void> NotificationService::announce(const Article &article, bool sound)
{
    QPointer<Notifier> notifier = g_notifier;
    if (!notifier)
        co_return;
    Announcement announcement;
    announcement.articleId = article.id;
    announcement.title = article.displayTitle();
    if (const auto section = article.primaryCategory())
        announcement.section = section->name;
    announcement.sound = sound;
    co_await notifier->show(std::move(announcement));
}

void NotificationService::setOnOpenArticle(std::function<void(qint64)> handler)
{
    g_onOpenArticle = std::move(handler);
}

const std::function<void(qint64)> &NotificationService::onOpenArticle()
{
    return g_onOpenArticle;
}

Notifier *NotificationService::notifier()
{
    return g_notifier;
}

void NotificationService::setNotifier(Notifier *notifier)
{
    // Connecting the same notifier again would run the handler twice for one choice.
    if (g_notifier == notifier)
        return;
    if (g_notifier)
        QObject::disconnect(g_notifier, &Notifier::articleChosen, nullptr, nullptr);
    g_notifier = notifier;
    if (notifier)
        QObject::connect(notifier, &Notifier::articleChosen, notifier, [](qint64 id) {
            // Looked up at each choice, so the handler may be installed or replaced after the
            // notifier.
            if (g_onOpenArticle)
                g_onOpenArticle(id);
        });
}
