#pragma once

#include "models/wp_user.h"
#include "services/api.h"
#include "services/credentials.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QCoroTask>
#include <functional>
#include <optional>

// Whether someone is signed in, with whose profile and which credentials.
// Restores the stored sign-in at creation, signs in and registers through
// the site, signs out. A stored sign-in is dropped only when the site
// refuses it, never because the site could not be asked. Everything it
// stores is filed under the site of its Api: a sign-in made at one site is
// never sent to, nor erased by, a run against another. `changed` is the one
// notification views listen to.
class AuthProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AuthProvider is shared: use AppScope.auth")
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(WpUser user READ userOrEmpty NOTIFY changed)

public:
    // Starts restoring the stored sign-in without waiting for it.
    explicit AuthProvider(Api *api, QObject *parent = nullptr);

    const std::optional<WpUser> &user() const { return m_user; }
    const std::optional<Credentials> &credentials() const { return m_credentials; }
    bool busy() const { return m_busy; }
    bool isAuthenticated() const { return m_user.has_value() && m_credentials.has_value(); }
    WpUser userOrEmpty() const { return m_user.value_or(WpUser()); }

    // Both fail with the site client's failure, unchanged.
    QCoro::Task<void> login(QString usernameOrEmail, QString password);
    QCoro::Task<void> registerUser(std::optional<QString> displayName, QString email, QString password,
                                   QString username);
    Q_INVOKABLE void logout();

    // Checks the stored sign-in with the site again when the last check
    // reached no verdict (no connection, a time-out, a failing site or a
    // malformed answer). Does nothing otherwise, or while a check runs.
    void checkAgain();
    // Whether the sign-in rests on a check that reached no verdict.
    bool unconfirmed() const { return m_unconfirmed; }

    // The running check of the stored sign-in, for tests that need to wait
    // for it.
    QCoro::Task<void> restoreFinished();

    void apply(const AuthResult &result);
    void setBusy(bool busy);

signals:
    void changed();
    void restored();

private:
    QCoro::Task<void> restoreTask();
    // Asks the site for the profile of the held credentials. Only the site's
    // refusal (401 or 403) drops them; without a verdict they are kept, and
    // at start the profile of the last good check is shown.
    QCoro::Task<void> checkTask(bool atStart);
    // Busy on, the request, then the result applied; busy off either way.
    QCoro::Task<void> signInTask(std::function<QCoro::Task<AuthResult>()> request);

    // The site whose sign-in this is.
    QUrl site() const { return m_site; }

    QPointer<Api> m_api;
    QUrl m_site;
    std::optional<WpUser> m_user;
    std::optional<Credentials> m_credentials;
    bool m_busy = false;
    bool m_checking = false;
    bool m_unconfirmed = false;
    // Bumped by every sign-in, registration and sign-out, so that a check
    // answering later can tell it has been overtaken.
    quint64 m_generation = 0;
    // Until the stored credentials have been read.
    bool m_restoring = false;
};
