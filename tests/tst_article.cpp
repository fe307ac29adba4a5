// Article.fromJson entry by entry: images and their fall-backs, embedded
// author and terms, the custom counters, dates and the format failures.

#include "models/article.h"

#include <QtTest>

using namespace Qt::StringLiterals;
#include <time.h>

namespace {
// The text is taken as UTF-8 JSON. Tests that vary one part of an article build the Json
// themselves and set that key instead.
Article parse(const char *text)
{
    return Article::fromJson(Json::parse(text));
}
} // namespace

class TestArticle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void images_data();
    void images();
    void embeddedAuthorAndTerms();
    void customObject_data();
    void customObject();
    void texts();
    void protectedBodyTagIdsAndUntitled();
    void dates_data();
    void dates();
    void unparseableDateIsNow();
    void categoryIdsAndComments();
    void formatFailures_data();
    void formatFailures();
};

void TestArticle::initTestCase()
{
    // A zone far from UTC, so that reading "date" in UTC (or "date_gmt" in
    // local time) shows.
    qputenv("TZ", "KIT-14");
    // Makes the C library take up the TZ set just above. In this notation the sign is reversed:
    // KIT-14 lies 14 hours east of UTC, which the next check confirms as 14 * 3600 = 50400
    // seconds. The expected values in dates_data rest on this zone.
    tzset();
    QCOMPARE(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime).offsetFromUtc(), 14 * 3600);
}

// The rows fix the order of choice. The lead image prefers kivora-lead, then large, then the full
// source_url; the card prefers kivora-card, then medium_large, then medium, then the full one. An
// empty text means there is no image.
void TestArticle::images_data()
{
    QTest::addColumn<QByteArray>("embedded");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("card");

    QTest::newRow("no _embedded") << QByteArray("null") << ""
                                  << "";
    QTest::newRow("_embedded not an object") << QByteArray("[1]") << ""
                                             << "";
    QTest::newRow("own sizes first") << QByteArray(
        R"({"wp:featuredmedia":[{"source_url":"full.jpg","media_details":{"sizes":{
            "kivora-lead":{"source_url":"lead.jpg"},"large":{"source_url":"large.jpg"},
            "kivora-card":{"source_url":"card.jpg"},"medium":{"source_url":"medium.jpg"}}}}]})")
                                     << "lead.jpg"
                                     << "card.jpg";
    QTest::newRow("standard sizes") << QByteArray(
        R"({"wp:featuredmedia":[{"source_url":"full.jpg","media_details":{"sizes":{
            "large":{"source_url":"large.jpg"},"medium_large":{"source_url":"ml.jpg"},"medium":{"source_url":"m.jpg"}}}}]})")
                                    << "large.jpg"
                                    << "ml.jpg";
    QTest::newRow("no media_details") << QByteArray(R"({"wp:featuredmedia":[{"source_url":"full.jpg"}]})") << "full.jpg"
                                      << "full.jpg";
    // Medium is good enough for the card but not for the lead, which goes straight to the full
    // image.
    QTest::newRow("only medium") << QByteArray(
        R"({"wp:featuredmedia":[{"source_url":"full.jpg","media_details":{"sizes":{
            "medium":{"source_url":"m.jpg"}}}}]})")
                                 << "full.jpg"
                                 << "m.jpg";
    // A size given as plain text and one with a null address are both passed over, and the search
    // goes on: the lead ends at full.jpg, the card at m.jpg.
    QTest::newRow("size entry not an object is skipped")
        << QByteArray(R"({"wp:featuredmedia":[{"source_url":"full.jpg","media_details":{"sizes":{
            "kivora-lead":"lead.jpg","kivora-card":{"source_url":null},"medium":{"source_url":"m.jpg"}}}}]})")
        << "full.jpg"
        << "m.jpg";
    // Here a list in place of media_details is ignored, whereas a list in place of "sizes" inside
    // it is a failure, as formatFailures_data shows.
    QTest::newRow("media_details not an object")
        << QByteArray(R"({"wp:featuredmedia":[{"source_url":"f.jpg","media_details":[]}]})") << "f.jpg"
        << "f.jpg";
    QTest::newRow("empty media list") << QByteArray(R"({"wp:featuredmedia":[]})") << ""
                                      << "";
    QTest::newRow("media error object") << QByteArray(R"({"wp:featuredmedia":["x"]})") << ""
                                        << "";
    QTest::newRow("media without any address") << QByteArray(R"({"wp:featuredmedia":[{"id":3}]})") << ""
                                               << "";
}

