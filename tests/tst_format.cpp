/*
 * Checks the text helpers that turn article HTML, dates and counts into display strings, using Qt
 * Test tables. A _data slot fills a table of inputs and expected strings, and the slot of the same
 * name runs once per row, calls the free function and compares. The date tests depend on the
 * process-wide TZ variable: it is saved before the first test, set again by each row that needs a
 * zone, and put back after the last test. Many rows sit on either side of a limit, so a shift of
 * one second, one word or one unit makes a test fail.
 */
#include "utils/format.h"

#include <QtTest>

#include <ctime>
#include <limits>

namespace {

// Makes the C library, and so QDateTime's local time, read TZ again.
void reloadLocalZone()
{
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

// Makes `zone` (a POSIX TZ value) the process's local time zone. Fixed-offset
// zones need no time-zone database.
void setLocalZone(const QByteArray &zone)
{
    // The variable must be set before the reload, because tzset reads TZ from the environment at
    // the moment it is called.
    qputenv("TZ", zone);
    reloadLocalZone();
}

// Local time is 14 hours ahead of UTC, 10 hours behind it, or equal: the same
// instant falls on three different dates around midday UTC.
const QByteArray kPlus14 = "KIT-14";
// A POSIX offset is what must be added to local time to reach UTC, so its sign is the reverse of
// the usual notation: KIT-14 is UTC+14 and HST10 is UTC-10.
const QByteArray kMinus10 = "HST10";
const QByteArray kUtc = "UTC0";

// Builds a UTC instant from ISO text. The text needs a trailing Z or an offset: without one, Qt
// reads it as local time and the result would depend on the zone in force. A malformed string
// stops debug builds at the assertion.
QDateTime utc(const char *iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    Q_ASSERT(t.isValid());
    return t.toUTC();
}

// Repeats one word count times with the separator only in between, so words(201) holds 200
// separators and has none at either end. A separator that does not split words turns the whole
// text into a single word.
QString words(int count, const QString &separator = QStringLiteral(" "))
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("كلمة"));
    return list.join(separator);
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last. It finds a table by the _data suffix, so a test slot and its table must be renamed
// together.
class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void whiteSpaceSet_data();
    void whiteSpaceSet();
    void stripHtml_data();
    void stripHtml();
    void plainTitle_data();
    void plainTitle();
    void decodeEntities_data();
    void decodeEntities();
    void readingTime_data();
    void readingTime();
    void arabicDate_data();
    void arabicDate();
    void arabicRelative_data();
    void arabicRelative();
    void arabicRelativeDefaultsToNow();
    void compactCount_data();
    void compactCount();

private:
    // qgetenv returns an empty array both for an unset and for an empty variable, so the flag
    // below is needed to tell the two apart when restoring.
    QByteArray m_savedTz;
    bool m_hadTz = false;
};

void TestFormat::initTestCase()
{
    // Both reads must come before the first setLocalZone call, which overwrites TZ.
    m_hadTz = qEnvironmentVariableIsSet("TZ");
    m_savedTz = qgetenv("TZ");
    // Guard: the date tests mean nothing unless switching zones takes effect.
    const QDateTime instant = utc("2024-05-05T12:00:00Z");
    // A failed comparison in initTestCase makes Qt Test run none of the test slots, so a platform
    // that ignores the switch gives one clear failure here and not many misleading ones in the
    // date tables.
    setLocalZone(kPlus14);
    QCOMPARE(instant.toLocalTime().time(), QTime(2, 0));
    setLocalZone(kMinus10);
    QCOMPARE(instant.toLocalTime().time(), QTime(2, 0));
    // The two zones are 24 hours apart, so noon UTC reads 02:00 in both and the time alone cannot
    // show that the second switch worked. The date can: it is 6 May at +14 and 5 May at -10.
    QCOMPARE(instant.toLocalTime().date(), QDate(2024, 5, 5));
}

void TestFormat::cleanupTestCase()
{
    // A variable that was unset has to be removed again, not set to an empty value, since an empty
    // TZ need not mean the system's default zone.
    if (m_hadTz) {
        setLocalZone(m_savedTz);
    } else {
        qunsetenv("TZ");
        reloadLocalZone();
    }
}

