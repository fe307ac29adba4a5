// Every site operation against the real local WordPress with the companion
// plugin (scripts/site). Tests that add data use unique names, so they can
// run again on the same site.

#include "fake_server.h"
#include "screens/register_screen.h"
#include "services/api.h"
#include "site_admin.h"
#include "site_env.h"
#include "utils/coro.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The suffix is the time in milliseconds, an underscore and a random number below 100000, so two
// calls within one millisecond still rarely give the same text. With the prefix "reader_" the
// result looks like reader_1700000000000_4217: only letters, digits and underscores, which lets
// registration use it both as a username and as the local part of an e-mail address.
QString unique(const QString &prefix)
{
    return prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'_'
           + QString::number(QRandomGenerator::global()->bounded(100000));
}

// Runs the task to its end, drops its value and returns the message of the ApiException it threw.
// Success gives a marker text instead of an empty string, so a failure with an empty message still
// differs from success. Other exceptions are not caught and end the test.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        blockingWait(std::move(task));
    } catch (const ApiException &e) {
        return e.message();
    }
    return u"<no failure>"_s;
}

// One letter of the Arabic script is enough. Digits, spaces and common punctuation belong to no
// single script in Unicode, so a text of only those, or of Latin letters or markup, gives false.
bool isArabicSentence(const QString &text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic)
            return true;
    return false;
}

} // namespace

class TestSiteApi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a reader id set on the
    // client in counters() does not carry over into the next test.
    void init();
    void pagesOfArticles();
    void pagePastTheEnd();
    void searchByRelevance();
    void oneArticle();
    void unknownArticle();
    void categories();
    void comments();
    void counters();
    void signIn();
    void registration();
    void registrationPasswordLength_data();
    void registrationPasswordLength();
    void fetchMeWithValidAndRevokedCredentials();
    void createPost();

private:
    Api *api() { return m_api.get(); }
    AuthResult loginAs(const char *role);
    // A raw authenticated request, for what the app itself never does.
    ApiResponse raw(const QByteArray &method, const QString &route, const ApiQuery &query = {},
                    std::optional<Credentials> auth = std::nullopt);

    std::unique_ptr<Api> m_api;
};

void TestSiteApi::init()
{
    REQUIRE_SITE();
    m_api = std::make_unique<Api>(SiteEnv::siteUrl());
}

// The role is the key under which SiteEnv finds both the username and the password, such as
// "AUTHOR". Each call signs in anew, and a refused login leaves here as an ApiException, which
// fails the calling test.
AuthResult TestSiteApi::loginAs(const char *role)
{
    return blockingWait(api()->login(SiteEnv::user(role), SiteEnv::password(role)));
}

// Returns the whole response, so that a caller can read a header as well as the body:
// pagesOfArticles() takes the site's own total from one, as a count to check the client's paging
// against.
ApiResponse TestSiteApi::raw(const QByteArray &method, const QString &route, const ApiQuery &query,
                             std::optional<Credentials> auth)
{
    ApiRequestOptions options;
    options.query = query;
    options.auth = auth;
    return blockingWait(api()->requestTask(method, route, options));
}

