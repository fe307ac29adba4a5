#pragma once

// A desktop notification service (org.freedesktop.Notifications) on the
// tests' session bus, on a bus connection of its own so that the app's calls
// travel through the bus as they would to a real one. It records every
// notification it is given and lets a test click one or close it.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit FakeNotificationService(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")},
                                     QObject *parent = nullptr);
    ~FakeNotificationService() override;

    // Takes the service's name on the session bus; false when it cannot.
    bool start();
    // Gives the name up, as a service that quits.
    void stop();

    const QList<Notification> &notifications() const { return m_notifications; }

    // The reader clicks a notification (action "default") or one of its buttons.
    void invokeAction(uint id, const QString &actionKey = QStringLiteral("default"));
    // The reader dismisses a notification (reason 2).
    void dismiss(uint id);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList m_capabilities;
    QDBusConnection m_bus;
    QList<Notification> m_notifications;
    uint m_nextId = 1;
    bool m_started = false;
};