void TestFormat::whiteSpaceSet_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("isSpace");

    // U+2000 and U+200A are the ends of a range and U+2005 is a sample from inside it. The list
    // further down holds U+200B, just past that range, and U+2027 and U+202A, which enclose the
    // pair U+2028 and U+2029.
    const char16_t members[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x00A0, 0x1680, 0x2000,
                                0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    for (const char16_t c : members)
        QTest::addRow("U+%04X", unsigned(c)) << QChar(c) << true;
    // Neighbours of the set and characters that other definitions of white
    // space include (NEL, Mongolian vowel separator, zero-width spaces).
    const char16_t others[] = {0x0008, 0x000E, 0x001F, 0x0085, 0x180E, 0x200B, 0x200C, 0x2027, 0x202A, 0x2060, 0x0640};
    for (const char16_t c : others)
        QTest::addRow("U+%04X", unsigned(c)) << QChar(c) << false;
}

void TestFormat::whiteSpaceSet()
{
    QFETCH(QChar, c);
    QFETCH(bool, isSpace);

    QCOMPARE(isWhiteSpace(c), isSpace);
    // The character is doubled so that collapsing is visible: a member of the set must shrink from
    // two characters to one plain space, not merely be replaced one for one.
    const QString run = QString(c) + c;
    const QString inner = QStringLiteral("أ") + run + QStringLiteral("ب");
    const QString outer = run + QStringLiteral("أ") + run;
    if (isSpace) {
        // The leading :: is required. Inside the class, the plain name would find the test slot of
        // the same name and hide the free function.
        QCOMPARE(::stripHtml(inner), QStringLiteral("أ ب"));
        QCOMPARE(::stripHtml(outer), QStringLiteral("أ"));
        QCOMPARE(trimWhiteSpace(outer), QStringLiteral("أ"));
        // 201 words is one more than fits in the first minute, so the label reaches two minutes
        // only if the run really separates words.
        QCOMPARE(::readingTime(words(201, run)), QStringLiteral("2 دقيقتان قراءة"));
    } else {
        // A character outside the set must come through unchanged, both doubled and at the ends.
        // It also glues the 201 words below into one, which leaves the reading time at one minute.
        QCOMPARE(::stripHtml(inner), inner);
        QCOMPARE(::stripHtml(outer), outer);
        QCOMPARE(trimWhiteSpace(outer), outer);
        QCOMPARE(::readingTime(words(201, run)), QStringLiteral("1 دقيقة قراءة"));
    }
}

// The rows fix the order of work: a tag counts as a space, runs of white space become one space,
// the ends are trimmed, and entities are decoded last.
void TestFormat::stripHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain text") << QStringLiteral("خبر عاجل") << QStringLiteral("خبر عاجل");
    QTest::newRow("line break between words, spaces around")
        << QStringLiteral("<p>  أولى<br/>ثانية  </p>") << QStringLiteral("أولى ثانية");
    QTest::newRow("adjacent tags separate words") << QStringLiteral("<b>أ</b><i>ب</i>") << QStringLiteral("أ ب");
    QTest::newRow("tags and white space collapse to one space")
        << QStringLiteral("أ \n<span> </span>\t ب") << QStringLiteral("أ ب");
    QTest::newRow("attributes") << QStringLiteral("<a href=\"https://x.example/?a=1\" class='c'>رابط</a>")
                                << QStringLiteral("رابط");
    QTest::newRow("tag across lines") << QStringLiteral("أ<img\nsrc=\"x\"\nalt=\"\">ب") << QStringLiteral("أ ب");
    QTest::newRow("only tags") << QStringLiteral("<p><br></p>") << QString();
    // A tag needs both brackets, in order. A < that is never closed, here and in the next row, or
    // a > with no < before it, stays in the text.
    QTest::newRow("lone < is text") << QStringLiteral("3 < 4") << QStringLiteral("3 < 4");
    QTest::newRow("unclosed tag is text") << QStringLiteral("أ <b ب") << QStringLiteral("أ <b ب");
    QTest::newRow("> alone is text") << QStringLiteral("4 > 3") << QStringLiteral("4 > 3");
    // Decoding before stripping would turn &lt;b&gt; into a tag and lose it. The next two rows
    // depend on the same order: no-break spaces and line feeds are in the white space set, yet
    // they survive because they appear only after trimming and collapsing.
    QTest::newRow("encoded tag is decoded, not stripped")
        << QStringLiteral("&lt;b&gt;نص&lt;/b&gt;") << QStringLiteral("<b>نص</b>");
    QTest::newRow("decoded no-break spaces at the ends stay")
        << QStringLiteral("<p>&nbsp;نص&nbsp;</p>") << QStringLiteral("\u00A0نص\u00A0");
    QTest::newRow("decoded line feed is not collapsed") << QStringLiteral("أ&#10;&#10;ب") << QStringLiteral("أ\n\nب");
    QTest::newRow("comment") << QStringLiteral("أ<!-- تعليق -->ب") << QStringLiteral("أ ب");
}

