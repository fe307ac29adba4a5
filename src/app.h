#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <chrono>
#include <functional>
#include <memory>

#include "navigation.h"
#include "services/api.h"
#include "state/auth_provider.h"
#include "state/notification_provider.h"
#include "state/radio_provider.h"
#include "state/theme_provider.h"

class QQmlApplicationEngine;
class QQuickWindow;
class NetworkCacheFactory;

// The shared scope: the objects every screen reaches, one of each for the
// whole run. Screens never create their own. QML reads them through the
// AppScope singleton; C++ state classes through AppScope::instance().
class AppScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Api *api READ api CONSTANT)
    Q_PROPERTY(Navigator *navigator READ navigator CONSTANT)
    Q_PROPERTY(QString siteUrl READ siteUrl CONSTANT)
    // Created on first read (the root's first frame): its constructor reads
    // the stored mode, so the preferences store must be open by then.
    Q_PROPERTY(ThemeProvider *theme READ theme CONSTANT)
    // Set by KivoraApp::start in start-up order; null before (and in tests
    // that do not install them).
    Q_PROPERTY(AuthProvider *auth READ auth CONSTANT)
    Q_PROPERTY(RadioProvider *radio READ radio CONSTANT)
    Q_PROPERTY(NotificationProvider *notifications READ notifications CONSTANT)

public:
    static AppScope *instance();
    static AppScope *create(QQmlEngine *, QJSEngine *);

    Api *api() const { return m_api; }
    Navigator *navigator() const { return m_navigator; }
    QString siteUrl() const;
    ThemeProvider *theme();
    AuthProvider *auth() const { return m_auth; }
    RadioProvider *radio() const { return m_radio; }
    NotificationProvider *notifications() const { return m_notifications; }

    // Installed by the shared scope's owner; tests may set their own.
    void setApi(Api *api) { m_api = api; }
    void setAuth(AuthProvider *auth) { m_auth = auth; }
    void setRadio(RadioProvider *radio) { m_radio = radio; }
    void setNotifications(NotificationProvider *notifications) { m_notifications = notifications; }

private:
    explicit AppScope(QObject *parent = nullptr);

    Api *m_api = nullptr;
    Navigator *m_navigator = nullptr;
    ThemeProvider *m_theme = nullptr;
    QPointer<AuthProvider> m_auth;
    QPointer<RadioProvider> m_radio;
    QPointer<NotificationProvider> m_notifications;
};

// What a return of the application to the foreground sets off: the
// poller's check for new articles and, when the sign-in could not be
// confirmed (an offline start), its check. On the desktop the application
// leaves and regains the foreground many times a minute, so a return sets
// them off at most once per `gap` (a minute).
class ForegroundChecks : public QObject
{
public:
    explicit ForegroundChecks(QObject *parent = nullptr);

    void setGap(std::chrono::milliseconds gap) { m_gap = gap; }
    // The application's state changed; acts on a return to the foreground
    // (not on the first activation at launch: the poller checks at start by
    // itself).
    void onApplicationStateChanged(Qt::ApplicationState state);

    static constexpr std::chrono::milliseconds defaultGap{60000};

private:
    bool m_seenActive = false;
    bool m_leftForeground = false;
    QElapsedTimer m_sinceLastRound;
    std::chrono::milliseconds m_gap = defaultGap;
};

// The application root: builds the shared objects in their start-up order,
// loads the root view and reacts to the application returning to the
// foreground.
class KivoraApp : public QObject
{
    Q_OBJECT

public:
    explicit KivoraApp(QObject *parent = nullptr);
    ~KivoraApp() override;

    // Creates the shared objects (the preferences store must already be
    // open) and loads the root view. Returns false if the view failed to load.
    bool start(QQmlApplicationEngine &engine);

    // Opens the article with that id on the root navigator; does nothing
    // while no navigator is attached.
    void onOpenArticle(qint64 articleId);
    // Brings the window forward: shown, not minimised, raised and active.
    void raiseWindow();

private:
    // Outlives the engine (declared before it in main), which does not own it.
    std::unique_ptr<NetworkCacheFactory> m_networkFactory;
    ForegroundChecks *m_foreground;
    QPointer<QQuickWindow> m_window;
};
