/*
 * Builds comment records from the site's JSON and flattens a list of them into the order of a
 * thread. One function fills a single record from a single object; the other works on the loaded
 * list by index. The places it returns point back into that list, so they hold only while its
 * order is unchanged.
 */
#include "models/comment.h"

#include "models/article.h"
#include "utils/format.h"

#include <QHash>
#include <QSet>

WpComment WpComment::fromJson(const Json &json)
{
    WpComment comment;
    comment.id = JsonRead::integer(json, "id");
    // Not kept, but a wrong kind here means the reply is not what we think.
    JsonRead::integer(json, "post");
    comment.parentId = JsonRead::integer(json, "parent");

    // Assigned only when the entry is there, so a comment without one keeps the default name from
    // the class.
    if (const Json *name = JsonRead::entry(json, "author_name"))
        comment.authorName = decodeEntities(JsonRead::textForm(*name));
    if (const Json *avatars = JsonRead::entry(json, "author_avatar_urls"); avatars && avatars->is_object()) {
        // Largest first, stopping at the first size present: 48 is used only when 96 is missing.
        for (const char *size : {"96", "48", "24"}) {
            if (const Json *url = JsonRead::entry(*avatars, size)) {
                comment.authorAvatarUrl = JsonRead::textForm(*url);
                break;
            }
        }
    }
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

QList<ThreadPlace> threadOrder(const QList<WpComment> &comments)
{
    // Only ids the list holds (and not 0) make a comment a reply.
    QHash<qint64, qsizetype> byId;
    // With duplicate ids the first holder wins and gets the replies; a later one is still placed
    // by its own parent.
    for (qsizetype i = 0; i < comments.size(); ++i)
        if (comments.at(i).id != 0 && !byId.contains(comments.at(i).id))
            byId.insert(comments.at(i).id, i);
    QHash<qsizetype, QList<qsizetype>> replies;
    QList<qsizetype> roots;
    for (qsizetype i = 0; i < comments.size(); ++i) {
        const auto parent = byId.constFind(comments.at(i).parentId);
        // A comment that names itself as its parent becomes a root through the last condition.
        if (comments.at(i).parentId != 0 && parent != byId.cend() && *parent != i)
            replies[*parent].append(i);
        else
            roots.append(i);
    }

    QList<ThreadPlace> order;
    order.reserve(comments.size());
    QList<bool> placed(comments.size(), false);
    // Depth first without recursion: a hostile list may nest thousands deep.
    struct Step
    {
        qsizetype index;
        int depth;
    };
    const auto walk = [&](qsizetype root) {
        QList<Step> stack{{root, 0}};
        while (!stack.isEmpty()) {
            const Step step = stack.takeLast();
            // Ends a circle: when ids 1 and 2 name each other, 1 is placed at depth 0, 2 at depth
            // 1, and the second visit to 1 is dropped.
            if (placed.at(step.index))
                continue;
            placed[step.index] = true;
            ThreadPlace place{step.index, std::min(step.depth, kMaxThreadDepth), {}};
            // In a chain of five, the fourth comment has depth 3 and no replyTo; the fifth has
            // depth 4, is indented as 3 and names the fourth's author.
            if (step.depth > kMaxThreadDepth)
                place.replyTo = comments.at(byId.value(comments.at(step.index).parentId)).authorName;
            order.append(place);
            const QList<qsizetype> &children = replies.value(step.index);
            // Pushed in reverse because the stack gives back the last one first.
            for (auto it = children.crbegin(); it != children.crend(); ++it)
                stack.append({*it, step.depth + 1});
        }
    };
    for (qsizetype root : std::as_const(roots))
        walk(root);
    // What no root leads to is a circle of parents: each starts its own
    // thread in the site's order.
    for (qsizetype i = 0; i < comments.size(); ++i)
        if (!placed.at(i))
            walk(i);
    return order;
}
