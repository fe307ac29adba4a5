/*
 * Sends clean-up requests to the demo site and blocks until each is answered. The first request
 * signs in with the ADMIN account; later ones reuse that client and its credentials. The delete
 * functions go through request() and do not look at the outcome of the deletion. Revoking a
 * password first asks the site, as the signed-in user, which password is in use.
 */
#include "site_admin.h"

#include "site_env.h"
#include "utils/coro.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace SiteAdmin {

namespace {

struct Admin
{
    std::unique_ptr<Api> api;
    AuthResult auth;
};

Admin &admin()
{
    // Initialised on first use; should signing in throw, the static stays unset and the next call
    // tries again.
    static Admin a = [] {
        Admin made;
        made.api = std::make_unique<Api>(SiteEnv::siteUrl());
        made.auth = blockingWait(made.api->login(SiteEnv::user("ADMIN"), SiteEnv::password("ADMIN")));
        return made;
    }();
    return a;
}

} // namespace

ApiResponse request(const QByteArray &method, const QString &route, const ApiQuery &query)
{
    ApiRequestOptions options;
    options.query = query;
    options.auth = admin().auth.credentials;
    return blockingWait(admin().api->requestTask(method, route, options));
}

ApiResponse request(const QByteArray &method, const QString &route, const ApiQuery &query, const Json &body)
{
    ApiRequestOptions options;
    options.query = query;
    options.body = body;
    options.auth = admin().auth.credentials;
    return blockingWait(admin().api->requestTask(method, route, options));
}

void deletePost(qint64 id)
{
    // Without force WordPress moves a post to the trash instead of deleting it.
    request("DELETE", u"/wp/v2/posts/"_s + QString::number(id), {{u"force"_s, u"true"_s}});
}

void deleteCommentsOf(qint64 postId)
{
    // By default WordPress lists approved comments only; "any" widens that, and 100 is the largest
    // page it gives.
    const ApiResponse list = request("GET", u"/wp/v2/comments"_s,
                                     {{u"post"_s, QString::number(postId)},
                                      {u"status"_s, u"any"_s},
                                      {u"context"_s, u"edit"_s},
                                      {u"per_page"_s, u"100"_s}});
    // An answer that is not a list leaves nothing to walk through.
    if (!list.body.is_array())
        return;
    for (const Json &comment : list.body)
        request("DELETE", u"/wp/v2/comments/"_s + QString::number(comment.value("id", 0LL)), {{u"force"_s, u"true"_s}});
}

void deleteUser(qint64 id)
{
    // WordPress has no trash for users and wants both parameters: force, and who inherits the
    // content.
    request("DELETE", u"/wp/v2/users/"_s + QString::number(id),
            {{u"force"_s, u"true"_s}, {u"reassign"_s, QString::number(admin().auth.user.id)}});
}

void revokeApplicationPassword(const AuthResult &signedIn)
{
    // The password in use names itself; other sign-ins of the same user
    // (tests running alongside) keep theirs.
    ApiRequestOptions options;
    // Introspection describes the password that authenticated the request, so this one call must
    // not use the administrator's credentials.
    options.auth = signedIn.credentials;
    const ApiResponse self
        = blockingWait(admin().api->requestTask("GET", u"/wp/v2/users/me/application-passwords/introspect"_s, options));
    const QString uuid = QString::fromStdString(self.body.value("uuid", std::string()));
    // An empty uuid would make the route below address the user's whole list of passwords, so the
    // run stops here.
    if (uuid.isEmpty())
        qFatal("the site did not name the application password in use");
    request("DELETE", u"/wp/v2/users/%1/application-passwords/%2"_s.arg(signedIn.user.id).arg(uuid));
}

} // namespace SiteAdmin
