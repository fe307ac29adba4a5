/*
 * Reads a site user from JSON and derives publishing rights and a display label from the role
 * names.
 */
#include "models/wp_user.h"

#include "utils/format.h"

// One listed role is enough; a contributor alone does not qualify.
bool WpUser::canPublish() const
{
    return roles.contains(QLatin1String("author")) || roles.contains(QLatin1String("editor"))
           || roles.contains(QLatin1String("administrator"));
}

// Checked from the highest role down, so a user who is both editor and author is labelled as
// editor. Unknown or missing roles give the plain member label.
QString WpUser::roleLabel() const
{
    if (roles.contains(QLatin1String("administrator")))
        return QStringLiteral("مدير");
    if (roles.contains(QLatin1String("editor")))
        return QStringLiteral("محرّر");
    if (roles.contains(QLatin1String("author")))
        return QStringLiteral("كاتب");
    if (roles.contains(QLatin1String("contributor")))
        return QStringLiteral("مساهم");
    return QStringLiteral("عضو");
}

WpUser WpUser::fromJson(const Json &json)
{
    WpUser user;
    user.id = JsonRead::integer(json, "id");
    user.name = decodeEntities(JsonRead::text(json, "name"));
    // "slug" stands in only when "username" is absent or null; an empty username is kept.
    if (const Json *username = JsonRead::entry(json, "username"))
        user.username = JsonRead::textForm(*username);
    else
        user.username = JsonRead::text(json, "slug");
    if (const Json *avatars = JsonRead::entry(json, "avatar_urls"); avatars && avatars->is_object()) {
        // Prefers the larger picture.
        for (const char *size : {"96", "48"}) {
            if (const Json *url = JsonRead::entry(*avatars, size)) {
                user.avatarUrl = JsonRead::textForm(*url);
                break;
            }
        }
    }
    if (const Json *roles = JsonRead::entry(json, "roles"); roles && roles->is_array()) {
        for (const Json &role : *roles)
            user.roles.append(JsonRead::textForm(role));
    }
    return user;
}