void TestSiteApi::pagesOfArticles()
{
    const Paged<Article> first = blockingWait(api()->fetchArticles());
    QCOMPARE(first.items.size(), 12);
    // Only the header matters, so one post is enough. A missing header converts to 0, which the
    // next check refuses.
    const int total = raw("GET", u"/wp/v2/posts"_s, {{u"per_page"_s, u"1"_s}}).header("x-wp-total").toInt();
    QVERIFY(total > 24);
    // Division rounded up: 25 posts give (25 + 11) / 12 = 3 pages, while exactly 36 give 47 / 12 =
    // 3 and not 4.
    QCOMPARE(first.totalPages, (total + 11) / 12);

    // Newest first, with the embedded parts the cards need.
    for (int i = 1; i < first.items.size(); ++i)
        QVERIFY(first.items[i - 1].date >= first.items[i].date);
    // Each bool adds 0 or 1. A lead image is optional, so one article with an image is enough, but
    // every article must have a category.
    int withImage = 0, withCategory = 0;
    for (const Article &a : first.items) {
        QVERIFY(a.id > 0);
        QVERIFY(!a.title.isEmpty());
        QVERIFY(!a.authorName.isEmpty());
        QCOMPARE(a.reactions.size(), 6);
        QVERIFY(a.link.startsWith(SiteEnv::siteUrl().toString()));
        withImage += a.leadImageUrl.has_value();
        withCategory += a.primaryCategory().has_value();
    }
    QVERIFY(withImage > 0);
    QCOMPARE(withCategory, first.items.size());

    ApiArticleQuery second;
    second.page = 2;
    const Paged<Article> next = blockingWait(api()->fetchArticles(second));
    QCOMPARE(next.totalPages, first.totalPages);
    QVERIFY(!next.items.isEmpty());
    // The order must also hold across the page boundary. Equal dates are allowed, as two posts may
    // share one.
    QVERIFY(next.items.first().date <= first.items.last().date);
    // A page offset that is wrong by even one article would show the same id on both pages.
    for (const Article &a : next.items)
        for (const Article &b : first.items)
            QVERIFY(a.id != b.id);
}

void TestSiteApi::pagePastTheEnd()
{
    const Paged<Article> first = blockingWait(api()->fetchArticles());
    ApiArticleQuery past;
    // Counted from what the site reports now, so it is just past the end however many posts there
    // are: with 5 pages it asks for page 6.
    past.page = first.totalPages + 1;
    const QString message = failureOf(api()->fetchArticles(past));
    QVERIFY2(message != u"<no failure>"_s, "a page past the end must fail");
    // An angle bracket would mean that markup from the response had reached the text shown to the
    // reader.
    QVERIFY(!message.contains(u'<'));
}

void TestSiteApi::searchByRelevance()
{
    const Paged<Article> latest = blockingWait(api()->fetchArticles());
    // A distinctive word of one title finds that article.
    const Article &target = latest.items.at(3);
    // The longest word is the least likely to be in many titles, which keeps the target on the
    // first page of results. Of equally long words the first one stays.
    QString word;
    for (const QString &w : target.title.split(u' ', Qt::SkipEmptyParts))
        if (w.size() > word.size())
            word = w;
    ApiArticleQuery query;
    query.search = word;
    const Paged<Article> found = blockingWait(api()->fetchArticles(query));
    QVERIFY(!found.items.isEmpty());
    bool contains = false;
    for (const Article &a : found.items)
        contains = contains || a.id == target.id;
    QVERIFY2(contains, qPrintable(word));

    // Written without spaces, so the site searches for it as one term. No match has to come back
    // as an empty page and not as an exception.
    query.search = u"كلمةلاتوجدفيأيمقال"_s;
    const Paged<Article> none = blockingWait(api()->fetchArticles(query));
    QVERIFY(none.items.isEmpty());
}

void TestSiteApi::oneArticle()
{
    const Paged<Article> latest = blockingWait(api()->fetchArticles());
    const Article &listed = latest.items.first();
    // The list and the single request must build the same article. The number of terms is compared
    // too, since they come from the embedded part of each response.
    const Article single = blockingWait(api()->fetchArticle(listed.id));
    QCOMPARE(single.id, listed.id);
    QCOMPARE(single.title, listed.title);
    QCOMPARE(single.content, listed.content);
    QCOMPARE(single.terms.size(), listed.terms.size());
    QVERIFY(!single.content.isEmpty());
}

void TestSiteApi::unknownArticle()
{
    const QString message = failureOf(api()->fetchArticle(99999999));
    QVERIFY2(isArabicSentence(message) || !message.isEmpty(), qPrintable(message));
    QVERIFY(message != u"<no failure>"_s);
}

