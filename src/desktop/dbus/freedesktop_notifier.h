#pragma once

#include "services/notifier.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <chrono>
#include <optional>

class QDBusMessage;

// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). A notification's
// default action (a click on it) and its "open" button choose its article.
// Without a bus or a service nothing is shown and nothing fails.
class FreedesktopNotifier : public Notifier
{
    Q_OBJECT

public:
    static const QString serviceName; // "org.freedesktop.Notifications"
    static const QString objectPath;  // "/org/freedesktop/Notifications"

    explicit FreedesktopNotifier(QObject *parent = nullptr);
    ~FreedesktopNotifier() override;

    QCoro::Task<void> show(Announcement announcement) override;

    // The longest wait for the service to answer one call.
    void setCallTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    // The service's capabilities, asked once per service; none when no
    // service answers.
    QCoro::Task<std::optional<QStringList>> capabilities();
    void serviceMissing(const QDBusMessage &reply);

    std::chrono::milliseconds m_timeout{std::chrono::seconds(3)};
    std::optional<QStringList> m_capabilities;
    bool m_reportedMissing = false;
    // Notification ids the service gave us, and their articles; the oldest
    // are forgotten first when a service never reports them closed.
    QHash<uint, qint64> m_articles;
    QList<uint> m_order;
};