void TestArticle::images()
{
    QFETCH(QByteArray, embedded);
    Json json = Json::parse(R"({"id": 1, "categories": [3]})");
    // The row's value replaces _embedded in an otherwise good article. The category check at the
    // end shows that a malformed _embedded does not disturb the other fields.
    json["_embedded"] = Json::parse(embedded.constData());
    const Article article = Article::fromJson(json);
    QTEST(article.leadImageUrlText(), "lead");
    QTEST(article.cardImageUrlText(), "card");
    QCOMPARE(article.categoryIds, (QList<qint64>{3}));
}

// wp:term is a list of groups. Terms 2, 8 and 11 are kept; the entry without an id, the one with a
// null id, the text "x" and the group that is an object instead of a list are dropped without an
// error, leaving three.
void TestArticle::embeddedAuthorAndTerms()
{
    const Article article = parse(R"({"id":5,"author":4,"_embedded":{
        "author":[{"id":4,"name":"هدى &amp; فريقها"}],
        "wp:term":[[{"id":2,"name":"رياضة","taxonomy":"category"},{"id":8,"name":"أخرى","taxonomy":"category"}],
                   [{"id":11,"name":"كرة القدم","taxonomy":"post_tag"},{"name":"بلا رقم"},{"id":null}, "x"],
                   {"id":99}]}})");
    QCOMPARE(article.authorId, 4);
    QCOMPARE(article.authorName, QStringLiteral("هدى & فريقها"));
    QCOMPARE(article.terms.size(), 3);
    // Categories and tags are told apart by each term's taxonomy, so the three terms split into
    // two and one. The primary category is the first of the categories.
    QCOMPARE(article.categories().size(), 2);
    QCOMPARE(article.primaryCategory()->name, QStringLiteral("رياضة"));
    QCOMPARE(article.tags().size(), 1);
    QCOMPARE(article.tags().first().id, 11);

    const Article onlyTags = parse(R"({"_embedded":{"wp:term":[[{"id":1,"name":"وسم","taxonomy":"post_tag"}]],
        "author":[]}})");
    // primaryCategory may come back empty, so it has to be tested before use; a tag never stands
    // in for it.
    QVERIFY(!onlyTags.primaryCategory());
    QVERIFY(onlyTags.categories().isEmpty());
    QCOMPARE(onlyTags.tags().size(), 1);
    QCOMPARE(onlyTags.authorName, QString());
    QCOMPARE(onlyTags.authorId, 0);
}