void TestSiteApi::categories()
{
    const QList<Term> categories = blockingWait(api()->fetchCategories());
    QVERIFY(categories.size() >= 5);
    for (int i = 0; i < categories.size(); ++i) {
        QVERIFY(categories[i].isCategory());
        QVERIFY2(categories[i].count > 0, qPrintable(categories[i].name));
        if (i > 0)
            QVERIFY(categories[i - 1].count >= categories[i].count);
    }
    // The site has an empty category; it is never listed.
    const ApiResponse all
        = raw("GET", u"/wp/v2/categories"_s, {{u"per_page"_s, u"100"_s}, {u"hide_empty"_s, u"false"_s}});
    // A category without a count is taken as empty. With 8 categories of which 2 are empty, the
    // client must list 6. The sum holds for up to 100 categories, the most WordPress returns on
    // one page.
    int empty = 0;
    for (const Json &c : all.body)
        empty += c.value("count", 0) == 0;
    QVERIFY(empty > 0);
    QCOMPARE(qsizetype(all.body.size() - empty), categories.size());
}

void TestSiteApi::comments()
{
    // An article that already has comments shows them oldest first.
    const ApiResponse recent = raw("GET", u"/wp/v2/comments"_s, {{u"per_page"_s, u"1"_s}});
    QVERIFY(recent.body.is_array() && !recent.body.empty());
    // The newest comment on the site leads to a post that surely has one, so the test needs no
    // fixed post id.
    const qint64 postId = recent.body.front().value("post", 0);
    const QList<WpComment> existing = blockingWait(api()->fetchComments(postId));
    QVERIFY(!existing.isEmpty());
    for (int i = 1; i < existing.size(); ++i)
        QVERIFY(existing[i - 1].date <= existing[i].date);

    // A guest comment, then one by a signed-in author.
    const QString guestText = unique(u"تعليق زائر "_s);
    // Without credentials the name and the e-mail address identify the guest. The text is looked
    // for inside the content because WordPress wraps a rendered comment in a paragraph.
    const WpComment guest
        = blockingWait(api()->postComment(postId, guestText, std::nullopt, u"زائر الاختبار"_s, u"guest@example.org"_s));
    QCOMPARE(guest.authorName, u"زائر الاختبار"_s);
    QVERIFY(guest.content.contains(guestText));

    const AuthResult author = loginAs("AUTHOR");
    const QString signedText = unique(u"تعليق الكاتبة "_s);
    const WpComment signedIn = blockingWait(api()->postComment(postId, signedText, author.credentials));
    QCOMPARE(signedIn.authorName, author.user.name);

    const QList<WpComment> after = blockingWait(api()->fetchComments(postId));
    // Both comments must be visible at once, so the site may not hold them for approval. Oldest
    // first puts the guest's next to last and the author's last.
    QCOMPARE(after.size(), existing.size() + 2);
    QVERIFY(after.at(after.size() - 2).content.contains(guestText));
    QVERIFY(after.last().content.contains(signedText));
}

void TestSiteApi::counters()
{
    // Two readers: the site counts each reader's view, share and reaction once.
    api()->setReaderId(QUuid::createUuid().toString(QUuid::Id128));
    Api other(SiteEnv::siteUrl());
    // Fresh random ids make both readers new to the site, so counts left by earlier runs do not
    // stop their first view or share from counting.
    other.setReaderId(QUuid::createUuid().toString(QUuid::Id128));

    const qint64 id = blockingWait(api()->fetchArticles()).items.at(1).id;
    // The base is taken after this reader's own view, so the earlier count need not be known. If
    // the article had 10 views, this gives 11, the repeat stays at 11 and the other reader makes
    // it 12.
    const qint64 views = blockingWait(api()->incrementView(id));
    QCOMPARE(blockingWait(api()->incrementView(id)), views);
    QCOMPARE(blockingWait(other.incrementView(id)), views + 1);

    // This count already includes the reader's own reaction. If it is 4, repeating it keeps 4, the
    // other reader's removal keeps 4, and only this reader's removal gives 3, the number the
    // article must carry below.
    const qint64 love = blockingWait(api()->react(id, u"love"_s, true));
    QVERIFY(love >= 1);
    QCOMPARE(blockingWait(api()->react(id, u"love"_s, true)), love);
    // The other reader cannot take back this one's reaction.
    QCOMPARE(blockingWait(other.react(id, u"love"_s, false)), love);
    QCOMPARE(blockingWait(api()->react(id, u"love"_s, false)), love - 1);

    const qint64 shares = blockingWait(api()->share(id));
    QCOMPARE(blockingWait(api()->share(id)), shares);
    QCOMPARE(blockingWait(other.share(id)), shares + 1);

    // The article now carries the counts.
    const Article article = blockingWait(api()->fetchArticle(id));
    QCOMPARE(article.views, views + 1);
    QCOMPARE(article.shares, shares + 1);
    QCOMPARE(article.reactions.value(u"love"_s), love - 1);

    QVERIFY(failureOf(api()->incrementView(99999999)) != u"<no failure>"_s);
    const QString badKind = failureOf(api()->react(id, u"meh"_s, true));
    QVERIFY2(isArabicSentence(badKind), qPrintable(badKind));
}

