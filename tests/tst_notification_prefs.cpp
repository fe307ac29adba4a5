// The reader's notification choices: how their stored JSON reads and writes,
// and which new articles they match.

#include "models/notification_prefs.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Goes through toJson() and the serializer, so a comparison of two such texts checks key order,
// number form and list order along with the values.
QString jsonText(const NotificationPrefs &prefs)
{
    return QString::fromUtf8(JsonRead::serialize(prefs.toJson()));
}

// An exception from parsing or from fromJson() passes straight through to the caller; reading()
// relies on that for the rows that must be refused.
NotificationPrefs readPrefs(const QString &text)
{
    return NotificationPrefs::fromJson(JsonRead::parse(text.toUtf8()));
}

Term term(qint64 id, const QString &name, const QString &taxonomy)
{
    Term t;
    t.id = id;
    t.name = name;
    t.taxonomy = taxonomy;
    return t;
}

// Terms written "c:5:name" for a category, "t:40:name" for a tag.
Article article(const QString &title, const QString &excerpt, const QList<qint64> &categoryIds,
                const QStringList &terms = {})
{
    // The id is the same for each article built here, so rows differ only in title, excerpt,
    // sections and terms.
    Article a;
    a.id = 1;
    a.title = title;
    a.excerpt = excerpt;
    a.categoryIds = categoryIds;
    for (const QString &written : terms) {
        // Splits at every colon and later joins everything after the second one back together, so
        // a name may hold colons itself: "t:40:a:b" gives tag 40 named "a:b".
        const QStringList parts = written.split(u':');
        // The text needs at least one colon, or at(1) is out of range. An id that is no number
        // becomes 0, and a first part other than "c" makes the term a tag.
        a.terms.append(term(parts.at(1).toLongLong(), parts.mid(2).join(u':'),
                            parts.at(0) == u"c"_s ? u"category"_s : u"post_tag"_s));
    }
    return a;
}

// Sound is the one flag that starts out true. The same text is expected from default-constructed
// preferences, from an empty object and from an object of nulls.
const QString kDefaults
    = uR"({"enabled":false,"sound":true,"autoRead":false,"categoryIds":[],"keywords":[],"hashtags":[]})"_s;

} // namespace

// QTest runs the private slots in the order they are declared, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestNotificationPrefs : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndKeyOrder();
    void reading_data();
    void reading();
    void copyWithReplacesOnlyWhatIsNamed();
    void matches_data();
    void matches();
    void arabicVariantsMatch_data();
    void arabicVariantsMatch();
};

void TestNotificationPrefs::defaultsAndKeyOrder()
{
    QCOMPARE(jsonText(NotificationPrefs()), kDefaults);
    NotificationPrefs prefs;
    prefs.enabled = true;
    prefs.sound = false;
    prefs.autoRead = true;
    // Deliberately unsorted, as " Oil " below is deliberately padded: the expected text keeps both
    // as given, so writing neither sorts nor trims. Trimming happens when an article is matched.
    prefs.categoryIds = {12, 3};
    prefs.keywords = {u"نفط"_s, u" Oil "_s};
    prefs.hashtags = {u"كأس العالم"_s};
    const QString text = jsonText(prefs);
    QCOMPARE(text,
             uR"({"enabled":true,"sound":false,"autoRead":true,"categoryIds":[12,3],)"
             uR"("keywords":["نفط"," Oil "],"hashtags":["كأس العالم"]})"_s);
    // Reads the text back and compares the objects, which shows that nothing is lost between
    // writing and reading.
    QVERIFY(readPrefs(text) == prefs);
}

