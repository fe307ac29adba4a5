/*
 * Checks the sign-in fields on submit and, only when both messages come back empty, awaits the
 * provider's login, whose outcome becomes either succeeded() or the form's error text.
 */
#include "screens/login_screen.h"

#include "state/auth_provider.h"
#include "utils/format.h"

LoginScreenState::LoginScreenState(QObject *parent)
    : AuthFormState(parent)
{
}

QString LoginScreenState::validateUsername(const QString &text)
{
    return trimWhiteSpace(text).isEmpty() ? QStringLiteral("مطلوب") : QString();
}

QString LoginScreenState::validatePassword(const QString &text)
{
    // Not trimmed: a password of spaces is a password.
    return text.isEmpty() ? QStringLiteral("مطلوب") : QString();
}

QCoro::Task<void> LoginScreenState::submitTask()
{
    AuthProvider *provider = auth();
    if (!provider || provider->busy())
        co_return;
    // Both fields are checked before either result is acted on, so two empty fields show two
    // messages at once.
    m_usernameError = validateUsername(m_username);
    m_passwordError = validatePassword(m_password);
    emit fieldErrorsChanged();
    if (!m_usernameError.isEmpty() || !m_passwordError.isEmpty())
        co_return;
    setError(QString());

    // The form can be destroyed during the await; the pointer then reads null and neither outcome
    // touches it.
    QPointer<LoginScreenState> self(this);
    try {
        co_await provider->login(m_username, m_password);
    } catch (...) {
        if (self)
            setError(errorText(std::current_exception()));
        co_return;
    }
    if (self)
        emit succeeded();
}
