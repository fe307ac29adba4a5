#pragma once

// Clean-up on the local demo site as demo_admin, for tests that create
// posts, comments or accounts and must leave the site as they found it.

#include "services/api.h"

namespace SiteAdmin {

// An authenticated request as the administrator (signed in once per run).
ApiResponse request(const QByteArray &method, const QString &route, const ApiQuery &query = {});
// The same with a JSON body.
ApiResponse request(const QByteArray &method, const QString &route, const ApiQuery &query, const Json &body);

void deletePost(qint64 id);
// Every comment under the post, whatever its status.
void deleteCommentsOf(qint64 postId);
// The account; its content goes to the administrator.
void deleteUser(qint64 id);
// Revokes the application password of that sign-in, as the administrator
// does in the site's user screen.
void revokeApplicationPassword(const AuthResult &signedIn);

} // namespace SiteAdmin