void TestSiteApi::signIn()
{
    const AuthResult result = loginAs("AUTHOR");
    QCOMPARE(result.credentials.username, SiteEnv::user("AUTHOR"));
    QVERIFY(!result.credentials.appPassword.isEmpty());
    QVERIFY(result.user.canPublish());
    QCOMPARE(result.user.roleLabel(), u"كاتب"_s);
    QVERIFY(!result.user.name.isEmpty());

    const QString refused = failureOf(api()->login(SiteEnv::user("AUTHOR"), u"not-the-password"_s));
    QVERIFY2(isArabicSentence(refused), qPrintable(refused));
    QVERIFY(!refused.contains(u'<'));
}

void TestSiteApi::registration()
{
    const QString name = unique(u"reader_"_s);
    const AuthResult created
        = blockingWait(api()->registerUser(name, name + u"@example.org"_s, u"Strong-Pass-123"_s, u"قارئ جديد"_s));
    QCOMPARE(created.credentials.username, name);
    QCOMPARE(created.user.name, u"قارئ جديد"_s);
    QVERIFY(!created.user.canPublish());
    QCOMPARE(created.user.roleLabel(), u"عضو"_s);
    // The credentials returned by registration must work straight away, without a separate login.
    QCOMPARE(blockingWait(api()->fetchMe(created.credentials)).username, name);

    // The e-mail address is new and the password is the one accepted above, so the username is the
    // only reason left for a refusal.
    const QString taken = failureOf(
        api()->registerUser(SiteEnv::user("AUTHOR"), unique(u"x"_s) + u"@example.org"_s, u"Strong-Pass-123"_s));
    QVERIFY2(isArabicSentence(taken), qPrintable(taken));
}

void TestSiteApi::registrationPasswordLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("seven letters") << u"abcdefg"_s;
    QTest::newRow("eight letters") << u"abcdefgh"_s;
    // Each of these emoji takes two UTF-16 units, so QString::size() gives 8 for four characters.
    // This row shows whether the form and the site count the same thing.
    QTest::newRow("four emoji, eight UTF-16 units") << u"😀😀😀😀"_s;
    // Eight characters but nine UTF-16 units: the emoji is the eighth character.
    QTest::newRow("seven letters and an emoji") << u"abcdefg😀"_s;
}

void TestSiteApi::registrationPasswordLength()
{
    // The form refuses exactly the passwords the site would refuse for their
    // length, so that the reader learns the rule under the field.
    QFETCH(QString, password);
    // validatePassword() returns the error text for the field, and an empty text means the
    // password is accepted.
    const bool formAccepts = RegisterScreenState::validatePassword(password).isEmpty();
    const QString name = unique(u"reader_"_s);
    bool siteAccepts = false;
    QString refusal;
    try {
        const AuthResult created
            = blockingWait(api()->registerUser(name, name + u"@example.org"_s, password, std::nullopt));
        siteAccepts = true;
        SiteAdmin::deleteUser(created.user.id);
    } catch (const ApiException &e) {
        refusal = e.message();
    }
    // Only agreement is checked, not which of the two answers is right, so the rows name no
    // expected result.
    QCOMPARE(formAccepts, siteAccepts);
    // A refusal for another reason, such as the username, would otherwise pass as agreement about
    // the length.
    if (!siteAccepts)
        QVERIFY2(refusal.contains(u"كلمة المرور"_s), qPrintable(refusal));
}

