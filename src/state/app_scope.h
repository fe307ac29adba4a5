#pragma once

#include "services/api.h"
#include "state/auth_provider.h"
#include "state/navigation.h"
#include "state/notification_provider.h"
#include "state/radio_provider.h"
#include "state/theme_provider.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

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
    Navigator *navigator() const { return Navigator::instance(); }
    QString siteUrl() const;
    ThemeProvider *theme() const { return ThemeProvider::instance(); }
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
    QPointer<AuthProvider> m_auth;
    QPointer<RadioProvider> m_radio;
    QPointer<NotificationProvider> m_notifications;
};
