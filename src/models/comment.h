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
    Q_PROPERTY(QString authorName MEMBER authorName CONSTANT)
    Q_PROPERTY(QString authorAvatarUrl READ authorAvatarUrlText CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)

public:
    // The site's id: tells whether a freshly loaded list already holds a
    // comment posted from this device. 0 when the site gave none.
    qint64 id = 0;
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

Q_DECLARE_METATYPE(WpComment)
