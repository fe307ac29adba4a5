#include "state/auth_provider.h"

#include "services/storage.h"

#include <QCoroSignal>

AuthProvider::AuthProvider(Api *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    _restore();
}

QCoro::Task<void> AuthProvider::_restore()
{
    const std::optional<Credentials> stored = Storage::credentials();
    if (!stored)
        co_return; // nothing to check: no request, no notification
    m_credentials = stored;
    co_await _check(true);
}

void AuthProvider::checkAgain()
{
    if (m_unconfirmed && !m_checking && m_credentials)
        _check(false);
}

QCoro::Task<void> AuthProvider::_check(bool atStart)
{
    const Credentials credentials = *m_credentials;
    m_checking = true;
    const quint64 generation = m_generation;
    QPointer<AuthProvider> self(this);

    std::optional<WpUser> profile;
    bool refused = false;
    try {
        if (m_api)
            profile = co_await m_api->fetchMe(credentials);
    } catch (const ApiException &e) {
        refused = e.isRejection();
    } catch (...) {
        // Unreachable, timed out or malformed: no verdict on the credentials.
    }
    if (!self)
        co_return;
    m_checking = false;
    // A sign-in, registration or sign-out happened meanwhile: this outcome
    // must neither replace its user nor erase its stored credentials.
    if (generation == m_generation) {
        if (profile) {
            m_user = profile;
            m_unconfirmed = false;
            Storage::setLastUser(profile);
            emit changed();
        } else if (refused) {
            m_user.reset();
            m_credentials.reset();
            m_unconfirmed = false;
            Storage::setCredentials(std::nullopt);
            Storage::setLastUser(std::nullopt);
            emit changed();
        } else {
            m_unconfirmed = true;
            if (atStart) {
                // Who was signed in when the site last said so; checked again
                // when the application returns to the foreground.
                const std::optional<WpUser> last = Storage::lastUser();
                if (last && last->username == credentials.username)
                    m_user = last;
                emit changed();
            }
        }
    }
    emit restored();
}

QCoro::Task<void> AuthProvider::restoreFinished()
{
    if (m_checking)
        co_await qCoro(this, &AuthProvider::restored);
}

QCoro::Task<void> AuthProvider::login(QString usernameOrEmail, QString password)
{
    Api *api = m_api;
    return _signIn([api, name = usernameOrEmail.trimmed(), password] { return api->login(name, password); });
}

QCoro::Task<void> AuthProvider::registerUser(std::optional<QString> displayName, QString email, QString password,
                                             QString username)
{
    if (displayName)
        displayName = displayName->trimmed();
    Api *api = m_api;
    return _signIn([api, username = username.trimmed(), email = email.trimmed(), password, displayName] {
        return api->registerUser(username, email, password, displayName);
    });
}

QCoro::Task<void> AuthProvider::_signIn(std::function<QCoro::Task<AuthResult>()> request)
{
    QPointer<AuthProvider> self(this);
    _setBusy(true);
    AuthResult result;
    try {
        result = co_await request();
    } catch (...) {
        if (self)
            _setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    _apply(result);
    _setBusy(false);
}

void AuthProvider::logout()
{
    ++m_generation;
    m_user.reset();
    m_credentials.reset();
    m_unconfirmed = false;
    Storage::setCredentials(std::nullopt);
    Storage::setLastUser(std::nullopt);
    emit changed();
}

void AuthProvider::_apply(const AuthResult &result)
{
    ++m_generation;
    m_user = result.user;
    m_credentials = result.credentials;
    m_unconfirmed = false;
    Storage::setCredentials(result.credentials);
    Storage::setLastUser(result.user);
    emit changed();
}

void AuthProvider::_setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}
