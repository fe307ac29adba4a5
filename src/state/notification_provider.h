#pragma once

#include "models/article.h"
#include "models/notification_prefs.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QCoroTask>
#include <chrono>

class Api;
class QTimer;
class RadioProvider;

// Owns the reader's notification preferences, saves every change, and while
// notifications are enabled checks the site for articles newer than the last
// one seen: every 180 seconds (or KIVORA_POLL_SECONDS, for long unattended
// runs), once when polling starts and whenever the application returns to the
// foreground. Matching new articles are announced and, when the reader asked
// for it, handed to the radio to be read aloud.
// One instance lives for the whole run. `changed` is the one notification.
class NotificationProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The poller is created once at start-up: use AppScope.notifications")
    Q_PROPERTY(NotificationPrefs prefs READ prefs NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)

public:
    struct Options
    {
        // Between two periodic checks.
        std::chrono::milliseconds period{std::chrono::seconds(180)};
    };

    // How many new articles one check announces at most (the oldest ones).
    static constexpr int maxAnnounced = 6;
    // The latest articles one check looks at.
    static constexpr int pageSize = 20;

    // Takes the stored preferences (the preferences store must be open) and,
    // when they are enabled, starts polling at once.
    NotificationProvider(Api *api, RadioProvider *radio, QObject *parent = nullptr);
    NotificationProvider(Api *api, RadioProvider *radio, Options options, QObject *parent = nullptr);
    ~NotificationProvider() override;

    const NotificationPrefs &prefs() const { return m_prefs; }
    bool checking() const { return m_checking; }
    // Whether the periodic check is running.
    bool polling() const;

    // Adopts, saves and announces the new preferences; starts polling when
    // they enable notifications and stops it when they disable them.
    void updatePrefs(const NotificationPrefs &prefs);
    // Prepares the notification service and asks for permission (whose
    // answer does not matter here), then updatePrefs.
    QCoro::Task<void> enableWithPermission(NotificationPrefs prefs);

    // One check for new articles. Does nothing while disabled or while
    // another check runs. Never fails: any failure only ends the check.
    QCoro::Task<void> checkNow();

    // Stops polling for good and drops every listener.
    void dispose();

signals:
    void changed();
    // One new matching article was announced (the oldest first).
    void announced(const Article &article);

private:
    void start();
    void stop();
    // The part of a check that follows a successful fetch.
    QCoro::Task<void> considerTask(QList<Article> page);

    QPointer<Api> m_api;
    QPointer<RadioProvider> m_radio;
    Options m_options;
    NotificationPrefs m_prefs;
    QTimer *m_timer = nullptr;
    bool m_checking = false;
    bool m_disposed = false;
};