// The reactions column lists kind=count in the order of Article::reactionKinds(); an empty text
// stands for an empty map, not for six zeros.
void TestArticle::customObject_data()
{
    QTest::addColumn<QByteArray>("kivora");
    QTest::addColumn<qint64>("views");
    QTest::addColumn<qint64>("shares");
    QTest::addColumn<QString>("reactions");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sourceName");

    QTest::newRow("absent") << QByteArray("null") << 0LL << 0LL << ""
                            << ""
                            << "";
    QTest::newRow("not an object") << QByteArray("[]") << 0LL << 0LL << ""
                                   << ""
                                   << "";
    QTest::newRow("no reactions") << QByteArray(R"({"views":10,"shares":2})") << 10LL << 2LL << ""
                                  << ""
                                  << "";
    // Once a reactions object is there, the six known kinds are filled in, with 0 for those not
    // sent, and the unknown "other" is dropped.
    QTest::newRow("one reaction") << QByteArray(R"({"reactions":{"love":3,"other":9}})") << 0LL << 0LL
                                  << "like=0 love=3 haha=0 wow=0 sad=0 angry=0"
                                  << ""
                                  << "";
    QTest::newRow("source") << QByteArray(R"({"source_url":"https://example.org/a","source_name":"وكالة"})") << 0LL
                            << 0LL << ""
                            << "https://example.org/a"
                            << "وكالة";
    QTest::newRow("empty source") << QByteArray(R"({"source_url":"","source_name":null})") << 0LL << 0LL << ""
                                  << ""
                                  << "";
}

void TestArticle::customObject()
{
    QFETCH(QByteArray, kivora);
    Json json = Json::parse(R"({"id": 1})");
    json["kivora"] = Json::parse(kivora.constData());
    const Article article = Article::fromJson(json);
    QTEST(article.views, "views");
    QTEST(article.shares, "shares");
    QStringList reactions;
    // Walking reactionKinds() and not the map keeps the order of the text fixed, whatever order
    // the map has.
    for (const QString &kind : Article::reactionKinds())
        if (article.reactions.contains(kind))
            reactions << kind + QLatin1Char('=') + QString::number(article.reactions.value(kind));
    QTEST(reactions.join(QLatin1Char(' ')), "reactions");
    // The map is either empty or complete with its six kinds, never partly filled.
    QVERIFY(article.reactions.isEmpty() || article.reactions.size() == 6);
    QTEST(article.sourceUrlText(), "source");
    QTEST(article.sourceNameText(), "sourceName");
    // An empty address from the site is stored as no address, so a set sourceUrl has text in it.
    QCOMPARE(bool(article.sourceUrl), !article.sourceUrlText().isEmpty());
}

void TestArticle::texts()
{
    const Article article = parse(R"({"id":1,
        "title":{"rendered":"  عاجل:<br/>  <b>الأسهم</b>\n تصعد &amp; &lt;تقفز&gt; "},
        "excerpt":{"rendered":"<p>ملخص&nbsp;قصير</p>\n"},
        "content":{"rendered":"<p>نص <em>المقال</em></p>","protected":false},
        "link":"https://news.example/?p=1"})");
    // Tags go, runs of spaces and line breaks shrink to one space and the ends are trimmed. The
    // escaped brackets must survive as text: decoding entities before removing tags could take
    // <تقفز> for a tag.
    QCOMPARE(article.title, QStringLiteral("عاجل: الأسهم تصعد & <تقفز>"));
    // The no-break space is kept as U+00A0 and not turned into a plain space; only the paragraph
    // tags and the line break at the end go.
    QCOMPARE(article.excerpt, QStringLiteral("ملخص\u00a0قصير"));
    QCOMPARE(article.content, QStringLiteral("<p>نص <em>المقال</em></p>"));
    QCOMPARE(article.link, QStringLiteral("https://news.example/?p=1"));
    QCOMPARE(article.readingLabel(), QStringLiteral("1 دقيقة قراءة"));

    // A title may also be a plain text instead of an object with "rendered". A null excerpt reads
    // as empty, and a missing id as 0.
    const Article plain = parse(R"({"title":"عنوان مباشر","excerpt":null,"content":{"rendered":null,"raw":"x"}})");
    QCOMPARE(plain.title, QStringLiteral("عنوان مباشر"));
    QCOMPARE(plain.excerpt, QString());
    QCOMPARE(plain.id, 0);

    // A title no newsroom writes is cut, a letter outside the first plane
    // kept whole; one of the greatest length stays as it is.
    const auto titled
        = [](const QString &title) { return parse(u"{\"title\":{\"rendered\":\"%1\"}}"_s.arg(title).toUtf8()).title; };
    const QString longest(kMaxTitleLength, u'ع');
    QCOMPARE(titled(longest), longest);
    // The limit does not count the ellipsis, so a cut title is one character longer than
    // kMaxTitleLength.
    QCOMPARE(titled(QString(200000, u'ك')), QString(kMaxTitleLength, u'ك') + u'…');
    const QString emoji = u"😀"_s;
    // The emoji takes two UTF-16 units, and only the first fits under the limit. Cutting there
    // would leave half a character, so the emoji goes entirely and the result keeps
    // kMaxTitleLength - 1 letters before the ellipsis.
    const QString straddling = QString(kMaxTitleLength - 1, u'ع') + emoji + u"ب"_s;
    QCOMPARE(titled(straddling), QString(kMaxTitleLength - 1, u'ع') + u'…');
}

void TestArticle::protectedBodyTagIdsAndUntitled()
{
    // A protected post comes without its body; its tag ids say how many
    // tags it has even when fewer came embedded.
    const Article locked = parse(R"({"id":5,"title":{"rendered":"Mark<sup>up</sup>"},
        "content":{"rendered":"","protected":true},"tags":[4,9,12]})");
    QVERIFY(locked.contentProtected);
    QCOMPARE(locked.tagIds, (QList<qint64>{4, 9, 12}));
    // Inline tags are removed without leaving a space, so the two halves join into one word.
    QCOMPARE(locked.title, QStringLiteral("Markup"));
    QCOMPARE(locked.displayTitle(), QStringLiteral("Markup"));

    const Article open
        = parse(R"({"id":6,"title":{"rendered":"  "},"content":{"rendered":"<p>x</p>","protected":false}})");
    QVERIFY(!open.contentProtected);
    QVERIFY(open.tagIds.isEmpty());
    // The title itself stays empty; only displayTitle puts the placeholder in its place, so code
    // testing for a missing title can still do so.
    QCOMPARE(open.title, QString());
    QCOMPARE(open.displayTitle(), QStringLiteral("(بدون عنوان)"));
    QVERIFY(!parse(R"({"content":"<p>x</p>"})").contentProtected);
    // An editor's no-break spaces leave a title just as blank.
    for (const char *blank : {R"({"title":{"rendered":"&nbsp;"}})", R"({"title":{"rendered":" &nbsp;\n&#160; "}})",
                              R"({"title":{"rendered":"<b>&nbsp;</b><br/>"}})"})
        QCOMPARE(parse(blank).displayTitle(), QStringLiteral("(بدون عنوان)"));
}