// Unlike stripHtml, plainTitle removes inline tags without leaving a space: Mark<sup>up</sup>
// gives Markup, where stripHtml would give two words. Line breaks, block tags and comments still
// separate words.
void TestFormat::plainTitle_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("inline tags leave no space")
        << QStringLiteral("Mark<sup>up</sup> و<b>عنوان</b>") << QStringLiteral("Markup وعنوان");
    QTest::newRow("inline tags with attributes")
        << QStringLiteral("H<sub class=\"x\">2</sub>O <a href=\"https://x.example/?a=1&b=2\">رابط</a>")
        << QStringLiteral("H2O رابط");
    QTest::newRow("line breaks and blocks keep words apart")
        << QStringLiteral("أولى<br/>ثانية<p>ثالثة</p><div>رابعة</div>") << QStringLiteral("أولى ثانية ثالثة رابعة");
    QTest::newRow("comments keep words apart") << QStringLiteral("أ<!-- x -->ب") << QStringLiteral("أ ب");
    QTest::newRow("white space collapses, ends trimmed")
        << QStringLiteral("  عاجل:<br/>  <b>الأسهم</b>\n تصعد ") << QStringLiteral("عاجل: الأسهم تصعد");
    QTest::newRow("entities decoded last")
        << QStringLiteral("&lt;b&gt;نص&lt;/b&gt; &amp; <i>م</i>") << QStringLiteral("<b>نص</b> & م");
    QTest::newRow("lone < is text") << QStringLiteral("3 < 4") << QStringLiteral("3 < 4");
    QTest::newRow("empty") << QString() << QString();
}

void TestFormat::plainTitle()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(::plainTitle(html), expected);
}

void TestFormat::stripHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(::stripHtml(html), expected);
}