void TestNotificationPrefs::reading_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read"); // as written back; empty: unreadable

    QTest::newRow("empty object") << u"{}"_s << kDefaults;
    // A null counts as a missing key and brings the default, so "sound":null reads as true and not
    // as false.
    QTest::newRow("every entry null")
        << uR"({"enabled":null,"sound":null,"autoRead":null,"categoryIds":null,"keywords":null,"hashtags":null})"_s
        << kDefaults;
    // Whatever order the keys were read in, they are written back in the fixed order, and the
    // unknown "extra" is gone after one round trip.
    QTest::newRow("keys in another order, unknown key ignored")
        << uR"({"hashtags":["هدف"],"sound":false,"extra":1,"enabled":true})"_s
        << uR"({"enabled":true,"sound":false,"autoRead":false,"categoryIds":[],"keywords":[],"hashtags":["هدف"]})"_s;
    // -2.5 becomes -2; rounding down would have given -3.
    QTest::newRow("fractions cut toward zero")
        << uR"({"categoryIds":[3.9,-2.5,7]})"_s
        << uR"({"enabled":false,"sound":true,"autoRead":false,"categoryIds":[3,-2,7],"keywords":[],"hashtags":[]})"_s;
    // A null inside a word list becomes the word "null", whereas a null in place of the whole list
    // means an empty list.
    QTest::newRow("list elements by their text form")
        << uR"({"keywords":[2024,1.5,true,null],"hashtags":[7]})"_s
        << uR"({"enabled":false,"sound":true,"autoRead":false,"categoryIds":[],"keywords":["2024","1.5","true","null"],"hashtags":["7"]})"_s;

    // From here on the second column is empty, which marks a row that must throw. No readable row
    // can collide with that, since even default preferences write a non-empty text.
    QTest::newRow("flag as text") << uR"({"enabled":"true"})"_s << QString();
    QTest::newRow("flag as number") << uR"({"sound":1})"_s << QString();
    QTest::newRow("flag as list") << uR"({"autoRead":[]})"_s << QString();
    // One bad element refuses the whole object: the valid 1 beside it is not kept. Word lists are
    // more lenient and turn a number into text.
    QTest::newRow("section id as text") << uR"({"categoryIds":[1,"2"]})"_s << QString();
    QTest::newRow("section id as flag") << uR"({"categoryIds":[true]})"_s << QString();
    // A well-formed JSON number, but far outside the range of a 64-bit integer. Converting such a
    // double to an integer is undefined in C++, so it has to be refused before the conversion.
    QTest::newRow("section id beyond any id") << uR"({"categoryIds":[1e300]})"_s << QString();
    QTest::newRow("sections as text") << uR"({"categoryIds":"1,2"})"_s << QString();
    QTest::newRow("keywords as text") << uR"({"keywords":"نفط"})"_s << QString();
    QTest::newRow("hashtags as object") << uR"({"hashtags":{}})"_s << QString();
    QTest::newRow("a list, not an object") << uR"([true,true])"_s << QString();
}

void TestNotificationPrefs::reading()
{
    QFETCH(QString, stored);
    QFETCH(QString, read);
    if (read.isEmpty()) {
        // Fails when nothing is thrown and also when an exception of an unrelated type is thrown.
        QVERIFY_THROWS_EXCEPTION(FormatException, readPrefs(stored));
        return;
    }
    QCOMPARE(jsonText(readPrefs(stored)), read);
}

void TestNotificationPrefs::copyWithReplacesOnlyWhatIsNamed()
{
    NotificationPrefs prefs;
    // Sections and keywords are given non-default values so that a copy which dropped them would
    // show in the text.
    prefs.categoryIds = {5};
    prefs.keywords = {u"نفط"_s};
    // Designated initializers must follow the declaration order of the fields, so enabled comes
    // before hashtags. What is left out keeps the value it has in prefs.
    const NotificationPrefs copy = prefs.copyWith({.enabled = true, .hashtags = QStringList{u"هدف"_s}});
    QCOMPARE(
        jsonText(copy),
        uR"({"enabled":true,"sound":true,"autoRead":false,"categoryIds":[5],"keywords":["نفط"],"hashtags":["هدف"]})"_s);
    QCOMPARE(
        jsonText(prefs), // the original is untouched
        uR"({"enabled":false,"sound":true,"autoRead":false,"categoryIds":[5],"keywords":["نفط"],"hashtags":[]})"_s);
}

