/*
 * Turns site data into text for the reader: plain text from HTML, shortened text, Arabic dates and
 * reading times, and compact counts. stripHtml and plainTitle both take out tags, collapse white
 * space and hand the result to decodeEntities, which walks from one "&" to the next and tries a
 * numeric or a named decoder on it. Both decoders append to the caller's output and return the
 * index after the reference, or the index they were given when nothing matched. The functions keep
 * no state between calls beyond constant tables and compiled patterns.
 */
#include "utils/format.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// One row of the entity table: the name has no leading "&", and `second` is 0 when the reference
// stands for a single code point.
struct HtmlEntity
{
    const char *name;
    char32_t first;
    char32_t second;
};

#include "utils/html_entities_table.inc"

// QString holds UTF-16, so a code point above 0xFFFF goes in as two units: 0x1F600 becomes 0xD83D
// then 0xDE00.
void appendCodePoint(QString &out, char32_t cp)
{
    if (cp > 0xFFFF) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

const HtmlEntity *findEntity(std::string_view name)
{
    const auto begin = std::begin(kHtmlEntities);
    const auto end = std::end(kHtmlEntities);
    // The binary search needs kHtmlEntities sorted by name in plain byte order, upper case before
    // lower case; an entry out of order could be missed.
    const auto it = std::lower_bound(
        begin, end, name, [](const HtmlEntity &e, std::string_view n) { return std::string_view(e.name) < n; });
    if (it != end && std::string_view(it->name) == name)
        return it;
    return nullptr;
}

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Also reads decimal digits: decodeNumeric turns away results that are not below its base.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Browsers read these numeric references as Windows-1252 bytes; the other
// code points of 0x80-0x9F are kept as they are.
char32_t windows1252(char32_t cp)
{
    static constexpr char16_t kMap[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Valid only for 0x80 to 0x9F, which the caller checks first; 0x80 reads kMap[0], the euro
    // sign 0x20AC.
    return kMap[cp - 0x80];
}

// Decodes a numeric reference starting at text[pos] == '&', text[pos+1] == '#'.
// Returns the index after it, or pos when no digit follows.
qsizetype decodeNumeric(const QString &text, qsizetype pos, QString &out)
{
    const qsizetype n = text.size();
    qsizetype i = pos + 2;
    int base = 10;
    if (i < n && (text.at(i) == u'x' || text.at(i) == u'X')) {
        base = 16;
        ++i;
    }
    const qsizetype digitsStart = i;
    char32_t value = 0;
    bool tooLarge = false;
    for (; i < n; ++i) {
        const int d = hexValue(text.at(i).unicode());
        // In "&#65a" the "a" is worth 10, which base 10 refuses, so 65 is decoded and the "a"
        // stays in the text.
        if (d < 0 || d >= base)
            break;
        if (!tooLarge) {
            // Before this step the value is at most 0x10FFFF, so even times 16 plus 15 it still
            // fits in 32 bits.
            value = value * base + char32_t(d);
            // Stop growing before it can overflow; the digits are still consumed.
            if (value > 0x10FFFF)
                tooLarge = true;
        }
    }
    // "&#;" and "&#x" end up here. Nothing has been appended yet, so the caller can keep the "&"
    // as text.
    if (i == digitsStart)
        return pos;
    if (i < n && text.at(i) == u';')
        ++i;

    // Zero, lone surrogates and values past the Unicode range become the replacement character, so
    // appendCodePoint gets only code points it can encode.
    if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    else if (value >= 0x80 && value <= 0x9F)
        value = windows1252(value);
    appendCodePoint(out, value);
    return i;
}

// Decodes a named reference starting at text[pos] == '&'. Returns the index
// after the longest name of the table that the text starts with, or pos.
qsizetype decodeNamed(const QString &text, qsizetype pos, QString &out)
{
    char name[kHtmlEntityMaxNameLength + 1];
    qsizetype len = 0;
    const qsizetype n = text.size();
    qsizetype i = pos + 1;
    // Only ASCII letters and digits pass, so narrowing to char loses nothing. The buffer gets no
    // terminating zero; lookups pass an explicit length.
    while (i < n && len < kHtmlEntityMaxNameLength && isAsciiAlnum(text.at(i).unicode()))
        name[len++] = char(text.at(i++).unicode());
    if (len == 0)
        return pos;

    // Names in the table are letters and digits with an optional final ";",
    // so the longest candidate is the whole run plus a following ";", then
    // ever shorter prefixes of the run (only legacy names can match those).
    const HtmlEntity *found = nullptr;
    qsizetype matched = 0;
    if (i < n && text.at(i) == u';' && len < kHtmlEntityMaxNameLength) {
        name[len] = ';';
        found = findEntity(std::string_view(name, size_t(len + 1)));
        matched = len + 1;
    }
    for (qsizetype k = len; !found && k > 0; --k) {
        found = findEntity(std::string_view(name, size_t(k)));
        matched = k;
    }
    if (!found)
        return pos;
    appendCodePoint(out, found->first);
    if (found->second)
        appendCodePoint(out, found->second);
    // `matched` counts the ";" when it was part of the name but not the "&", hence the extra 1:
    // "&lt;" matches 3 and moves on by 4.
    return pos + 1 + matched;
}

// Arabic counted nouns: the dual for 2, the plural for 3 to 10, else the singular.
QString countedUnit(qint64 n, const QString &dual, const QString &plural, const QString &single)
{
    // Both 1 and everything from 11 up take the singular.
    if (n == 2)
        return dual;
    if (n >= 3 && n <= 10)
        return plural;
    return single;
}

// Tenths of `unit`, rounded half up (only non-negative values get here), in
// integers so that no binary fraction can tip a half.
QString tenthsOf(qint64 n, qint64 unit, QLatin1Char suffix)
{
    const qint64 step = unit / 10;
    // With a unit of 1000 the step is 100: 1250 gives 12 plus 1 for the remainder 50, so "1.3k".
    // 1950 gives 20 tenths, and the zero tenth is left out: "2k".
    const qint64 tenths = n / step + (n % step >= step / 2 ? 1 : 0);
    QString s = QString::number(tenths / 10);
    if (tenths % 10 != 0) {
        s += QLatin1Char('.');
        s += QString::number(tenths % 10);
    }
    s += suffix;
    return s;
}

} // namespace

bool isWhiteSpace(QChar c)
{
    // QChar::isSpace is a different set: it takes U+0085 and leaves out U+FEFF.
    switch (c.unicode()) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

QString trimWhiteSpace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text.at(begin)))
        ++begin;
    // Stopping at `begin` keeps an all-blank text from being walked past its start; it comes out
    // empty.
    while (end > begin && isWhiteSpace(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString simplifyWhiteSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isWhiteSpace(c)) {
            // A run is only noted here and written when a later character follows, so leading and
            // trailing runs leave nothing behind.
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(QLatin1Char(' '));
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

QString stripHtml(const QString &html)
{
    // A "<" with no ">" after it is no match and stays as text. Being static, the pattern is
    // compiled once.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.replace(tag, QStringLiteral(" "));
    return decodeEntities(simplifyWhiteSpace(text));
}

QString cutText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    // With a limit of 3, "ab" followed by an emoji has 4 units and the cut would split the pair,
    // so `end` drops to 2. The ellipsis is added on top of the limit.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString plainTitle(const QString &html)
{
    // The name is captured without its slash, so opening and closing tags are treated alike; a
    // comment matches with an empty capture.
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*([A-Za-z][A-Za-z0-9]*)?[^>]*>"));
    static const QSet<QString> separating{
        QStringLiteral("br"),      QStringLiteral("p"),          QStringLiteral("div"),    QStringLiteral("li"),
        QStringLiteral("ul"),      QStringLiteral("ol"),         QStringLiteral("h1"),     QStringLiteral("h2"),
        QStringLiteral("h3"),      QStringLiteral("h4"),         QStringLiteral("h5"),     QStringLiteral("h6"),
        QStringLiteral("hr"),      QStringLiteral("blockquote"), QStringLiteral("table"),  QStringLiteral("tr"),
        QStringLiteral("td"),      QStringLiteral("th"),         QStringLiteral("dl"),     QStringLiteral("dt"),
        QStringLiteral("dd"),      QStringLiteral("pre"),        QStringLiteral("figure"), QStringLiteral("figcaption"),
        QStringLiteral("section"), QStringLiteral("article"),    QStringLiteral("header"), QStringLiteral("footer"),
        QStringLiteral("address"), QStringLiteral("aside"),      QStringLiteral("nav"),    QStringLiteral("img"),
    };
    QString text;
    text.reserve(html.size());
    qsizetype copied = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // `copied` marks the end of the last tag, so this takes the text between two tags: for
        // "A<br>B" it adds "A", then a space, and the tail "B" follows after the loop.
        text += QStringView(html).mid(copied, match.capturedStart() - copied);
        const QString name = match.captured(1).toLower();
        // Block-level elements and unnamed markup (comments) keep words apart.
        if (name.isEmpty() || separating.contains(name))
            text += QLatin1Char(' ');
        copied = match.capturedEnd();
    }
    text += QStringView(html).mid(copied);
    return decodeEntities(simplifyWhiteSpace(text));
}

QString decodeEntities(const QString &text)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return text;

    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    while (amp >= 0) {
        out.append(QStringView(text).mid(copied, amp - copied));
        // Leaving `next` at `amp` is the decoders' sign that they found no reference and wrote
        // nothing.
        qsizetype next = amp;
        if (amp + 1 < text.size() && text.at(amp + 1) == u'#')
            next = decodeNumeric(text, amp, out);
        else
            next = decodeNamed(text, amp, out);
        if (next == amp) {
            // Not a reference: keep the "&" and look again right after it.
            out.append(QLatin1Char('&'));
            next = amp + 1;
        }
        copied = next;
        // The search resumes in the source after the reference, never in decoded output, so
        // "&amp;lt;" becomes "&lt;" and is not decoded a second time.
        amp = text.indexOf(QLatin1Char('&'), next);
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

QString readingTime(const QString &html)
{
    const QString text = stripHtml(html);
    qint64 words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = isWhiteSpace(c);
        // A word is counted at its first character, so the last one needs no space after it.
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    // Adding 199 rounds up: 200 words give 1 minute and 201 give 2. The lower bound gives an empty
    // text 1 minute.
    const qint64 minutes = std::clamp<qint64>((words + 199) / 200, 1, 999);
    // The dual is in its subject form here; arabicRelative needs the other form, since there it
    // follows "قبل".
    const QString unit
        = countedUnit(minutes, QStringLiteral("دقيقتان"), QStringLiteral("دقائق"), QStringLiteral("دقيقة"));
    return QString::number(minutes) + QLatin1Char(' ') + unit + QStringLiteral(" قراءة");
}

QString arabicDate(const QDateTime &instant)
{
    static const QString months[12] = {
        QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),   QStringLiteral("أبريل"),
        QStringLiteral("مايو"),   QStringLiteral("يونيو"),  QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),
        QStringLiteral("سبتمبر"), QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر"),
    };
    // An invalid date has month 0, which would read before the start of `months`.
    if (!instant.isValid())
        return QString();
    // The conversion comes before the date is taken, because the same instant can fall on
    // different days in UTC and local time.
    const QDate date = instant.toLocalTime().date();
    return QString::number(date.day()) + QLatin1Char(' ') + months[date.month() - 1] + QLatin1Char(' ')
           + QString::number(date.year());
}