// Text that forms no known reference must come back exactly as it was, including its ampersand and
// semicolon. The rows go from such text to named references and then to numeric ones.
void TestFormat::decodeEntities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Nothing to decode.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no ampersand") << QStringLiteral("نص <b>") << QStringLiteral("نص <b>");
    QTest::newRow("lone ampersand") << QStringLiteral("أ & ب") << QStringLiteral("أ & ب");
    QTest::newRow("ampersand at the end") << QStringLiteral("أ&") << QStringLiteral("أ&");
    QTest::newRow("ampersand semicolon") << QStringLiteral("&;") << QStringLiteral("&;");
    QTest::newRow("unknown name") << QStringLiteral("&foo; &foo") << QStringLiteral("&foo; &foo");
    QTest::newRow("names are case-sensitive")
        << QStringLiteral("&Amp; &Nbsp; &Hellip;") << QStringLiteral("&Amp; &Nbsp; &Hellip;");
    // This is the table's longest name with one more letter, so a lookup that cut the name to the
    // maximum length would wrongly find a match.
    QTest::newRow("name too long for the table")
        << QStringLiteral("&CounterClockwiseContourIntegralX;") << QStringLiteral("&CounterClockwiseContourIntegralX;");

    // Named references.
    QTest::newRow("basic five") << QStringLiteral("&amp;&lt;&gt;&quot;&apos;") << QStringLiteral("&<>\"'");
    QTest::newRow("upper-case legacy names") << QStringLiteral("&AMP;&LT&GT;&QUOT") << QStringLiteral("&<>\"");
    QTest::newRow("legacy names without semicolon")
        << QStringLiteral("&amp &copy 2024 &lt&gt") << QStringLiteral("& © 2024 <>");
    // A legacy name matches as a prefix even when letters follow, so &ampxyz becomes & and then
    // xyz.
    QTest::newRow("legacy name followed by letters") << QStringLiteral("&ampxyz") << QStringLiteral("&xyz");
    QTest::newRow("semicolon required for other names")
        << QStringLiteral("&hellip &apos &hellip;") << QStringLiteral("&hellip &apos \u2026");
    // The name not is itself a legacy name and also the start of notin;, so the lookup must prefer
    // the longer match. In &notit; no longer name fits, so not is decoded and it; stays as text.
    // In &not; the semicolon belongs to the reference and disappears.
    QTest::newRow("longest name wins: notin;") << QStringLiteral("&notin;") << QStringLiteral("\u2209");
    QTest::newRow("longest name wins: not + it;") << QStringLiteral("&notit;") << QStringLiteral("\u00ACit;");
    QTest::newRow("longest name wins: not;") << QStringLiteral("&not;") << QStringLiteral("\u00AC");
    QTest::newRow("no-break space") << QStringLiteral("&nbsp;&nbsp") << QStringLiteral("\u00A0\u00A0");
    // The first, last and longest names catch a search that misses an end of the table or stops
    // one character short.
    QTest::newRow("first name in the table") << QStringLiteral("&AElig;") << QStringLiteral("\u00C6");
    QTest::newRow("last name in the table") << QStringLiteral("&zwnj;") << QStringLiteral("\u200C");
    QTest::newRow("longest name in the table")
        << QStringLiteral("&CounterClockwiseContourIntegral;") << QStringLiteral("\u2233");
    QTest::newRow("two code points") << QStringLiteral("&NotEqualTilde;&fjlig;") << QStringLiteral("\u2242\u0338fj");
    // One reference yields two QChar values here, a surrogate pair, so the result cannot be
    // handled as a single QChar.
    QTest::newRow("outside the BMP") << QStringLiteral("&Afr;") << QStringLiteral("\U0001D504");
    QTest::newRow("control characters by name") << QStringLiteral("&Tab;&NewLine;") << QStringLiteral("\t\n");
    // Decoded output is not scanned again: &amp;lt; yields the text &lt; and not a bare <.
    QTest::newRow("decoded once, not again") << QStringLiteral("&amp;lt; &amp;#65;") << QStringLiteral("&lt; &#65;");
    // After the first ampersand fails to start a reference, scanning must resume at the very next
    // character, or the real reference behind it would be missed.
    QTest::newRow("double ampersand") << QStringLiteral("&&amp;") << QStringLiteral("&&");
    QTest::newRow("inside Arabic text") << QStringLiteral("قال&nbsp;&laquo;نعم&raquo;")
                                        << QStringLiteral("قال\u00A0\u00ABنعم\u00BB");

    // Numeric references.
    QTest::newRow("decimal") << QStringLiteral("&#1575;&#65;") << QStringLiteral("اA");
    QTest::newRow("decimal without semicolon") << QStringLiteral("&#65x") << QStringLiteral("Ax");
    QTest::newRow("leading zeros") << QStringLiteral("&#0000065;") << QStringLiteral("A");
    QTest::newRow("hexadecimal") << QStringLiteral("&#x627;&#X627;&#x6a;") << QStringLiteral("ااj");
    QTest::newRow("hexadecimal without semicolon") << QStringLiteral("&#x41g") << QStringLiteral("Ag");
    QTest::newRow("outside the BMP, numeric")
        << QStringLiteral("&#x1F600;&#128512;") << QStringLiteral("\U0001F600\U0001F600");
    QTest::newRow("highest code point") << QStringLiteral("&#x10FFFF;") << QStringLiteral("\U0010FFFF");
    QTest::newRow("no digits") << QStringLiteral("&# &#; &#x; &#xg &#") << QStringLiteral("&# &#; &#x; &#xg &#");
    // Without an x only decimal digits count, so the number ends at 6 and the rest, a;, remains as
    // text after U+0006.
    QTest::newRow("hex digits in a decimal reference") << QStringLiteral("&#6a;") << QStringLiteral("\u0006a;");
    QTest::newRow("zero") << QStringLiteral("&#0;&#x0;") << QStringLiteral("\uFFFD\uFFFD");
    // These are the first and last surrogate code points, 57343 being 0xDFFF. Alone they are not
    // characters, so each becomes U+FFFD.
    QTest::newRow("surrogates") << QStringLiteral("&#xD800;&#57343;") << QStringLiteral("\uFFFD\uFFFD");
    QTest::newRow("beyond Unicode") << QStringLiteral("&#x110000;&#1114112;") << QStringLiteral("\uFFFD\uFFFD");
    // The value must not wrap while digits are added. Reduced to its low 32 bits, the second
    // number would be 0x41 and show up as the letter A, where U+FFFD is expected.
    QTest::newRow("far beyond Unicode (no overflow)")
        << QStringLiteral("&#99999999999999999999999;&#x100000000000041;") << QStringLiteral("\uFFFD\uFFFD");
    // Numbers from 0x80 to 0x9F are read as Windows-1252 bytes, so 128 gives the euro sign. Bytes
    // with no character in that code page keep their own value, and 127 and 160 lie just outside
    // the range.
    QTest::newRow("Windows-1252 range") << QStringLiteral("&#128;&#x85;&#150;&#x9F;")
                                        << QStringLiteral("\u20AC\u2026\u2013\u0178");
    QTest::newRow("Windows-1252 holes stay")
        << QStringLiteral("&#x81;&#x8D;&#x9D;") << QStringLiteral("\u0081\u008D\u009D");
    QTest::newRow("just outside the remapped range")
        << QStringLiteral("&#127;&#160;") << QStringLiteral("\u007F\u00A0");
}

