// Conversions of the site's small records: lenient defaults, and a format
// error for an integer of the wrong kind.

#include "models/comment.h"
#include "models/term.h"
#include "models/wp_user.h"
#include "services/credentials.h"

#include <QtTest>

namespace {
Json parse(const char *text)
{
    return Json::parse(text);
}

// Only a FormatException counts. Any other exception leaves this function, so a conversion that
// fails in a different way is not taken for the expected error.
template<typename F>
bool throwsFormat(F &&convert)
{
    try {
        convert();
    } catch (const FormatException &) {
        return true;
    }
    return false;
}
} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void term_data();
    void term();
    void userRoles_data();
    void userRoles();
    void userFields();
    void comment_data();
    void comment();
    void credentials();
    void integerKinds_data();
    void integerKinds();
};

void TestRecords::term_data()
{
    // The column types must match the streamed values exactly, which is why the integers are
    // written as 4LL: a plain 4 is an int, not a qint64.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("taxonomy");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("isCategory");

    QTest::newRow("category") << QByteArray(R"({"id":4,"name":"اقتصاد","taxonomy":"category","count":12})") << 4LL
                              << "اقتصاد"
                              << "category" << 12LL << true;
    QTest::newRow("tag") << QByteArray(R"({"id":9,"name":"كأس العالم","taxonomy":"post_tag"})") << 9LL << "كأس العالم"
                         << "post_tag" << 0LL << false;
    // HTML entities in a name are decoded, so "&amp;" becomes "&". The record has no taxonomy and
    // counts as a category.
    QTest::newRow("encoded ampersand") << QByteArray(R"({"id":2,"name":"علوم &amp; تقنية"})") << 2LL << "علوم & تقنية"
                                       << "category" << 0LL << true;
    // A null is read like a missing key: the name is empty and the taxonomy falls back to
    // "category".
    QTest::newRow("embedded term without taxonomy")
        << QByteArray(R"({"id":5,"name":null,"taxonomy":null})") << 5LL << ""
        << "category" << 0LL << true;
    QTest::newRow("empty object") << QByteArray("{}") << 0LL << ""
                                  << "category" << 0LL << true;
    // Text fields accept a number and keep its digits as text, whereas an integer field given text
    // is refused; see integerKinds_data().
    QTest::newRow("name of another kind") << QByteArray(R"({"id":1,"name":2024})") << 1LL << "2024"
                                          << "category" << 0LL << true;
}

void TestRecords::term()
{
    QFETCH(QByteArray, json);
    const Term term = Term::fromJson(parse(json.constData()));
    QTEST(term.id, "id");
    QTEST(term.name, "name");
    QTEST(term.taxonomy, "taxonomy");
    QTEST(term.count, "count");
    QTEST(term.isCategory(), "isCategory");
}

void TestRecords::userRoles_data()
{
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("canPublish");

    // The label does not come from the first role in the list: "subscriber" stands before
    // "administrator" here and the user is still "مدير".
    QTest::newRow("administrator") << QStringList{"subscriber", "administrator"} << "مدير" << true;
    // A role without a label of its own is passed over and the next known one decides.
    QTest::newRow("unlisted and editor") << QStringList{"shop_manager", "editor"} << "محرّر" << true;
    QTest::newRow("author") << QStringList{"author"} << "كاتب" << true;
    // A contributor has a label but may not publish; only the three rows above may.
    QTest::newRow("contributor") << QStringList{"contributor"} << "مساهم" << false;
    QTest::newRow("subscriber") << QStringList{"subscriber"} << "عضو" << false;
    // Without roles a user is treated as a subscriber.
    QTest::newRow("no roles") << QStringList{} << "عضو" << false;
}

void TestRecords::userRoles()
{
    QFETCH(QStringList, roles);
    Json json = Json::object();
    // The array is created even when there is nothing to put in it, so the "no roles" row converts
    // an empty list, not a record without the key.
    json["roles"] = Json::array();
    for (const QString &role : roles)
        json["roles"].push_back(role.toStdString());
    const WpUser user = WpUser::fromJson(json);
    QCOMPARE(user.roles, roles);
    QTEST(user.roleLabel(), "label");
    QTEST(user.canPublish(), "canPublish");
}

void TestRecords::userFields()
{
    // Entities are decoded in the name, the slug stands in for the missing username, and the
    // largest avatar, 96, is taken.
    const WpUser withSlug = WpUser::fromJson(parse(
        R"({"id":3,"name":"ليلى &quot;الكاتبة&quot;","slug":"layla","avatar_urls":{"24":"a24","48":"a48","96":"a96"}})"));
    QCOMPARE(withSlug.id, 3);
    QCOMPARE(withSlug.name, QStringLiteral("ليلى \"الكاتبة\""));
    QCOMPARE(withSlug.username, QStringLiteral("layla"));
    QCOMPARE(withSlug.avatarUrl, std::optional<QString>(QStringLiteral("a96")));

    // A username wins over the slug, and size 48 is used when there is no 96. A role given as
    // plain text instead of a list is ignored without an error.
    const WpUser withUsername = WpUser::fromJson(
        parse(R"({"username":"layla2","slug":"layla","avatar_urls":{"24":"a24","48":"a48"},"roles":"author"})"));
    QCOMPARE(withUsername.username, QStringLiteral("layla2"));
    QCOMPARE(withUsername.avatarUrl, std::optional<QString>(QStringLiteral("a48")));
    QVERIFY(withUsername.roles.isEmpty()); // not a list

    // A user's avatar is not taken from size 24, although a comment's is; see comment_data().
    const WpUser only24 = WpUser::fromJson(parse(R"({"avatar_urls":{"24":"a24"}})"));
    QVERIFY(!only24.avatarUrl);
    const WpUser avatarsNotObject = WpUser::fromJson(parse(R"({"avatar_urls":["a96"]})"));
    QVERIFY(!avatarsNotObject.avatarUrl);
}

