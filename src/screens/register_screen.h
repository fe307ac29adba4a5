#pragma once

#include "screens/auth_form.h"

#include <QCoroTask>

// The registration form: optional display name, user name, e-mail and
// password, checked on submit, then handed to the sign-in state.
class RegisterScreenState : public AuthFormState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString displayName MEMBER m_displayName NOTIFY fieldsChanged)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY fieldsChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldErrorsChanged)

public:
    explicit RegisterScreenState(QObject *parent = nullptr);

    // The shortest password the site accepts for a new account.
    static constexpr int kMinPasswordLength = 8;

    // The field messages, empty when the text passes. The user name's length
    // is in UTF-16 code units, the password's in characters (code points).
    static QString validateUsername(const QString &text);
    static QString validateEmail(const QString &text);
    static QString validatePassword(const QString &text);

    QString usernameError() const { return m_usernameError; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    // The main button and Enter in the password field. Ignored while a
    // request is under way.
    Q_INVOKABLE void submit() { _submit(); }
    QCoro::Task<void> _submit();

signals:
    void fieldsChanged();

private:
    QString m_displayName;
    QString m_username;
    QString m_email;
    QString m_password;
    QString m_usernameError;
    QString m_emailError;
    QString m_passwordError;
};
