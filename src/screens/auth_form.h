#pragma once

#include "state/screen_state.h"

#include <QPointer>
#include <QQmlEngine>
#include <QString>

class AuthProvider;

// What the sign-in and registration forms share: the sign-in state they
// call (the shared one unless a test hands in its own), its busy flag, the
// hidden-password toggle and the error box's text. Validation runs only on
// submit; field messages stay until the next submit.
class AuthFormState : public ScreenState
{
    Q_OBJECT
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit AuthFormState(QObject *parent = nullptr);

    AuthProvider *auth() const;
    void setAuth(AuthProvider *auth);
    bool busy() const;
    bool passwordHidden() const { return m_passwordHidden; }
    QString error() const { return m_error; }

    Q_INVOKABLE void togglePasswordHidden();

signals:
    void authChanged();
    void busyChanged();
    void passwordHiddenChanged();
    void errorChanged();
    void fieldErrorsChanged();
    // The request succeeded: the screen closes itself.
    void succeeded();

protected:
    void setError(const QString &error);

private:
    QPointer<AuthProvider> m_auth;
    QMetaObject::Connection m_authConnection;
    bool m_passwordHidden = true;
    QString m_error;
};
