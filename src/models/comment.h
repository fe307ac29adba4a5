#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <optional>

// One comment under an article.
class WpComment
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(qint64 parentId MEMBER parentId CONSTANT)
    Q_PROPERTY(QString authorName MEMBER authorName CONSTANT)
    Q_PROPERTY(QString authorAvatarUrl READ authorAvatarUrlText CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)

public:
    // The site's id: tells whether a freshly loaded list already holds a
    // comment posted from this device. 0 when the site gave none.
    qint64 id = 0;
    // The comment this one answers; 0 for a comment on the article itself.
    qint64 parentId = 0;
    QString authorName = QStringLiteral("زائر");
    std::optional<QString> authorAvatarUrl;
    QString content; // HTML as delivered
    QDateTime date;  // UTC
    // The site's moderation status ("approved", "hold"...), when it says;
    // lets the comments section mark a comment that awaits moderation.
    QString status;

    QString authorAvatarUrlText() const { return authorAvatarUrl.value_or(QString()); }

    static WpComment fromJson(const Json &json);
};

// Where a comment stands in the thread the site shows: replies right under
// the comment they answer, each level in the site's order. Indentation
// stops at kMaxThreadDepth; a reply deeper than that stays at the last
// level and names whom it answers.
struct ThreadPlace
{
    qsizetype index = 0; // into the list given
    int depth = 0;       // as indented, 0 to kMaxThreadDepth
    QString replyTo;     // the answered author's name, for replies beyond the last level
};

inline constexpr int kMaxThreadDepth = 3;

// Every comment once, also those whose parent is not in the list (held for
// moderation, removed) or whose parents point round in a circle: those
// start a thread of their own where they stand.
QList<ThreadPlace> threadOrder(const QList<WpComment> &comments);

Q_DECLARE_METATYPE(WpComment)
