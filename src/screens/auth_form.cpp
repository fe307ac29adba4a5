/*
 * Holds the state shared by forms that work through an AuthProvider, and repeats that provider's
 * changes as busyChanged().
 */
#include "screens/auth_form.h"

#include "state/app_scope.h"
#include "state/auth_provider.h"

AuthFormState::AuthFormState(QObject *parent)
    : ScreenState(parent)
{
    setAuth(AppScope::instance()->auth());
}

AuthProvider *AuthFormState::auth() const
{
    return m_auth.data();
}

void AuthFormState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    // Otherwise a replaced provider would go on triggering busyChanged() here.
    disconnect(m_authConnection);
    m_auth = auth;
    if (auth)
        m_authConnection = connect(auth, &AuthProvider::changed, this, &AuthFormState::busyChanged);
    emit authChanged();
    // The new provider may already be busy, and would not signal that by itself.
    emit busyChanged();
}

bool AuthFormState::busy() const
{
    return m_auth && m_auth->busy();
}

void AuthFormState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit passwordHiddenChanged();
}

void AuthFormState::setError(const QString &error)
{
    m_error = error;
    emit errorChanged();
}