void TestNotificationPrefs::matches_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<Article>("article");
    QTest::addColumn<bool>("matches");

    // Shared by most rows: in section 3, with "oil" only inside "oilfields", and with tags whose
    // ids and names differ from the section's, so a match by the wrong route would show.
    const Article oil = article(u"ارتفاع أسعار النفط"_s, u"The oilfields reopen after the storm"_s, {3},
                                {u"c:3:اقتصاد"_s, u"t:40:world-cup"_s, u"t:41:كأس العالم"_s, u"t:42:World Cup 2026"_s});

    // These preferences have enabled false and still match, so matching looks only at the three
    // lists; whether to poll at all is decided elsewhere.
    QTest::newRow("nothing followed: everything") << u"{}"_s << article(u"أي خبر"_s, {}, {}) << true;
    // One followed section among several is enough.
    QTest::newRow("followed section") << uR"({"categoryIds":[9,3]})"_s << oil << true;
    QTest::newRow("other section") << uR"({"categoryIds":[9]})"_s << oil << false;
    // 40 is the id of a tag on this article, so the row would match if section ids were compared
    // with term ids.
    QTest::newRow("section only by id, not by a term's id or name")
        << uR"({"categoryIds":[40],"keywords":["ليس هنا"]})"_s << oil << false;

    // The keyword is trimmed and lowered to "oil", then searched for anywhere in the text.
    QTest::newRow("keyword, spaces and capitals, inside a longer word")
        << uR"({"keywords":["  OIL "]})"_s << oil << true;
    QTest::newRow("Arabic keyword in the title") << uR"({"keywords":["النفط"]})"_s << oil << true;
    // The title ends with the first word and the excerpt starts with "The", so this matches only
    // if the two are joined by one space and lowered before the search.
    QTest::newRow("keyword across title and excerpt") << uR"({"keywords":["النفط the"]})"_s << oil << true;
    QTest::newRow("keyword absent") << uR"({"keywords":["ذهب","gold"]})"_s << oil << false;
    // Section 9 alone would reject the article. The keyword trims to an empty text, which every
    // text contains, and one matching list is enough.
    QTest::newRow("all-space keyword matches everything")
        << uR"({"categoryIds":[9],"keywords":["   "]})"_s << oil << true;
    // The full mapping: "İ" becomes "i" and a combining dot, never a bare "i".
    QTest::newRow("full lower case: dotted capital I matches itself")
        << uR"({"keywords":["İstanbul"]})"_s << article(u"زيارة إلى İSTANBUL"_s, {}, {}) << true;
    QTest::newRow("full lower case: dotted capital I is not a plain i")
        << uR"({"keywords":["İstanbul"]})"_s << article(u"زيارة إلى istanbul"_s, {}, {}) << false;

    // The leading # is dropped and the rest lowered, giving "world-cup", the name of tag 40.
    QTest::newRow("hashtag with # and capitals") << uR"({"hashtags":["#World-Cup"]})"_s << oil << true;
    // Outer spaces go before the # is looked for; the space between the two words stays, since it
    // is part of the tag name.
    QTest::newRow("hashtag with spaces inside") << uR"({"hashtags":[" #كأس العالم "]})"_s << oil << true;
    QTest::newRow("capitals in the tag name") << uR"({"hashtags":["world cup 2026"]})"_s << oil << true;
    // Hashtags are compared with the whole tag name, so "world" equals neither "world-cup" nor
    // "world cup 2026". As a keyword it would be searched for inside the text.
    QTest::newRow("tag that holds the word and more") << uR"({"hashtags":["world"]})"_s << oil << false;
    QTest::newRow("hashtag is no category") << uR"({"hashtags":["اقتصاد"]})"_s << oil << false;
}

void TestNotificationPrefs::matches()
{
    QFETCH(QString, prefs);
    QFETCH(Article, article);
    QFETCH(bool, matches);
    QCOMPARE(readPrefs(prefs).matches(article), matches);
}

