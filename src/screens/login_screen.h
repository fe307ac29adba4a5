#pragma once

#include "screens/auth_form.h"

#include <QCoroTask>

// The sign-in form: user name or e-mail and password, checked on submit,
// then handed to the sign-in state as typed (it trims the user name).
class LoginScreenState : public AuthFormState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username MEMBER m_username NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldErrorsChanged)

public:
    explicit LoginScreenState(QObject *parent = nullptr);

    // The field messages, empty when the text passes.
    static QString validateUsername(const QString &text);
    static QString validatePassword(const QString &text);

    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }

    // The main button and Enter in the password field. Ignored while a
    // sign-in is under way.
    Q_INVOKABLE void submit() { submitTask(); }
    QCoro::Task<void> submitTask();

signals:
    void fieldsChanged();

private:
    QString m_username;
    QString m_password;
    QString m_usernameError;
    QString m_passwordError;
};