void TestFormat::decodeEntities()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::decodeEntities(text), expected);
}

// The expected minutes are the word count divided by 200, rounded up and held between 1 and 999.
// The noun changes with the number: separate forms for 1, for 2 and for 3 to 10, and from 11 on
// the form used for 1 again.
void TestFormat::readingTime_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty body") << QString() << QStringLiteral("1 دقيقة قراءة");
    QTest::newRow("tags only") << QStringLiteral("<p><img src=\"x\"></p>") << QStringLiteral("1 دقيقة قراءة");
    QTest::newRow("1 word") << words(1) << QStringLiteral("1 دقيقة قراءة");
    QTest::newRow("200 words") << words(200) << QStringLiteral("1 دقيقة قراءة");
    QTest::newRow("201 words") << words(201) << QStringLiteral("2 دقيقتان قراءة");
    QTest::newRow("400 words") << words(400) << QStringLiteral("2 دقيقتان قراءة");
    QTest::newRow("401 words") << words(401) << QStringLiteral("3 دقائق قراءة");
    QTest::newRow("2000 words") << words(2000) << QStringLiteral("10 دقائق قراءة");
    QTest::newRow("2001 words") << words(2001) << QStringLiteral("11 دقيقة قراءة");
    // 199600 words are exactly 998 minutes. 199801 words would round up to 1000, so that row is
    // the first of the two to meet the upper limit.
    QTest::newRow("199600 words") << words(199600) << QStringLiteral("998 دقيقة قراءة");
    QTest::newRow("199801 words, clamped") << words(199801) << QStringLiteral("999 دقيقة قراءة");
    QTest::newRow("a million words") << words(1000000) << QStringLiteral("999 دقيقة قراءة");
    QTest::newRow("201 words split by line-break tags")
        << QStringLiteral("<p>") + words(201, QStringLiteral("<br>")) + QStringLiteral("</p>")
        << QStringLiteral("2 دقيقتان قراءة");
    // The reference counts as white space here, although stripHtml keeps a decoded no-break space
    // as a character. Words must therefore be split with the decoded character in mind.
    QTest::newRow("201 words split by encoded no-break spaces")
        << words(201, QStringLiteral("&nbsp;")) << QStringLiteral("2 دقيقتان قراءة");
    // Each separator is four characters long. Counting the empty pieces between them as words
    // would push the total far past 400 and the result past two minutes.
    QTest::newRow("201 words in markup with white space runs")
        << QStringLiteral("\n<div>\n  ") + words(201, QStringLiteral(" \t\n ")) + QStringLiteral("\n</div>\n")
        << QStringLiteral("2 دقيقتان قراءة");
    // Counting the 300 words inside the attribute would make 500 words and three minutes.
    QTest::newRow("tag attributes are not words")
        << QStringLiteral("<img alt=\"") + words(300) + QStringLiteral("\">") + words(200)
        << QStringLiteral("1 دقيقة قراءة");
}