// Keywords and hashtags as a reader types them, against articles as the site
// writes them: the written variants of one Arabic word are that word, on
// either side; different words stay different.
void TestNotificationPrefs::arabicVariantsMatch_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<Article>("article");
    QTest::addColumn<bool>("matches");

    // No excerpt, sections or terms, so only the title can produce the match.
    const auto titled = [](const QString &title) { return article(title, {}, {}); };
    // The title is a filler word, which leaves the tag as the only thing a hashtag can match.
    const auto tagged = [](const QString &tag) { return article(u"خبر"_s, {}, {}, {u"t:50:"_s + tag}); };

    // Keywords (inside the title or excerpt).
    QTest::newRow("keyword: hamza on alef in the article")
        << uR"({"keywords":["اسرائيل"]})"_s << titled(u"قصف إسرائيلي على غزة"_s) << true;
    // The mirror of the row before: the keyword has to be folded as well as the article.
    QTest::newRow("keyword: hamza on alef in the keyword")
        << uR"({"keywords":["أسعار"]})"_s << titled(u"اسعار الذهب اليوم"_s) << true;
    QTest::newRow("keyword: madda") << uR"({"keywords":["الان"]})"_s << titled(u"عاجل الآن"_s) << true;
    QTest::newRow("keyword: alef wasla") << uR"({"keywords":["الله"]})"_s << titled(u"بسم ٱلله"_s) << true;
    // The vowel signs are characters of their own between the letters, so a plain search would
    // fail until they are removed.
    QTest::newRow("keyword: diacritics in the article")
        << uR"({"keywords":["القدس"]})"_s << titled(u"مسيرة في القُدْسِ"_s) << true;
    QTest::newRow("keyword: diacritics in the keyword")
        << uR"({"keywords":["مُؤْتَمَر"]})"_s << titled(u"انطلاق المؤتمر الاقتصادي"_s) << true;
    // The word stands in the excerpt, so this row also shows that the excerpt is folded like the
    // title.
    QTest::newRow("keyword: shadda and tanween")
        << uR"({"keywords":["جدا"]})"_s << article(u"خبر"_s, u"مهمٌّ جدًّا"_s, {}) << true;
    QTest::newRow("keyword: dagger alef") << uR"({"keywords":["هذا"]})"_s << titled(u"هٰذا الخبر"_s) << true;
    QTest::newRow("keyword: tatweel in the article")
        << uR"({"keywords":["عاجل"]})"_s << titled(u"عاجـــل: زلزال"_s) << true;
    QTest::newRow("keyword: tatweel in the keyword")
        << uR"({"keywords":["عاجــل"]})"_s << titled(u"عاجل: زلزال"_s) << true;
    QTest::newRow("keyword: alef maqsura for yeh")
        << uR"({"keywords":["مستشفي"]})"_s << titled(u"افتتاح مستشفى جديد"_s) << true;
    // Together with the row above this requires both letters to fold to the same one, whichever
    // side they are on.
    QTest::newRow("keyword: yeh for alef maqsura")
        << uR"({"keywords":["على"]})"_s << titled(u"هجوم علي المدينة"_s) << true;
    QTest::newRow("keyword: teh marbuta for heh")
        << uR"({"keywords":["غزه"]})"_s << titled(u"مساعدات إلى غزة"_s) << true;
    QTest::newRow("keyword: heh for teh marbuta")
        << uR"({"keywords":["القاهرة"]})"_s << titled(u"زحام في القاهره"_s) << true;
    // Trimmed and folded, the keyword and the last two words of the title come to the same text,
    // so the rules must work in combination.
    QTest::newRow("keyword: every variant at once")
        << uR"({"keywords":["  الأُولَى إِسرائيلِيّة "]})"_s << titled(u"الجولة الاولي اسرائيـليه"_s) << true;
    QTest::newRow("keyword: mixed with Latin capitals")
        << uR"({"keywords":["قمة G20"]})"_s << titled(u"انعقاد قمّة g20 في الرياض"_s) << true;
    // The alef in the middle is a letter and not a mark, so folding must keep it.
    QTest::newRow("keyword: a letter more is another word")
        << uR"({"keywords":["سلام"]})"_s << titled(u"سلم الرواتب"_s) << false;
    // Both keywords fold to an empty text, which a plain search would find in every article. They
    // must match nothing, unlike the all-space keyword in matches_data().
    QTest::newRow("keyword: marks alone are no word")
        << uR"({"keywords":["ـ", "ً"]})"_s << titled(u"عاجل: زلزال"_s) << false;
    // Folding covers hamza on alef but leaves hamza on waw as a letter of its own.
    QTest::newRow("keyword: waw hamza is not folded") << uR"({"keywords":["مومن"]})"_s << titled(u"المؤمن"_s) << false;

    // Hashtags (whole tag names).
    QTest::newRow("hashtag: hamza and teh marbuta")
        << uR"({"hashtags":["#اسرائيليه"]})"_s << tagged(u"إسرائيلية"_s) << true;
    QTest::newRow("hashtag: diacritics in the tag") << uR"({"hashtags":["القدس"]})"_s << tagged(u"القُدس"_s) << true;
    QTest::newRow("hashtag: diacritics and tatweel in the hashtag")
        << uR"({"hashtags":["#كـأسُ العالم"]})"_s << tagged(u"كأس العالم"_s) << true;
    QTest::newRow("hashtag: alef maqsura") << uR"({"hashtags":["مصطفي"]})"_s << tagged(u"مصطفى"_s) << true;
    QTest::newRow("hashtag: mixed with Latin capitals")
        << uR"({"hashtags":["#كأس_العالم_2026"]})"_s << tagged(u"كاس_العالم_2026"_s) << true;
    QTest::newRow("hashtag: Latin capitals in the tag")
        << uR"({"hashtags":["#فيفا fifa"]})"_s << tagged(u"فيفا FIFA"_s) << true;
    // Folding does not loosen the comparison: the folded tag still has a second word, so it is not
    // equal to the hashtag.
    QTest::newRow("hashtag: still the whole tag")
        << uR"({"hashtags":["القدس"]})"_s << tagged(u"القُدس الشريف"_s) << false;
}

void TestNotificationPrefs::arabicVariantsMatch()
{
    QFETCH(QString, prefs);
    QFETCH(Article, article);
    QFETCH(bool, matches);
    QCOMPARE(readPrefs(prefs).matches(article), matches);
}

// Runs without an application object or event loop, which is enough because these tests only
// handle plain values.
QTEST_APPLESS_MAIN(TestNotificationPrefs)
#include "tst_notification_prefs.moc"
