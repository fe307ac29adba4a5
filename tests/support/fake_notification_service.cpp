/*
 * Answers the desktop notification calls over D-Bus and keeps what it received in memory. start()
 * exports this object's slots as the callable methods and its signals as bus signals, then claims
 * the service name. Notify() hands out the ids that a test passes to invokeAction() or dismiss()
 * to play the reader's part.
 */
#include "fake_notification_service.h"

#include <QDBusConnectionInterface>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnection = QStringLiteral("fake-notification-service");
} // namespace

FakeNotificationService::FakeNotificationService(QStringList capabilities, QObject *parent)
    : QObject(parent)
    , m_capabilities(std::move(capabilities))
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection))
{
}

FakeNotificationService::~FakeNotificationService()
{
    // The name and object are given up while the connection is still open.
    stop();
    QDBusConnection::disconnectFromBus(kConnection);
}

bool FakeNotificationService::start()
{
    if (!m_bus.isConnected())
        return false;
    // The object is exported before the name is claimed, so a caller that finds the name also
    // finds the object. stop() goes the other way round.
    if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    m_started = m_bus.registerService(kService);
    return m_started;
}

void FakeNotificationService::stop()
{
    if (!m_started)
        return;
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    m_started = false;
}

void FakeNotificationService::invokeAction(uint id, const QString &actionKey)
{
    emit ActionInvoked(id, actionKey);
}

void FakeNotificationService::dismiss(uint id)
{
    emit NotificationClosed(id, 2);
}

QStringList FakeNotificationService::GetCapabilities()
{
    return m_capabilities;
}

uint FakeNotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                     const QString &summary, const QString &body, const QStringList &actions,
                                     const QVariantMap &hints, int expireTimeout)
{
    // Ids count up from 1. replacesId is only recorded: a call that replaces a notification also
    // adds an entry, under a new id.
    Notification notification{m_nextId++, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout};
    m_notifications.append(notification);
    return notification.id;
}

void FakeNotificationService::CloseNotification(uint id)
{
    // The signal is sent for any id, and the recorded notification stays in the list.
    emit NotificationClosed(id, 3);
}

// Qt D-Bus sends the return value as the first reply argument and the reference parameters after
// it, in their order.
QString FakeNotificationService::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Kivora tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-service");
}
