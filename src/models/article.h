#pragma once

#include "models/term.h"
#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// Titles are cut after this many characters.
inline constexpr qsizetype kMaxTitleLength = 500;

// One post of the site, built from a post object requested with _embed.
class Article
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString displayTitle READ displayTitle CONSTANT)
    Q_PROPERTY(QString excerpt MEMBER excerpt CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(bool contentProtected MEMBER contentProtected CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString link MEMBER link CONSTANT)
    Q_PROPERTY(QString leadImageUrl READ leadImageUrlText CONSTANT)
    Q_PROPERTY(QString cardImageUrl READ cardImageUrlText CONSTANT)
    Q_PROPERTY(QString authorName MEMBER authorName CONSTANT)
    Q_PROPERTY(qint64 authorId MEMBER authorId CONSTANT)
    Q_PROPERTY(bool commentsOpen MEMBER commentsOpen CONSTANT)
    Q_PROPERTY(qint64 views MEMBER views CONSTANT)
    Q_PROPERTY(qint64 shares MEMBER shares CONSTANT)
    Q_PROPERTY(QVariantMap reactions READ reactionsMap CONSTANT)
    Q_PROPERTY(QString sourceUrl READ sourceUrlText CONSTANT)
    Q_PROPERTY(QString sourceName READ sourceNameText CONSTANT)
    Q_PROPERTY(QString readingLabel READ readingLabel CONSTANT)
    Q_PROPERTY(bool isValid READ isValid CONSTANT)

public:
    // The six reaction kinds, in their display order.
    static const QStringList &reactionKinds();

    qint64 id = 0;
    QString title;
    QString excerpt;
    QString content; // HTML as delivered
    // Behind a password: the site sends the body only with the password.
    bool contentProtected = false;
    QDateTime date; // UTC
    QString link;
    std::optional<QString> leadImageUrl;
    std::optional<QString> cardImageUrl;
    QList<qint64> categoryIds;
    QList<Term> terms;
    // The post's tag ids; the embedded terms stop at ten per taxonomy.
    QList<qint64> tagIds;
    QString authorName;
    qint64 authorId = 0;
    bool commentsOpen = true;
    qint64 views = 0;
    qint64 shares = 0;
    QMap<QString, qint64> reactions; // all six kinds, or empty
    std::optional<QString> sourceUrl;
    std::optional<QString> sourceName;

    QList<Term> categories() const;
    QList<Term> tags() const;
    std::optional<Term> primaryCategory() const;
    QString readingLabel() const;
    // The title, or "(بدون عنوان)" for an untitled post.
    QString displayTitle() const;

    bool isValid() const { return id != 0; }
    QString leadImageUrlText() const { return leadImageUrl.value_or(QString()); }
    QString cardImageUrlText() const { return cardImageUrl.value_or(QString()); }
    QString sourceUrlText() const { return sourceUrl.value_or(QString()); }
    QString sourceNameText() const { return sourceName.value_or(QString()); }
    QVariantMap reactionsMap() const;

    static Article fromJson(const Json &json);

    friend bool operator==(const Article &, const Article &) = default;

    // "date_gmt" (UTC when it names no zone), else "date" (local time when it
    // names no zone); the current time when neither parses.
    static QDateTime dateFrom(const Json &json);
    // A "title"-like entry: its "rendered" text when it is an object that has
    // one, else the text form of the value itself; empty when absent.
    static QString renderedText(const Json &json, const char *key);
    static QList<qint64> intList(const Json *value);
};

Q_DECLARE_METATYPE(Article)

// One page of a list, with the number of pages the site reports for it.
template<typename T>
struct Paged
{
    QList<T> items;
    int totalPages = 1;
};