void TestFormat::readingTime()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(::readingTime(html), expected);
}

void TestFormat::arabicDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("expected");

    const QString months[12] = {
        QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),   QStringLiteral("أبريل"),
        QStringLiteral("مايو"),   QStringLiteral("يونيو"),  QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),
        QStringLiteral("سبتمبر"), QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر"),
    };
    // Noon UTC in the middle of a month is far from any date boundary, so these rows test only the
    // month names.
    for (int m = 1; m <= 12; ++m)
        QTest::addRow("month %d", m) << kUtc << QDateTime(QDate(2023, m, 15), QTime(12, 0), Qt::UTC)
                                     << QStringLiteral("15 %1 2023").arg(months[m - 1]);

    // 5 May 2024 from its first to its last local second, in each zone.
    QTest::newRow("+14, local 00:00") << kPlus14 << utc("2024-05-04T10:00:00Z") << QStringLiteral("5 مايو 2024");
    QTest::newRow("+14, local 23:59:59") << kPlus14 << utc("2024-05-05T09:59:59Z") << QStringLiteral("5 مايو 2024");
    QTest::newRow("+14, next local day") << kPlus14 << utc("2024-05-05T10:00:00Z") << QStringLiteral("6 مايو 2024");
    QTest::newRow("-10, local 00:00") << kMinus10 << utc("2024-05-05T10:00:00Z") << QStringLiteral("5 مايو 2024");
    QTest::newRow("-10, local 23:59:59") << kMinus10 << utc("2024-05-06T09:59:59Z") << QStringLiteral("5 مايو 2024");
    QTest::newRow("-10, previous local day")
        << kMinus10 << utc("2024-05-05T09:59:59Z") << QStringLiteral("4 مايو 2024");
    QTest::newRow("UTC, local 00:00") << kUtc << utc("2024-05-05T00:00:00Z") << QStringLiteral("5 مايو 2024");

    // Month and year change with the zone.
    QTest::newRow("+14, new year") << kPlus14 << utc("2023-12-31T10:00:00Z") << QStringLiteral("1 يناير 2024");
    // 09:00 UTC minus ten hours is 23:00 on 31 December, so day, month and year must all be taken
    // from the converted time.
    QTest::newRow("-10, old year") << kMinus10 << utc("2024-01-01T09:00:00Z") << QStringLiteral("31 ديسمبر 2023");
    // 05:00 UTC minus ten hours is 19:00 on the previous day, which is 29 February because 2024 is
    // a leap year.
    QTest::newRow("-10, leap day") << kMinus10 << utc("2024-03-01T05:00:00Z") << QStringLiteral("29 فبراير 2024");

    // An instant given with its own offset is still shown in the machine's zone.
    const QDateTime riyadhEvening(QDate(2024, 5, 5), QTime(23, 30), Qt::OffsetFromUTC, 3 * 3600);
    // 23:30 at +3 is 20:30 UTC, which is 10:30 on 6 May at +14 and 10:30 on 5 May at -10. Using
    // the date stored in the value would fail the first of these rows.
    QTest::newRow("offset instant, +14") << kPlus14 << riyadhEvening << QStringLiteral("6 مايو 2024");
    QTest::newRow("offset instant, -10") << kMinus10 << riyadhEvening << QStringLiteral("5 مايو 2024");

    QTest::newRow("invalid") << kUtc << QDateTime() << QString();
}