void TestSiteApi::fetchMeWithValidAndRevokedCredentials()
{
    const AuthResult result = loginAs("SUBSCRIBER");
    // Shows that the credentials work before they are revoked, so the failure at the end can only
    // come from the revocation.
    const WpUser me = blockingWait(api()->fetchMe(result.credentials));
    QCOMPARE(me.username, SiteEnv::user("SUBSCRIBER"));
    QCOMPARE(me.roleLabel(), u"عضو"_s);

    // Revoke every application password of that user, ours included.
    const ApiResponse passwords = raw("GET", u"/wp/v2/users/me/application-passwords"_s, {}, result.credentials);
    QVERIFY(passwords.body.is_array() && !passwords.body.empty());
    // A DELETE on the whole collection removes every application password, including the one that
    // signs this request, so nothing more can be sent with it. Other tests do not sign in as this
    // role.
    raw("DELETE", u"/wp/v2/users/me/application-passwords"_s, {}, result.credentials);

    const QString message = failureOf(api()->fetchMe(result.credentials));
    QVERIFY2(message != u"<no failure>"_s, "revoked credentials must be refused");
    QVERIFY2(!message.contains(u'<'), qPrintable(message));
}

void TestSiteApi::createPost()
{
    const AuthResult author = loginAs("AUTHOR");
    const QList<Term> categories = blockingWait(api()->fetchCategories());
    // fetchCategories() sorts by falling count, so this is the listed category with the fewest
    // posts.
    const qint64 categoryId = categories.last().id;
    const QString title = unique(u"مقال تجريبي "_s);
    const Article created = blockingWait(
        api()->createPost(author.credentials, title, u"<p>نص المقال التجريبي الذي يكفي للنشر.</p>"_s, {categoryId}));
    QVERIFY(created.id > 0);
    QCOMPARE(created.title, title);
    QCOMPARE(created.categoryIds, (QList<qint64>{categoryId}));
    QCOMPARE(created.authorName, author.user.name);
    // Read back without credentials, which shows that the post is public and not a draft.
    QCOMPARE(blockingWait(api()->fetchArticle(created.id)).title, title);

    // Without a section the site files it under its default category.
    const Article uncategorised = blockingWait(
        api()->createPost(author.credentials, unique(u"بلا قسم "_s), u"<p>نص قصير آخر للنشر.</p>"_s, {}));
    QCOMPARE(uncategorised.categoryIds.size(), 1);

    const AuthResult contributor = loginAs("CONTRIBUTOR");
    // In WordPress a contributor may write drafts but not publish, so the site must refuse this.
    const QString refused
        = failureOf(api()->createPost(contributor.credentials, unique(u"مرفوض "_s), u"<p>نص لن يُنشر أبدًا.</p>"_s, {}));
    QVERIFY2(refused != u"<no failure>"_s && !refused.contains(u'<'), qPrintable(refused));

    // Leave the author's feed as seeded.
    for (qint64 id : {created.id, uncategorised.id})
        raw("DELETE", u"/wp/v2/posts/"_s + QString::number(id), {{u"force"_s, u"true"_s}}, author.credentials);
    // Forced deletion skips the trash, so the post can no longer be read.
    QVERIFY(failureOf(api()->fetchArticle(created.id)) != u"<no failure>"_s);
}

// Runs with a core application only: the network replies need its event loop, but no test here
// opens a window.
QTEST_GUILESS_MAIN(TestSiteApi)
#include "tst_site_api.moc"
