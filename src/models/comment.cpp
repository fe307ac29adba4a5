/*
 * Builds a WpComment from one comment object of the site's reply, sharing the JSON helpers and the
 * date rules of Article.
 */
#include "models/comment.h"

#include "models/article.h"
#include "utils/format.h"

WpComment WpComment::fromJson(const Json &json)
{
    WpComment comment;
    comment.id = JsonRead::integer(json, "id");
    // Not kept, but a wrong kind here means the reply is not what we think.
    JsonRead::integer(json, "post");
    JsonRead::integer(json, "parent");

    // A missing or null name keeps the default visitor name, but an empty one replaces it.
    if (const Json *name = JsonRead::entry(json, "author_name"))
        comment.authorName = decodeEntities(JsonRead::textForm(*name));
    if (const Json *avatars = JsonRead::entry(json, "author_avatar_urls"); avatars && avatars->is_object()) {
        // Largest picture first: with "48" and "24" present, "48" is taken and the loop stops.
        for (const char *size : {"96", "48", "24"}) {
            if (const Json *url = JsonRead::entry(*avatars, size)) {
                comment.authorAvatarUrl = JsonRead::textForm(*url);
                break;
            }
        }
    }
    // Accepts both an object with "rendered" and a bare value.
    if (const Json *content = JsonRead::entry(json, "content")) {
        if (content->is_object())
            comment.content = JsonRead::text(*content, "rendered");
        else
            comment.content = JsonRead::textForm(*content);
    }
    comment.date = Article::dateFrom(json);
    comment.status = JsonRead::text(json, "status");
    return comment;
}