void TestFormat::arabicDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, instant);
    QFETCH(QString, expected);
    // The zone is set here and not in the table function, because the whole table is built before
    // its first row runs.
    setLocalZone(zone);
    QCOMPARE(::arabicDate(instant), expected);
}

void TestFormat::arabicRelative_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    const QDateTime now = utc("2024-05-05T12:00:00Z");
    // msAgo counts milliseconds back from now, so a negative value lies in the future. The text is
    // held as UTF-8 bytes and becomes a QString when the row is added.
    struct Row
    {
        const char *name;
        qint64 msAgo;
        const char *expected;
    };
    constexpr qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    // Elapsed time is rounded down to the largest whole unit: 10 minutes 59 seconds is still 10
    // minutes, and 3 days 23 hours is 3 days. Most units are tested one millisecond before and
    // exactly at the change. Instants ahead of now read the same as the present moment.
    const Row rows[] = {
        {"same instant", 0, "الآن"},
        {"59.999 s", 60 * s - 1, "الآن"},
        {"60 s", 60 * s, "قبل 1 دقيقة"},
        {"1 min 59 s", 2 * m - 1, "قبل 1 دقيقة"},
        {"2 min", 2 * m, "قبل 2 دقيقتين"},
        {"3 min", 3 * m, "قبل 3 دقائق"},
        {"10 min", 10 * m + 59 * s, "قبل 10 دقائق"},
        {"11 min", 11 * m, "قبل 11 دقيقة"},
        {"59 min 59.999 s", h - 1, "قبل 59 دقيقة"},
        {"1 h", h, "قبل 1 ساعة"},
        {"2 h", 2 * h + 59 * m, "قبل 2 ساعتين"},
        {"3 h", 3 * h, "قبل 3 ساعات"},
        {"10 h", 10 * h, "قبل 10 ساعات"},
        {"11 h", 11 * h, "قبل 11 ساعة"},
        {"23 h 59 min", d - 1, "قبل 23 ساعة"},
        {"24 h", d, "قبل 1 يوم"},
        {"2 days", 2 * d, "قبل 2 يومين"},
        {"3 days", 3 * d + 23 * h, "قبل 3 أيام"},
        {"10 days", 10 * d, "قبل 10 أيام"},
        {"11 days", 11 * d, "قبل 11 يوم"},
        {"29 days", 30 * d - 1, "قبل 29 يوم"},
        {"1 ms ahead", -1, "الآن"},
        {"a year ahead", -365 * d, "الآن"},
    };
    // The same expectations hold in both zones, since the result below 30 days depends on the
    // distance between two instants and not on local dates.
    for (const QByteArray &zone : {kPlus14, kMinus10}) {
        for (const Row &row : rows)
            QTest::addRow("%s, TZ %s", row.name, zone.constData())
                << zone << now.addMSecs(-row.msAgo) << now << QString::fromUtf8(row.expected);
    }

    // From 30 days on: the absolute date, in local time.
    QTest::newRow("30 days, +14") << kPlus14 << now.addDays(-30) << now << QStringLiteral("6 أبريل 2024");
    // Thirty days before now is 5 April at 12:00 UTC, which is 02:00 on 6 April at +14 and 02:00
    // on 5 April at -10.
    QTest::newRow("30 days, -10") << kMinus10 << now.addDays(-30) << now << QStringLiteral("5 أبريل 2024");
    QTest::newRow("3 years, UTC") << kUtc << utc("2021-01-02T03:04:05Z") << now << QStringLiteral("2 يناير 2021");

    // Elapsed time, not calendar days: across local midnight is still minutes.
    QTest::newRow("across local midnight, +14")
        << kPlus14 << utc("2024-05-05T09:59:00Z") << utc("2024-05-05T10:01:00Z") << QStringLiteral("قبل 2 دقيقتين");
    // Instants with different offsets are compared as instants.
    QTest::newRow("offset instant") << kUtc << QDateTime(QDate(2024, 5, 5), QTime(14, 58), Qt::OffsetFromUTC, 3 * 3600)
                                    << now << QStringLiteral("قبل 2 دقيقتين");
    // A local wall-clock time is read in the zone in force (here 12:00 UTC).
    QTest::newRow("local-time now") << kMinus10 << utc("2024-05-05T09:00:00Z")
                                    << QDateTime(QDate(2024, 5, 5), QTime(2, 0), Qt::LocalTime)
                                    << QStringLiteral("قبل 3 ساعات");

    QTest::newRow("invalid instant") << kUtc << QDateTime() << now << QString();
}