void TestRecords::comment_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QDateTime>("date");

    // The rows write this one moment in three ways: without a zone, which is read as UTC, with Z,
    // and as 13:00 at +03:00, which is 10:00 UTC.
    const QDateTime may1 = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    QTest::newRow("full") << QByteArray(R"({"id":1,"post":2,"parent":0,"author_name":"سامي &amp; رفاقه",
        "author_avatar_urls":{"24":"s","48":"m","96":"l"},"content":{"rendered":"<p>رائع</p>"},"date_gmt":"2024-05-01T10:00:00"})")
                          << "سامي & رفاقه"
                          << "l"
                          << "<p>رائع</p>" << may1;
    // Content may be plain text instead of an object, a missing name becomes "زائر", and size 24
    // will do when it is the only avatar.
    QTest::newRow("guest without name, small avatar only")
        << QByteArray(R"({"author_avatar_urls":{"24":"s"},"content":"نص","date_gmt":"2024-05-01T10:00:00Z"})") << "زائر"
        << "s"
        << "نص" << may1;
    // Only "rendered" is read from a content object. The raw text is not used in its place, so the
    // content stays empty.
    QTest::newRow("content object without rendered")
        << QByteArray(R"({"content":{"raw":"x"},"date_gmt":"2024-05-01T13:00:00+03:00"})") << "زائر"
        << ""
        << "" << may1;
}

void TestRecords::comment()
{
    QFETCH(QByteArray, json);
    const WpComment comment = WpComment::fromJson(parse(json.constData()));
    QTEST(comment.authorName, "author");
    QTEST(comment.authorAvatarUrlText(), "avatar");
    QTEST(comment.content, "content");
    QTEST(comment.date, "date");
}

void TestRecords::credentials()
{
    const Credentials c{QStringLiteral("مريم"), QStringLiteral("abcd 1234 كلمة")};
    // The user name and password are joined by a colon and encoded as UTF-8 before Base64. The
    // spaces inside the password are kept.
    QCOMPARE(c.header(), QByteArray("Basic ") + QStringLiteral("مريم:abcd 1234 كلمة").toUtf8().toBase64());
    // The stored form keeps its documented key order.
    QCOMPARE(QString::fromStdString(c.toJson().dump()),
             QStringLiteral(R"({"username":"مريم","appPassword":"abcd 1234 كلمة"})"));
    QCOMPARE(Credentials::fromJson(c.toJson()), c);

    // Stored credentials get no lenient defaults: a missing password, a number and a null are each
    // a format error, since half a sign-in is of no use.
    QVERIFY(throwsFormat([] { Credentials::fromJson(parse(R"({"username":"a"})")); }));
    QVERIFY(throwsFormat([] { Credentials::fromJson(parse(R"({"username":"a","appPassword":5})")); }));
    QVERIFY(throwsFormat([] { Credentials::fromJson(parse(R"({"username":null,"appPassword":"x"})")); }));
}

void TestRecords::integerKinds_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");

    QTest::newRow("term float id") << "term" << QByteArray(R"({"id":3.0})") << true;
    QTest::newRow("term text count") << "term" << QByteArray(R"({"id":3,"count":"4"})") << true;
    QTest::newRow("term null count") << "term" << QByteArray(R"({"id":3,"count":null})") << false;
    QTest::newRow("user float id") << "user" << QByteArray(R"({"id":1.5})") << true;
    // This is 2^53 + 1, the first whole number a double cannot hold. The row checks that it is
    // accepted, not which value results.
    QTest::newRow("user big id") << "user" << QByteArray(R"({"id":9007199254740993})") << false;
    QTest::newRow("comment float post") << "comment" << QByteArray(R"({"post":2.0})") << true;
    QTest::newRow("comment text parent") << "comment" << QByteArray(R"({"parent":"0"})") << true;
    QTest::newRow("comment bool id") << "comment" << QByteArray(R"({"id":true})") << true;
    QTest::newRow("comment null ids") << "comment" << QByteArray(R"({"id":null,"post":null,"parent":null})") << false;
}

void TestRecords::integerKinds()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    const Json value = parse(json.constData());
    // The converted record is dropped, as only the exception matters. A record name other than
    // "term" or "user" ends in the last branch, so a misspelt row would be converted as a comment.
    const bool failed = throwsFormat([&] {
        if (record == QLatin1String("term"))
            Term::fromJson(value);
        else if (record == QLatin1String("user"))
            WpUser::fromJson(value);
        else
            WpComment::fromJson(value);
    });
    QCOMPARE(failed, fails);
}

// These conversions need neither an event loop nor an application object.
QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
