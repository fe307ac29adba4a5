#pragma once

#include "models/article.h"
#include "utils/json.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

// The reader's choices about new articles: whether to be told at all, with
// a sound, read aloud, and what to follow. Every change makes a new record.
class NotificationPrefs
{
    Q_GADGET
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
    Q_PROPERTY(bool sound MEMBER sound CONSTANT)
    Q_PROPERTY(bool autoRead MEMBER autoRead CONSTANT)
    Q_PROPERTY(QStringList keywords MEMBER keywords CONSTANT)
    Q_PROPERTY(QStringList hashtags MEMBER hashtags CONSTANT)
    Q_PROPERTY(bool watchesEverything READ watchesEverything CONSTANT)

public:
    bool enabled = false;
    bool sound = true;
    bool autoRead = false;
    QList<qint64> categoryIds; // followed sections (category ids)
    QStringList keywords;      // as entered
    QStringList hashtags;      // tag names, without "#"

    // The fields to replace; those left unset are copied.
    struct Changes
    {
        std::optional<bool> enabled = std::nullopt;
        std::optional<bool> sound = std::nullopt;
        std::optional<bool> autoRead = std::nullopt;
        std::optional<QList<qint64>> categoryIds = std::nullopt;
        std::optional<QStringList> keywords = std::nullopt;
        std::optional<QStringList> hashtags = std::nullopt;
    };
    NotificationPrefs copyWith(const Changes &changes) const;

    // Nothing followed: every new article matches.
    bool watchesEverything() const;
    // Whether a new article is one the reader asked to hear about.
    bool matches(const Article &article) const;

    // Missing or null entries take their defaults; an entry of the wrong kind
    // (a text flag, a text section id, a list that is not a list) is a
    // FormatException.
    static NotificationPrefs fromJson(const Json &json);
    // The six keys in their fixed order.
    Json toJson() const;

    friend bool operator==(const NotificationPrefs &, const NotificationPrefs &) = default;
};

Q_DECLARE_METATYPE(NotificationPrefs)