void TestArticle::dates_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDateTime>("expected");

    // The instant the rows are measured against. Local midnight on 2 May, 14 hours ahead of UTC,
    // is 10:00 UTC on 1 May, so "date" rows with midnight give the same value as "date_gmt" rows
    // with ten o'clock.
    const QDateTime tenUtc(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    QTest::newRow("date_gmt without zone is UTC")
        << QByteArray(R"({"date_gmt":"2024-05-01T10:00:00","date":"2024-05-02T00:00:00"})") << tenUtc;
    QTest::newRow("date without zone is local") << QByteArray(R"({"date":"2024-05-02T00:00:00"})") << tenUtc;
    QTest::newRow("null date_gmt falls to date")
        << QByteArray(R"({"date_gmt":null,"date":"2024-05-02T00:00:00"})") << tenUtc;
    // An offset in the text overrides the rule that "date" is local: 13:00 at +03:00 is 10:00 UTC.
    QTest::newRow("designator wins") << QByteArray(R"({"date":"2024-05-01T13:00:00+03:00"})") << tenUtc;
    QTest::newRow("Z on date") << QByteArray(R"({"date":"2024-05-01T10:00:00Z"})") << tenUtc;
    QTest::newRow("fraction") << QByteArray(R"({"date_gmt":"2024-05-01T10:00:00.250"})") << tenUtc.addMSecs(250);
    QTest::newRow("space separator") << QByteArray(R"({"date_gmt":"2024-05-01 10:00:00"})") << tenUtc;
}

void TestArticle::dates()
{
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, expected);
    const Article article = parse(json.constData());
    QCOMPARE(article.date, expected);
    // Two QDateTime values are equal when they mean the same instant, whatever their zone, so that
    // the date is held in UTC needs a check of its own.
    QCOMPARE(article.date.timeSpec(), Qt::UTC);
}

// A date_gmt that is present but unreadable does not fall back to "date", unlike a null one: the
// first case has a good date of 2024 and still gives the current time. So do an article without
// dates and one with month 13.
void TestArticle::unparseableDateIsNow()
{
    for (const char *json :
         {R"({"date_gmt":"yesterday","date":"2024-05-01T10:00:00"})", R"({})", R"({"date":"2024-13-45T10:00:00"})"}) {
        // The moment of parsing is not known exactly, so the result must lie between a clock
        // reading before and one after.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Article article = parse(json);
        QVERIFY2(article.date >= before && article.date <= QDateTime::currentDateTimeUtc(), json);
    }
}

void TestArticle::categoryIdsAndComments()
{
    const Article article = parse(R"({"categories":[3, 7.0, "9", null, 2.9],"comment_status":"closed"})");
    // Numbers in the list are cut to integers (7.0 to 7, 2.9 to 2), while the text "9" and the
    // null are skipped. This is more lenient than the article's own id, where a float fails.
    QCOMPARE(article.categoryIds, (QList<qint64>{3, 7, 2}));
    QVERIFY(!article.commentsOpen);
    QVERIFY(parse(R"({"categories":"3"})").categoryIds.isEmpty());
    // Comments count as open when the status is missing or null.
    QVERIFY(parse(R"({})").commentsOpen);
    QVERIFY(parse(R"({"comment_status":null})").commentsOpen);
    QVERIFY(parse(R"({"comment_status":"open"})").commentsOpen);
}

// Each row puts one value of the wrong type in an otherwise acceptable article. Whole numbers
// written as floats, such as 7.0 and 1.0, are refused as well, and numbers in quotes are not
// converted.
void TestArticle::formatFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("float id") << QByteArray(R"({"id":7.0})");
    QTest::newRow("text author") << QByteArray(R"({"author":"4"})");
    QTest::newRow("float views") << QByteArray(R"({"kivora":{"views":1.0}})");
    QTest::newRow("text shares") << QByteArray(R"({"kivora":{"shares":"2"}})");
    QTest::newRow("float reaction") << QByteArray(R"({"kivora":{"reactions":{"wow":0.5}}})");
    QTest::newRow("sizes not an object") << QByteArray(
        R"({"_embedded":{"wp:featuredmedia":[{"media_details":{"sizes":[]}}]}})");
    // An embedded term with a missing or null id is skipped, but one with an id of the wrong type
    // fails the whole article.
    QTest::newRow("embedded term float id") << QByteArray(R"({"_embedded":{"wp:term":[[{"id":1.0,"name":"x"}]]}})");
}

void TestArticle::formatFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(FormatException, parse(json.constData()));
}

// Nothing here waits or needs an event loop, since fromJson is called directly, so no application
// object is made.
QTEST_APPLESS_MAIN(TestArticle)
#include "tst_article.moc"
