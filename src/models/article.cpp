/*
 * Builds an article from one post of the WordPress REST API and derives what is shown from its
 * fields. fromJson takes the embedded media, author and terms first, then the site's own "kivora"
 * object, then the post's plain fields. Missing parts mostly leave a field at its default, but an
 * image "sizes" that is not an object throws. The accessors work from the stored fields on each
 * call and cache nothing.
 */
#include "models/article.h"

#include "utils/format.h"
#include "utils/iso_date.h"

#include <cmath>
#include <limits>

namespace {

// The first present, non-null "source_url" among `sizes`.<name> (each only
// when it is an object).
std::optional<QString> firstSizeUrl(const Json *sizes, std::initializer_list<const char *> names)
{
    if (!sizes)
        return std::nullopt;
    for (const char *name : names) {
        const Json *size = JsonRead::entry(*sizes, name);
        if (!size || !size->is_object())
            continue;
        // The first size that has an address ends the search, so the order of `names` is the order
        // of preference.
        if (const Json *url = JsonRead::entry(*size, "source_url"))
            return JsonRead::textForm(*url);
    }
    return std::nullopt;
}

// A missing value and an empty text both come back as no value, so callers need a single test.
std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    const Json *value = JsonRead::entry(object, key);
    if (!value)
        return std::nullopt;
    QString text = JsonRead::textForm(*value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// These are also the keys fromJson reads: a kind not listed here is dropped from the counts. They
// must stay Latin-1, since they are looked up in that form.
const QStringList &Article::reactionKinds()
{
    static const QStringList kinds{QStringLiteral("like"), QStringLiteral("love"), QStringLiteral("haha"),
                                   QStringLiteral("wow"),  QStringLiteral("sad"),  QStringLiteral("angry")};
    return kinds;
}

QList<Term> Article::categories() const
{
    QList<Term> result;
    for (const Term &term : terms)
        if (term.taxonomy == QLatin1String("category"))
            result.append(term);
    return result;
}

// Takes each term that is not a category, whatever its taxonomy is called.
QList<Term> Article::tags() const
{
    QList<Term> result;
    for (const Term &term : terms)
        if (!term.isCategory())
            result.append(term);
    return result;
}

// The first category in the order the embedded terms came. There is none when the post came
// without embedded terms, even if categoryIds is filled.
std::optional<Term> Article::primaryCategory() const
{
    for (const Term &term : terms)
        if (term.taxonomy == QLatin1String("category"))
            return term;
    return std::nullopt;
}

QString Article::readingLabel() const
{
    return readingTime(content);
}

QString Article::displayTitle() const
{
    // A title of only spaces or no-break spaces (an editor's "&nbsp;") is
    // as blank to the reader as an empty one.
    return trimWhiteSpace(title).isEmpty() ? QStringLiteral("(بدون عنوان)") : title;
}

QVariantMap Article::reactionsMap() const
{
    QVariantMap map;
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// "date_gmt" wins and is read as UTC; "date" is read in this machine's time zone, and only when
// there is no "date_gmt".
QDateTime Article::dateFrom(const Json &json)
{
    if (const Json *gmt = JsonRead::entry(json, "date_gmt")) {
        if (auto parsed = parseIsoDate(JsonRead::textForm(*gmt), Qt::UTC))
            return *parsed;
        // A "date_gmt" that does not parse gives the current time; "date" is not tried after it.
        return QDateTime::currentDateTimeUtc();
    }
    const QString local = JsonRead::text(json, "date");
    if (auto parsed = parseIsoDate(local, Qt::LocalTime))
        return *parsed;
    return QDateTime::currentDateTimeUtc();
}

// Takes both forms of a field: {"title": {"rendered": "A"}} and {"title": "A"} each hand "A" to
// textForm. A missing field gives an empty string.
QString Article::renderedText(const Json &json, const char *key)
{
    const Json *value = JsonRead::entry(json, key);
    if (!value)
        return QString();
    if (value->is_object()) {
        if (const Json *rendered = JsonRead::entry(*value, "rendered"))
            return JsonRead::textForm(*rendered);
    }
    return JsonRead::textForm(*value);
}

// Keeps the order and any duplicates, and skips elements that are not numbers: [7, 2.9, "x", -3]
// gives 7, 2, -3. Anything but an array gives an empty list.
QList<qint64> Article::intList(const Json *value)
{
    QList<qint64> result;
    if (!value || !value->is_array())
        return result;
    for (const Json &element : *value) {
        if (element.is_number_unsigned()) {
            // One no id can hold is dropped rather than wrapped into another's.
            if (element.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
                result.append(qint64(element.get<quint64>()));
        } else if (element.is_number_integer()) {
            // The unsigned test has to come first, because is_number_integer is true for unsigned
            // numbers as well.
            result.append(element.get<qint64>());
        } else if (element.is_number_float()) {
            // A fraction is cut toward zero; converting a float beyond an
            // id's range would be undefined.
            const double cut = std::trunc(element.get<double>());
            // The bound lies just below 2^63, about 9.223e18. The largest qint64 itself would
            // round up to 2^63 as a double and let a value through that does not fit.
            if (std::isfinite(cut) && cut >= -9.2e18 && cut <= 9.2e18)
                result.append(qint64(cut));
        }
    }
    return result;
}

Article Article::fromJson(const Json &json)
{
    Article a;
    a.authorId = JsonRead::integer(json, "author");

    if (const Json *embedded = JsonRead::entry(json, "_embedded"); embedded && embedded->is_object()) {
        const Json *media = JsonRead::entry(*embedded, "wp:featuredmedia");
        if (media && media->is_array() && !media->empty() && media->front().is_object()) {
            const Json &object = media->front();
            const Json *sizes = nullptr;
            if (const Json *details = JsonRead::entry(object, "media_details"); details && details->is_object()) {
                sizes = JsonRead::entry(*details, "sizes");
                if (sizes && !sizes->is_object())
                    throw FormatException(QStringLiteral("media_details.sizes must be an object"));
            }
            a.leadImageUrl = firstSizeUrl(sizes, {"kivora-lead", "large"});
            // Without a fitting size the lead image is the media's own address. The card image
            // then falls back to the lead, so a post with only a "medium" size gets its own
            // address as lead and "medium" as card.
            if (!a.leadImageUrl) {
                if (const Json *own = JsonRead::entry(object, "source_url"))
                    a.leadImageUrl = JsonRead::textForm(*own);
            }
            a.cardImageUrl = firstSizeUrl(sizes, {"kivora-card", "medium_large", "medium"});
            if (!a.cardImageUrl)
                a.cardImageUrl = a.leadImageUrl;
        }
        const Json *authors = JsonRead::entry(*embedded, "author");
        if (authors && authors->is_array() && !authors->empty() && authors->front().is_object())
            a.authorName = decodeEntities(JsonRead::text(authors->front(), "name"));
        // An array of arrays, one group for each taxonomy. They are flattened into one list, and a
        // term without an id is left out.
        if (const Json *groups = JsonRead::entry(*embedded, "wp:term"); groups && groups->is_array()) {
            for (const Json &group : *groups) {
                if (!group.is_array())
                    continue;
                for (const Json &term : group)
                    if (term.is_object() && JsonRead::entry(term, "id"))
                        a.terms.append(Term::fromJson(term));
            }
        }
    }

    if (const Json *custom = JsonRead::entry(json, "kivora"); custom && custom->is_object()) {
        a.views = JsonRead::integer(*custom, "views");
        a.shares = JsonRead::integer(*custom, "shares");
        if (const Json *counts = JsonRead::entry(*custom, "reactions"); counts && counts->is_object()) {
            // Each known kind gets an entry once "reactions" is an object; without that object the
            // map stays empty.
            for (const QString &kind : reactionKinds())
                a.reactions.insert(kind, JsonRead::integer(*counts, kind.toLatin1().constData()));
        }
        a.sourceUrl = nonEmptyText(*custom, "source_url");
        a.sourceName = nonEmptyText(*custom, "source_name");
    }

    a.id = JsonRead::integer(json, "id");
    // No headline is this long; a site that sends one would hold the
    // window while the article's title is laid out.
    a.title = cutText(plainTitle(renderedText(json, "title")), kMaxTitleLength);
    a.excerpt = stripHtml(renderedText(json, "excerpt"));
    // The content keeps its markup, while the excerpt above is stripped to plain text.
    a.content = renderedText(json, "content");
    // Only a JSON true marks the content as protected; a 1 or the text "true" does not.
    if (const Json *content = JsonRead::entry(json, "content"); content && content->is_object())
        if (const Json *flag = JsonRead::entry(*content, "protected"))
            a.contentProtected = flag->is_boolean() && flag->get<bool>();
    a.date = dateFrom(json);
    a.link = JsonRead::text(json, "link");
    a.categoryIds = intList(JsonRead::entry(json, "categories"));
    a.tagIds = intList(JsonRead::entry(json, "tags"));
    // Without a status, commentsOpen keeps its default; any status other than "open" closes
    // comments.
    if (const Json *status = JsonRead::entry(json, "comment_status"))
        a.commentsOpen = JsonRead::textForm(*status) == QLatin1String("open");
    return a;
}