void TestFormat::arabicRelative()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, instant);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    setLocalZone(zone);
    QCOMPARE(::arabicRelative(instant, now), expected);
}

// Leaves out the second argument to test its default. No zone is set, so the one from the last row
// run remains; that has no effect on results given as elapsed time.
void TestFormat::arabicRelativeDefaultsToNow()
{
    // Five and a half minutes ago, read against the real clock: "5 minutes"
    // for the next 30 seconds.
    const QDateTime instant = QDateTime::currentDateTimeUtc().addSecs(-330);
    QCOMPARE(::arabicRelative(instant), QStringLiteral("قبل 5 دقائق"));
    QCOMPARE(::arabicRelative(QDateTime::currentDateTimeUtc().addSecs(3600)), QStringLiteral("الآن"));
}

// Values below 1000, including all negative ones here, are printed in full. From 1000 the unit is
// k and from 1000000 it is M, with one decimal rounded half up and a zero decimal dropped.
void TestFormat::compactCount_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << qint64(0) << QStringLiteral("0");
    QTest::newRow("950") << qint64(950) << QStringLiteral("950");
    QTest::newRow("999") << qint64(999) << QStringLiteral("999");
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("-5");
    QTest::newRow("large negative") << qint64(-2450000) << QStringLiteral("-2450000");
    // The lowest value has no positive counterpart in qint64, so negating it to look at its size
    // would overflow.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << QStringLiteral("-9223372036854775808");

    QTest::newRow("1000") << qint64(1000) << QStringLiteral("1k");
    QTest::newRow("1049") << qint64(1049) << QStringLiteral("1k");
    QTest::newRow("1050 (half up)") << qint64(1050) << QStringLiteral("1.1k");
    // The double nearest to 1.15 lies slightly below it, so dividing by 1000.0 and printing one
    // decimal would give 1.1k. The 4350 row exposes the same error, while 1250 is exact and
    // exposes rounding half to even, which would give 1.2k.
    QTest::newRow("1150 (half up)") << qint64(1150) << QStringLiteral("1.2k");
    QTest::newRow("1250") << qint64(1250) << QStringLiteral("1.3k");
    QTest::newRow("4350 (half up)") << qint64(4350) << QStringLiteral("4.4k");
    QTest::newRow("12340") << qint64(12340) << QStringLiteral("12.3k");
    QTest::newRow("99950") << qint64(99950) << QStringLiteral("100k");
    QTest::newRow("999949") << qint64(999949) << QStringLiteral("999.9k");
    // The unit is chosen before rounding: 999950 is below a million, so it stays in k and rounds
    // up to 1000k instead of moving on to 1M.
    QTest::newRow("999950") << qint64(999950) << QStringLiteral("1000k");
    QTest::newRow("999999") << qint64(999999) << QStringLiteral("1000k");

    QTest::newRow("1000000") << qint64(1000000) << QStringLiteral("1M");
    QTest::newRow("1049999") << qint64(1049999) << QStringLiteral("1M");
    QTest::newRow("1050000 (half up)") << qint64(1050000) << QStringLiteral("1.1M");
    QTest::newRow("2449999") << qint64(2449999) << QStringLiteral("2.4M");
    QTest::newRow("2450000") << qint64(2450000) << QStringLiteral("2.5M");
    QTest::newRow("3000000") << qint64(3000000) << QStringLiteral("3M");
    // There is no unit above M, so the number in front of it simply grows.
    QTest::newRow("1234567890") << qint64(1234567890) << QStringLiteral("1234.6M");
    // Adding half a step before dividing, the common way to round half up, would overflow qint64
    // at this value.
    QTest::newRow("highest") << std::numeric_limits<qint64>::max() << QStringLiteral("9223372036854.8M");
}

void TestFormat::compactCount()
{
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    QCOMPARE(::compactCount(n), expected);
}

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
