#include "state/auth_provider.h"

#include "services/storage.h"

#include <QCoroSignal>

AuthProvider::AuthProvider(Api *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_site(api ? api->baseUrl() : QUrl())
{
    restoreTask();
}

QCoro::Task<void> AuthProvider::restoreTask()
{
    QPointer<AuthProvider> self(this);
    m_restoring = true;
    // Only what this site issued: another site's sign-in stays where it is.
    co_await Storage::credentialsRead(site());
    if (!self)
        co_return;
    m_restoring = false;
    // A sign-in or sign-out while the store was being read decides instead.
    const std::optional<Credentials> stored
        = m_generation == 0 ? Storage::credentials(site()) : std::optional<Credentials>();
    if (!stored) {
        // Nothing to check: no request, no change; only whoever waits for
        // the restore hears of its end.
        emit restored();
        co_return;
    }
    m_credentials = stored;
    co_await checkTask(true);
}

void AuthProvider::checkAgain()
{
    if (m_unconfirmed && !m_checking && m_credentials)
        checkTask(false);
}

QCoro::Task<void> AuthProvider::checkTask(bool atStart)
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
            Storage::setLastUser(site(), profile);
            emit changed();
        } else if (refused) {
            m_user.reset();
            m_credentials.reset();
            m_unconfirmed = false;
            Storage::setCredentials(site(), std::nullopt);
            Storage::setLastUser(site(), std::nullopt);
            emit changed();
        } else {
            m_unconfirmed = true;
            if (atStart) {
                // Who was signed in when the site last said so; checked again
                // when the application returns to the foreground.
                const std::optional<WpUser> last = Storage::lastUser(site());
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
    if (m_restoring || m_checking)
        co_await qCoro(this, &AuthProvider::restored);
}

QCoro::Task<void> AuthProvider::login(QString usernameOrEmail, QString password)
{
    Api *api = m_api;
    // Only the name is trimmed: spaces may belong to the password.
    return signInTask([api, name = usernameOrEmail.trimmed(), password] { return api->login(name, password); });
}

QCoro::Task<void> AuthProvider::registerUser(std::optional<QString> displayName, QString email, QString password,
                                             QString username)
{
    if (displayName)
        displayName = displayName->trimmed();
    Api *api = m_api;
    return signInTask([api, username = username.trimmed(), email = email.trimmed(), password, displayName] {
        return api->registerUser(username, email, password, displayName);
    });
}

QCoro::Task<void> AuthProvider::signInTask(std::function<QCoro::Task<AuthResult>()> request)
{
    QPointer<AuthProvider> self(this);
    setBusy(true);
    AuthResult result;
    try {
        result = co_await request();
    } catch (...) {
        // Busy must end on failure as well; the rethrow then hands the unchanged exception to
        // whoever awaits the task. The user and credentials held so far are untouched.
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    // Applied before busy goes off, so that a view seeing busy end already finds the new user.
    apply(result);
    setBusy(false);
}

void AuthProvider::logout()
{
    ++m_generation;
    m_user.reset();
    m_credentials.reset();
    m_unconfirmed = false;
    Storage::setCredentials(site(), std::nullopt);
    Storage::setLastUser(site(), std::nullopt);
    emit changed();
}

void AuthProvider::apply(const AuthResult &result)
{
    ++m_generation;
    m_user = result.user;
    m_credentials = result.credentials;
    m_unconfirmed = false;
    Storage::setCredentials(site(), result.credentials);
    Storage::setLastUser(site(), result.user);
    emit changed();
}

void AuthProvider::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}
