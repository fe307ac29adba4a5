/*
 * Decides which new articles the reader hears about, and converts those choices to and from JSON.
 * Reading is strict about flags, lists and section ids, so a malformed record throws instead of
 * turning into different choices. Matching joins sections, keywords and hashtags with "or": one
 * hit in any of them is enough.
 */
#include "models/notification_prefs.h"

#include "utils/text_match.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace {

// Only a real boolean is accepted; 0, 1 or "true" throws, while absent and null give the fallback.
bool flag(const Json &json, const char *key, bool fallback)
{
    const Json *value = JsonRead::entry(json, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        throw FormatException(QStringLiteral("'%1' must be a boolean").arg(QLatin1String(key)));
    return value->get<bool>();
}

// The list under `key`, or null when absent or null.
const Json *list(const Json &json, const char *key)
{
    const Json *value = JsonRead::entry(json, key);
    if (value && !value->is_array())
        throw FormatException(QStringLiteral("'%1' must be a list").arg(QLatin1String(key)));
    return value;
}

qint64 sectionId(const Json &element)
{
    // Unsigned values must be tested first, because is_number_integer is true for them as well. An
    // id of 9223372036854775808 is one above the qint64 maximum, so it skips the return and
    // reaches the throw at the end.
    if (element.is_number_unsigned()) {
        const quint64 id = element.get<quint64>();
        if (id <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(id);
    } else if (element.is_number_integer()) {
        return element.get<qint64>();
    } else if (element.is_number_float()) {
        // A fraction is cut off toward zero; a number no id can hold is refused
        // rather than wrapped into some other section's id.
        const double cut = std::trunc(element.get<double>());
        // The bounds sit just inside the qint64 range (about 9.22e18), so the cast cannot
        // overflow; infinities and NaN fail isfinite and are refused.
        if (std::isfinite(cut) && cut >= -9.2e18 && cut <= 9.2e18)
            return qint64(cut);
    }
    throw FormatException(
        QStringLiteral("'categoryIds' must hold numbers, got %1").arg(QString::fromUtf8(element.type_name())));
}

// A null list gives an empty result, which is how a missing entry becomes "nothing followed".
QStringList texts(const Json *value)
{
    QStringList result;
    if (value)
        for (const Json &element : *value)
            result.append(JsonRead::textForm(element));
    return result;
}

Json textArray(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &text : list)
        array.push_back(text.toStdString());
    return array;
}

} // namespace

// A field that is set but empty still replaces the old value: passing an empty keywords list
// clears the keywords, while leaving it unset keeps them.
NotificationPrefs NotificationPrefs::copyWith(const Changes &changes) const
{
    NotificationPrefs next = *this;
    if (changes.enabled)
        next.enabled = *changes.enabled;
    if (changes.sound)
        next.sound = *changes.sound;
    if (changes.autoRead)
        next.autoRead = *changes.autoRead;
    if (changes.categoryIds)
        next.categoryIds = *changes.categoryIds;
    if (changes.keywords)
        next.keywords = *changes.keywords;
    if (changes.hashtags)
        next.hashtags = *changes.hashtags;
    return next;
}

bool NotificationPrefs::watchesEverything() const
{
    return categoryIds.isEmpty() && keywords.isEmpty() && hashtags.isEmpty();
}

// Does not look at `enabled`; a caller has to check that separately.
bool NotificationPrefs::matches(const Article &article) const
{
    if (watchesEverything())
        return true;

    for (qint64 id : categoryIds)
        if (article.categoryIds.contains(id))
            return true;

    // Both sides are folded alike (see foldForMatching): letter case,
    // diacritics, tatweel and the written variants of alef, yeh and teh
    // marbuta do not keep a reader's word from its article.
    if (!keywords.isEmpty()) {
        // The space keeps a keyword from matching across the end of the title and the start of the
        // excerpt. The article's body is not searched.
        const QString haystack = foldForMatching(article.title + u' ' + article.excerpt);
        for (const QString &keyword : keywords) {
            const QString wanted = foldForMatching(keyword).trimmed();
            // A keyword of marks alone (a tatweel, a vowel sign) is no word:
            // it must not match every article as an empty keyword does.
            if (wanted.isEmpty() && !keyword.trimmed().isEmpty())
                continue;
            // A substring test, not a whole-word one: "art" also matches "party".
            if (haystack.contains(wanted))
                return true;
        }
    }

    // Unlike keywords, a hashtag must equal a whole tag name after folding. The names are folded
    // once into a set, before the loop over hashtags.
    if (!hashtags.isEmpty()) {
        QSet<QString> tagNames;
        for (const Term &tag : article.tags())
            tagNames.insert(foldForMatching(tag.name));
        for (const QString &hashtag : hashtags) {
            QString wanted = foldForMatching(hashtag);
            // Trimming comes after the "#" is removed, so "# News" ends as "news" and not as "
            // news".
            wanted.remove(u'#');
            if (tagNames.contains(wanted.trimmed()))
                return true;
        }
    }
    return false;
}

NotificationPrefs NotificationPrefs::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatException(QStringLiteral("notification preferences must be an object"));
    NotificationPrefs prefs;
    prefs.enabled = flag(json, "enabled", false);
    prefs.sound = flag(json, "sound", true);
    prefs.autoRead = flag(json, "autoRead", false);
    if (const Json *ids = list(json, "categoryIds"))
        for (const Json &element : *ids)
            prefs.categoryIds.append(sectionId(element));
    // Elements that are not text are not refused here but taken in their text form, unlike the
    // section ids above.
    prefs.keywords = texts(list(json, "keywords"));
    prefs.hashtags = texts(list(json, "hashtags"));
    return prefs;
}

// Writes the same keys and kinds that fromJson accepts, so the two must change together.
Json NotificationPrefs::toJson() const
{
    Json json = Json::object();
    json["enabled"] = enabled;
    json["sound"] = sound;
    json["autoRead"] = autoRead;
    Json ids = Json::array();
    for (qint64 id : categoryIds)
        ids.push_back(id);
    json["categoryIds"] = std::move(ids);
    json["keywords"] = textArray(keywords);
    json["hashtags"] = textArray(hashtags);
    return json;
}
