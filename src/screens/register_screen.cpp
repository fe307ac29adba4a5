#include "screens/register_screen.h"

#include "state/auth_provider.h"
#include "utils/format.h"

RegisterScreenState::RegisterScreenState(QObject *parent)
    : AuthFormState(parent)
{
}

QString RegisterScreenState::validateUsername(const QString &text)
{
    const QString trimmed = trimWhiteSpace(text);
    if (trimmed.isEmpty())
        return QStringLiteral("مطلوب");
    if (trimmed.size() < 3)
        return QStringLiteral("ثلاثة أحرف على الأقل");
    return {};
}

QString RegisterScreenState::validateEmail(const QString &text)
{
    const QString trimmed = trimWhiteSpace(text);
    if (trimmed.isEmpty())
        return QStringLiteral("مطلوب");
    // A light check only: the site has the last word on addresses.
    if (!trimmed.contains(QLatin1Char('@')) || !trimmed.contains(QLatin1Char('.')))
        return QStringLiteral("بريد غير صالح");
    return {};
}

QString RegisterScreenState::validatePassword(const QString &text)
{
    // The site's own rule: at least kMinPasswordLength characters, counted
    // as the site counts them (one per code point, so an emoji is one).
    const qsizetype characters = QStringView(text).toUcs4().size();
    return characters < kMinPasswordLength ? QStringLiteral("ثمانية أحرف على الأقل") : QString();
}

QCoro::Task<void> RegisterScreenState::_submit()
{
    AuthProvider *provider = auth();
    if (!provider || provider->busy())
        co_return;
    m_usernameError = validateUsername(m_username);
    m_emailError = validateEmail(m_email);
    m_passwordError = validatePassword(m_password);
    emit fieldErrorsChanged();
    if (!m_usernameError.isEmpty() || !m_emailError.isEmpty() || !m_passwordError.isEmpty())
        co_return;
    setError(QString());

    // Only an empty field means "no name"; spaces are passed on and come
    // out as an empty name.
    std::optional<QString> displayName;
    if (!m_displayName.isEmpty())
        displayName = m_displayName;
    QPointer<RegisterScreenState> self(this);
    try {
        co_await provider->registerUser(displayName, m_email, m_password, m_username);
    } catch (...) {
        if (self)
            setError(errorText(std::current_exception()));
        co_return;
    }
    if (self)
        emit succeeded();
}