QString arabicRelative(const QDateTime &instant, const QDateTime &now)
{
    if (!instant.isValid())
        return QString();
    // Whole units, truncated toward zero; anything in the future is "now".
    const qint64 seconds = instant.msecsTo(now) / 1000;
    if (seconds < 60)
        return QStringLiteral("الآن");
    const QString before = QStringLiteral("قبل ");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return before + QString::number(minutes) + QLatin1Char(' ')
               + countedUnit(minutes, QStringLiteral("دقيقتين"), QStringLiteral("دقائق"), QStringLiteral("دقيقة"));
    const qint64 hours = seconds / 3600;
    if (hours < 24)
        return before + QString::number(hours) + QLatin1Char(' ')
               + countedUnit(hours, QStringLiteral("ساعتين"), QStringLiteral("ساعات"), QStringLiteral("ساعة"));
    // Days are spans of 24 hours, not calendar days: something from yesterday evening still reads
    // in hours this morning.
    const qint64 days = seconds / 86400;
    if (days < 30)
        return before + QString::number(days) + QLatin1Char(' ')
               + countedUnit(days, QStringLiteral("يومين"), QStringLiteral("أيام"), QStringLiteral("يوم"));
    return arabicDate(instant);
}

QString compactCount(qint64 n)
{
    // Negative counts leave here unchanged, so tenthsOf sees only positive ones.
    if (n < 1000)
        return QString::number(n);
    // The suffix is chosen from the exact count, before rounding, so 999950 reads "1000k" and not
    // "1M".
    if (n < 1000000)
        return tenthsOf(n, 1000, QLatin1Char('k'));
    return tenthsOf(n, 1000000, QLatin1Char('M'));
}
