#include "services/notification_service.h"

namespace {
bool g_ready = false;
std::function<void(qint64)> g_onOpenArticle;
} // namespace

QCoro::Task<void> NotificationService::init()
{
    g_ready = true;
    co_return;
}

bool NotificationService::isReady()
{
    return g_ready;
}

QCoro::Task<bool> NotificationService::requestPermission()
{
    co_return false;
}

QCoro::Task<void> NotificationService::announce(bool sound)
{
    Q_UNUSED(sound)
    co_return;
}

void NotificationService::setOnOpenArticle(std::function<void(qint64)> handler)
{
    g_onOpenArticle = std::move(handler);
}

const std::function<void(qint64)> &NotificationService::onOpenArticle()
{
    return g_onOpenArticle;
}
