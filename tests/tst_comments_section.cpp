// The comments section's state beyond the first comment: what a guest
// sends, text typed while a comment is on its way, one comment at a time,
// retrying a failed load, and answers that arrive after the section has
// gone; threads and replies, and what a comment's markup becomes. The site
// is the in-process server (hostile lists and markup).

#include "private_storage.h"
#include "fake_server.h"
#include "services/storage.h"
#include "state/auth_provider.h"
#include "state/draft_keeper.h"
#include "utils/coro.h"
#include "widgets/comments_section.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The least an article needs here: an id, which names the target of the comment and the draft, and
// open commenting. It goes through Article::fromJson() like an article from the site.
Article openArticle(qint64 id)
{
    Json json = Json::parse(R"({"comment_status":"open"})");
    json["id"] = id;
    return Article::fromJson(json);
}

// The site's answer to a new comment. It is the same whatever was sent: id 5, no parent and a
// fixed text, so a test that looks at the list sees this text and not the one it typed.
FakeServer::Reply posted(int delayMs = 0)
{
    FakeServer::Reply reply
        = FakeServer::json(R"({"id":5,"author_name":"ريم","content":{"rendered":"<p>نص</p>"}})", 201);
    reply.delayMs = delayMs;
    return reply;
}

// Counts posts alone, so loads of the list do not disturb the number. Each comparison adds 1 or 0.
int postsIn(const FakeServer &server)
{
    int count = 0;
    for (const auto &request : server.requests())
        count += request.method == "POST";
    return count;
}

} // namespace

// Drives the section's state object without a widget. loadTask() and submitTask() can be awaited,
// while load(), submit() and retry() return at once and are followed with QTRY_ macros, which keep
// the event loop running. Storage is opened once and not reset between tests, so a draft left on
// an article can come back in a later one; the tests set the text they need themselves.
class TestCommentsSection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void guestSendsNameAndEmailTrimmed();
    void textTypedWhilePostingStays();
    void oneCommentAtATime();
    void retryAfterAFailedLoad();
    void postAndLoadInEitherOrder_data();
    void postAndLoadInEitherOrder();
    void answersAfterTheSectionIsGone();
    void unsentCommentComesBack();
    void threads_data();
    void threads();
    void paragraphsAndLinks();
    void replyNamesItsParent();
    void formErrorsAreKeptForTheForm();

private:
    PrivateStorage m_storage;
};

void TestCommentsSection::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora comments tests"_s));
    // Makes sure that a provider created by a test finds no sign-in, so the comments below are
    // sent as a guest's.
    Storage::forgetAllCredentials();
}

void TestCommentsSection::guestSendsNameAndEmailTrimmed()
{
    FakeServer server;
    server.setReply(posted());
    Api api(server.baseUrl());
    AuthProvider signedOut(&api);
    CommentsSectionState comments;
    comments.setApi(&api);
    // A provider with nobody signed in has to behave as a guest, just like the null provider that
    // other tests pass.
    comments.setAuth(&signedOut);
    comments.setArticle(openArticle(31));
    comments.setGuestName(u"  ريم "_s);
    comments.setGuestEmail(u" reem@example.org  "_s);
    comments.setCommentText(u"\n  رأي القارئة  \n"_s);
    blockingWait(comments.submitTask());
    // Choosing the article loads nothing by itself; the post is the only request.
    QCOMPARE(server.requests().size(), 1);
    const auto &request = server.requests().first();
    // A guest is known to the site by the name and email in the body alone.
    QVERIFY(!request.hasHeader("Authorization"));
    const Json body = Json::parse(request.body.toStdString());
    QCOMPARE(body["post"].get<qint64>(), 31);
    QCOMPARE(QString::fromStdString(body["content"].get<std::string>()), u"رأي القارئة"_s);
    QCOMPARE(QString::fromStdString(body["author_name"].get<std::string>()), u"ريم"_s);
    QCOMPARE(QString::fromStdString(body["author_email"].get<std::string>()), u"reem@example.org"_s);
    // Appended without a reload, even though nothing was loaded before.
    QCOMPARE(comments.header(), u"التعليقات (1)"_s);
    QCOMPARE(server.requests().size(), 1);
}

void TestCommentsSection::textTypedWhilePostingStays()
{
    FakeServer server;
    // The delay keeps the post under way long enough for the text to be changed before the answer
    // arrives.
    server.setReply(posted(300));
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(nullptr);
    comments.setArticle(openArticle(1));
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"الأول"_s);
    comments.submit();
    // submit() does not wait, but posting() has to be true when it returns. That is also what lets
    // a second call see that a comment is on its way.
    QVERIFY(comments.posting());
    // The text is no longer the one that was sent, so the answer must not clear it.
    // unsentCommentComesBack() shows the other case: an untouched text is emptied after sending.
    comments.setCommentText(u"الأول، وأضفت إليه"_s);
    QTRY_VERIFY(!comments.posting());
    QCOMPARE(comments.commentText(), u"الأول، وأضفت إليه"_s);
    QCOMPARE(comments.comments()->size(), 1);
}

void TestCommentsSection::oneCommentAtATime()
{
    FakeServer server;
    server.setReply(posted(300));
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(nullptr);
    comments.setArticle(openArticle(1));
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"مرة"_s);
    QSignalSpy messages(&comments, &CommentsSectionState::message);
    comments.submit();
    // Called while the first is still waiting for its answer. It has to do nothing at all: one
    // post reaches the server, and one message is shown, not two.
    comments.submit();
    QTRY_VERIFY(!comments.posting());
    QCOMPARE(postsIn(server), 1);
    QCOMPARE(messages.count(), 1);
}

void TestCommentsSection::retryAfterAFailedLoad()
{
    FakeServer server;
    server.setReply(FakeServer::json(R"({"code":"x","message":"الخدمة متوقفة مؤقتًا."})", 503));
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setArticle(openArticle(1));
    blockingWait(comments.loadTask());
    // The site's own message is shown as it is. The header goes without a number, since an unknown
    // count is not the same as zero comments.
    QCOMPARE(comments.error(), u"الخدمة متوقفة مؤقتًا."_s);
    QCOMPARE(comments.header(), u"التعليقات"_s);

    // Replaced before retry(), so the second load gets a list where the first got the error.
    server.setReply(FakeServer::json(R"([{"author_name":"سامي","content":{"rendered":"<p>قديم</p>"}}])"));
    QSignalSpy changed(&comments, &CommentsSectionState::changed);
    comments.retry();
    QCOMPARE(comments.error(), QString()); // the spinner shows at once
    QVERIFY(!comments.loaded());
    QTRY_VERIFY(comments.loaded());
    QCOMPARE(comments.header(), u"التعليقات (1)"_s);
    QCOMPARE(comments.commentsForView().first().toMap().value(u"text"_s).toString(), u"قديم"_s);
}

void TestCommentsSection::postAndLoadInEitherOrder_data()
{
    // The two delays decide which answer comes first: 400 and 0 put the list after the post, 0 and
    // 300 put it before.
    QTest::addColumn<int>("loadDelayMs");
    QTest::addColumn<int>("postDelayMs");
    QTest::addColumn<QByteArray>("siteList");
    QTest::addColumn<QStringList>("shown");

    const QByteArray older = R"({"id":3,"author_name":"سامي","content":{"rendered":"<p>قديم</p>"}})";
    // Has the id that posted() answers with. When the list contains it too, the comment must
    // appear once; when the list lacks it, the posted one must not be lost.
    const QByteArray mine = R"({"id":5,"author_name":"ريم","content":{"rendered":"<p>نص</p>"}})";
    // The posted comment (id 5) is held for moderation, or already listed.
    QTest::newRow("list arrives after the post, without it")
        << 400 << 0 << "[" + older + "]" << QStringList{u"قديم"_s, u"نص"_s};
    QTest::newRow("list arrives after the post, with it")
        << 400 << 0 << "[" + older + "," + mine + "]" << QStringList{u"قديم"_s, u"نص"_s};
    QTest::newRow("list arrives first") << 0 << 300 << "[" + older + "]" << QStringList{u"قديم"_s, u"نص"_s};
    // The late list says there are no comments, yet the one just posted has to stay, which gives a
    // count of 1.
    QTest::newRow("empty list arrives after the post") << 400 << 0 << QByteArray("[]") << QStringList{u"نص"_s};
}

void TestCommentsSection::postAndLoadInEitherOrder()
{
    QFETCH(int, loadDelayMs);
    QFETCH(int, postDelayMs);
    QFETCH(QByteArray, siteList);
    FakeServer server;
    // The captured values are declared before the server and so outlive it. The delay is chosen by
    // method: a POST is the comment, anything else the list.
    server.setHandler([&](const FakeServer::Request &request) {
        if (request.method == "POST")
            return posted(postDelayMs);
        FakeServer::Reply reply = FakeServer::json(siteList);
        reply.delayMs = loadDelayMs;
        return reply;
    });
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(nullptr);
    comments.setArticle(openArticle(1));
    // The load starts with this call and is only kept here, not awaited, so the submit below
    // happens while it is under way.
    QCoro::Task<void> loading = comments.loadTask();
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"نص"_s);
    comments.submit();
    blockingWait(std::move(loading));
    // Needed for the row in which the post is answered last; waiting for the load alone would look
    // at the list too early.
    QTRY_VERIFY(!comments.posting());

    QFETCH(QStringList, shown);
    QStringList texts;
    // The order matters as well as the contents: in the rows with both comments, the older one
    // stands before the posted one, whichever answer came first.
    for (const QVariant &tile : comments.commentsForView())
        texts << tile.toMap().value(u"text"_s).toString();
    QCOMPARE(texts, shown);
    QCOMPARE(comments.header(), u"التعليقات (%1)"_s.arg(shown.size()));
}

void TestCommentsSection::answersAfterTheSectionIsGone()
{
    FakeServer server;
    server.setHandler([](const FakeServer::Request &request) {
        FakeServer::Reply reply = request.method == "POST" ? posted() : FakeServer::json("[]");
        // Long enough for both sections to be deleted before either answer arrives.
        reply.delayMs = 200;
        return reply;
    });
    Api api(server.baseUrl());
    // Created with new so that the test can delete it in the middle of a request. One section
    // waits for a list and the other for a post, because each path continues after its answer in
    // code of its own.
    auto *loading = new CommentsSectionState;
    loading->setApi(&api);
    loading->setArticle(openArticle(1));
    loading->load();
    auto *posting = new CommentsSectionState;
    posting->setApi(&api);
    posting->setAuth(nullptr);
    posting->setArticle(openArticle(1));
    posting->setGuestName(u"ريم"_s);
    posting->setCommentText(u"نص"_s);
    posting->submit();
    // Both requests have to be under way before the sections go, or the test would show nothing.
    QCOMPARE(api.requestsUnderWay(), 2);
    delete loading;
    delete posting;
    // Both answers arrive and are read with nobody left to take them: no
    // crash, no use of the sections gone (the sanitizer build checks).
    QTRY_COMPARE(api.requestsUnderWay(), 0);
    QCOMPARE(server.requests().size(), 2);
}

// A comment not sent when its section goes (the article closed, the app
// quit) is in the next section for that article, and only there; once
// sent, nothing comes back.
void TestCommentsSection::unsentCommentComesBack()
{
    // Removes a draft that may be left from before, so that what is found later was written by
    // this test.
    Storage::setCommentDraft(77, {});
    {
        // The scope destroys the section with its text unsent; nothing else tells it to keep the
        // draft. It has no Api, as none is needed for this.
        CommentsSectionState comments;
        comments.setAuth(nullptr);
        comments.setArticle(openArticle(77));
        comments.setGuestName(u"ريم"_s);
        comments.setGuestEmail(u"reem@example.org"_s);
        comments.setCommentText(u"لم أرسله بعد"_s);
    }

    CommentsSectionState other;
    other.setAuth(nullptr);
    // Another article id gets no draft, which shows that drafts are kept for each article and not
    // in one common place.
    other.setArticle(openArticle(78));
    QCOMPARE(other.commentText(), QString());

    FakeServer server;
    server.setReply(posted());
    Api api(server.baseUrl());
    CommentsSectionState again;
    again.setApi(&api);
    again.setAuth(nullptr);
    // Attached before setArticle(), since that is the call that brings the draft back. All three
    // fields return with a single signal.
    QSignalSpy fields(&again, &CommentsSectionState::fieldsChanged);
    again.setArticle(openArticle(77));
    QCOMPARE(fields.count(), 1);
    QCOMPARE(again.commentText(), u"لم أرسله بعد"_s);
    QCOMPARE(again.property("guestName").toString(), u"ريم"_s);
    QCOMPARE(again.property("guestEmail").toString(), u"reem@example.org"_s);

    blockingWait(again.submitTask());
    QCOMPARE(again.commentText(), QString());
    // Has the keeper write out what it still holds, so that the check below cannot pass merely
    // because a save was pending.
    DraftKeeper::instance()->keepAll();
    QVERIFY(!Storage::commentDraft(77));
}

namespace {

// The author's name is used as the text too, so a test needs to give only one string for each
// comment. A parent of 0 stands for a comment on the article itself.
QByteArray commentJson(qint64 id, qint64 parent, const QString &author)
{
    Json json = Json::object();
    json["id"] = id;
    json["parent"] = parent;
    json["author_name"] = author.toStdString();
    json["content"] = {{"rendered", "<p>" + author.toStdString() + "</p>"}};
    return QByteArray::fromStdString(json.dump());
}

// Comments given as "id:parent:author", in the site's order.
QByteArray listOf(const QStringList &comments)
{
    QByteArrayList items;
    for (const QString &comment : comments) {
        // "3:1:ج" gives id 3, parent 1 and author ج. An author with a colon would be cut short, as
        // only the third part is read.
        const QStringList parts = comment.split(u':');
        items << commentJson(parts.at(0).toLongLong(), parts.at(1).toLongLong(), parts.at(2));
    }
    return "[" + items.join(',') + "]";
}

// Returns a section with the list already loaded, which the caller owns. The server and the Api
// are only borrowed, so callers declare them first and hold the section in a unique_ptr that goes
// before them.
CommentsSectionState *loaded(FakeServer &server, Api &api, const QByteArray &list)
{
    server.setReply(FakeServer::json(list));
    auto *comments = new CommentsSectionState;
    comments->setApi(&api);
    comments->setAuth(nullptr);
    comments->setArticle(openArticle(1));
    blockingWait(comments->loadTask());
    return comments;
}

} // namespace

void TestCommentsSection::threads_data()
{
    QTest::addColumn<QStringList>("site");
    // Depth counts from 0 for a comment on the article. The part after ">" appears only where the
    // view names the comment answered.
    QTest::addColumn<QStringList>("shown"); // "depth author" or "depth author > answered"

    // Replies come after newer comments on the article in the site's list.
    QTest::newRow("replies under their parent, each level in order")
        << QStringList{u"1:0:أ"_s, u"2:0:ب"_s, u"3:1:ج"_s, u"4:3:د"_s, u"5:1:هـ"_s, u"6:2:و"_s}
        << QStringList{u"0 أ"_s, u"1 ج"_s, u"2 د"_s, u"1 هـ"_s, u"0 ب"_s, u"1 و"_s};
    // Depth stops at 3. م4 is really at depth 3 and needs no name; م5 would be at 4, so it is
    // shown at 3 with "> م4", because its indentation no longer tells whom it answers. آخر, on the
    // article, starts at 0 again.
    QTest::newRow("ten levels deep stay at the last level, naming whom they answer")
        << QStringList{u"1:0:م1"_s, u"2:1:م2"_s, u"3:2:م3"_s, u"4:3:م4"_s,   u"5:4:م5"_s,  u"6:5:م6"_s,
                       u"7:6:م7"_s, u"8:7:م8"_s, u"9:8:م9"_s, u"10:9:م10"_s, u"11:0:آخر"_s}
        << QStringList{u"0 م1"_s,      u"1 م2"_s,      u"2 م3"_s,      u"3 م4"_s,       u"3 م5 > م4"_s, u"3 م6 > م5"_s,
                       u"3 م7 > م6"_s, u"3 م8 > م7"_s, u"3 م9 > م8"_s, u"3 م10 > م9"_s, u"0 آخر"_s};
    QTest::newRow("a parent not listed (held, removed) leaves a thread of its own")
        << QStringList{u"1:0:أ"_s, u"2:99:ب"_s, u"3:2:ج"_s} << QStringList{u"0 أ"_s, u"0 ب"_s, u"1 ج"_s};
    // Comments 1 and 2 answer each other, so neither is reached from a top comment. They follow
    // after the others, starting with 1 at depth 0 and 2 beneath it. Comment 3 answers itself and
    // counts as a top comment. Nothing is lost, and the walk ends.
    QTest::newRow("parents in a circle, or itself: each shown once")
        << QStringList{u"1:2:أ"_s, u"2:1:ب"_s, u"3:3:ج"_s, u"4:0:د"_s}
        << QStringList{u"0 ج"_s, u"0 د"_s, u"0 أ"_s, u"1 ب"_s};
}

void TestCommentsSection::threads()
{
    QFETCH(QStringList, site);
    FakeServer server;
    Api api(server.baseUrl());
    std::unique_ptr<CommentsSectionState> comments(loaded(server, api, listOf(site)));
    QStringList rows;
    for (const QVariant &entry : comments->commentsForView()) {
        const QVariantMap tile = entry.toMap();
        QString row = QString::number(tile.value(u"depth"_s).toInt()) + u' ' + tile.value(u"authorName"_s).toString();
        if (const QString answered = tile.value(u"replyTo"_s).toString(); !answered.isEmpty())
            row += u" > "_s + answered;
        rows << row;
    }
    // Compares with the "shown" column of the current row, which is why that column is not
    // fetched.
    QTEST(rows, "shown");
    // The header counts replies as well, so it equals the number of comments the site sent.
    QCOMPARE(comments->header(), u"التعليقات (%1)"_s.arg(site.size()));
}

void TestCommentsSection::paragraphsAndLinks()
{
    const QString html
        = uR"html(<p>سطر أول<br />
سطر ثانٍ</p>
<p>اقرأ <a href="https://news.example/a?b=1">التقرير <b>كاملًا</b></a> و<a href="javascript:alert(1)">هذا</a>
و<a href="/relative">ذاك</a> و<a href="mailto:x@example.org">البريد</a>.</p>
<script>alert(1)</script><p>&lt;b&gt;ليس وسمًا&lt;/b&gt; <img src="x" onerror="alert(1)"></p>
<blockquote><p>اقتباس</p></blockquote><ul><li>بند</li></ul>)html"_s;
    Json json = Json::parse(R"([{"id":1,"author_name":"ريم"}])");
    // Put in through the Json object so that the quotes and line breaks of the markup are escaped
    // properly.
    json[0]["content"] = {{"rendered", html.toStdString()}};
    FakeServer server;
    Api api(server.baseUrl());
    std::unique_ptr<CommentsSectionState> comments(loaded(server, api, QByteArray::fromStdString(json.dump())));
    const QVariantMap tile = comments->commentsForView().first().toMap();

    QStringList texts;
    QVariantList links;
    for (const QVariant &entry : tile.value(u"paragraphs"_s).toList()) {
        texts << entry.toMap().value(u"text"_s).toString();
        // Appending a list adds its elements, so links holds the links of all the paragraphs
        // together and not one entry for each.
        links << entry.toMap().value(u"links"_s).toList();
    }
    // A br followed by a line break gives one new line, not two. The script vanishes with its
    // content and the image leaves nothing, while escaped tags come out as plain characters. A
    // quotation becomes a paragraph, and a list item gets a bullet.
    QCOMPARE(texts, (QStringList{u"سطر أول\nسطر ثانٍ"_s, u"اقرأ التقرير كاملًا وهذا وذاك والبريد."_s,
                                 u"<b>ليس وسمًا</b>"_s, u"اقتباس"_s, u"• بند"_s}));
    // Only the web address with a host is a link; the others are their text.
    QCOMPARE(links.size(), 1);
    const QVariantMap link = links.first().toMap();
    // start and length count within the text of the paragraph, not within the markup. The bold
    // part inside the link does not split it in two.
    QCOMPARE(texts.at(1).mid(link.value(u"start"_s).toInt(), link.value(u"length"_s).toInt()), u"التقرير كاملًا"_s);
    QCOMPARE(link.value(u"href"_s).toString(), u"https://news.example/a?b=1"_s);
    QCOMPARE(tile.value(u"text"_s).toString(), texts.join(u"\n\n"_s));
    QVERIFY(tile.value(u"accessibleName"_s).toString().startsWith(u"ريم، "_s));
    QVERIFY(tile.value(u"accessibleName"_s).toString().endsWith(u": "_s + texts.join(u"\n\n"_s)));
}

// A reply carries the id of the comment it answers to the site and shows
// under it; afterwards the composer is back on the article.
void TestCommentsSection::replyNamesItsParent()
{
    FakeServer server;
    // The list has two comments on the article, and every post is answered as comment 12 under 10.
    // The answer's parent, not the request, is what the fake site reports back.
    server.setHandler([](const FakeServer::Request &request) {
        if (request.method == "POST")
            return FakeServer::json(commentJson(12, 10, u"ريم"_s), 201);
        return FakeServer::json(listOf({u"10:0:سامي"_s, u"11:0:ليلى"_s}));
    });
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(nullptr);
    comments.setArticle(openArticle(1));
    blockingWait(comments.loadTask());
    QCOMPARE(comments.commentsForView().first().toMap().value(u"canReply"_s).toBool(), true);

    QSignalSpy reply(&comments, &CommentsSectionState::replyChanged);
    comments.startReply(999); // not in the list: nothing changes
    QCOMPARE(comments.replyToId(), 0);
    comments.startReply(10);
    QCOMPARE(comments.replyToId(), 10);
    QCOMPARE(comments.replyToName(), u"سامي"_s);
    // One signal after two calls: the attempt with the unknown id 999 was silent.
    QCOMPARE(reply.count(), 1);
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"أوافقك"_s);
    blockingWait(comments.submitTask());

    // The post is the last request, so the list was not loaded again afterwards and the order
    // checked below was worked out by the section itself.
    const auto &post = server.requests().last();
    QCOMPARE(post.method, "POST");
    const Json body = Json::parse(post.body.toStdString());
    QCOMPARE(body["parent"].get<qint64>(), 10);
    QCOMPARE(comments.replyToId(), 0);
    QStringList order;
    for (const QVariant &entry : comments.commentsForView())
        order << entry.toMap().value(u"authorName"_s).toString() + u' '
                     + QString::number(entry.toMap().value(u"depth"_s).toInt());
    // The reply goes directly under the comment it answers and before ليلى, not to the end of the
    // list.
    QCOMPARE(order, (QStringList{u"سامي 0"_s, u"ريم 1"_s, u"ليلى 0"_s}));

    // A reply not sent when its section goes is a reply again in the next
    // one, and is sent as one.
    {
        CommentsSectionState closing;
        closing.setApi(&api);
        closing.setAuth(nullptr);
        closing.setArticle(openArticle(1));
        // The list has to be loaded first, because startReply() ignores an id that is not in it.
        blockingWait(closing.loadTask());
        closing.startReply(11);
        closing.setGuestName(u"ريم"_s);
        closing.setCommentText(u"سأكمل لاحقًا"_s);
    }
    CommentsSectionState reopened;
    reopened.setApi(&api);
    reopened.setAuth(nullptr);
    reopened.setArticle(openArticle(1));
    QCOMPARE(reopened.commentText(), u"سأكمل لاحقًا"_s);
    // This section has loaded no list, so both the id and the name of the comment answered must
    // come from the draft.
    QCOMPARE(reopened.replyToId(), 11);
    QCOMPARE(reopened.replyToName(), u"ليلى"_s);
    blockingWait(reopened.submitTask());
    QCOMPARE(Json::parse(server.requests().last().body.toStdString())["parent"].get<qint64>(), 11);

    // A comment on the article sends no parent.
    server.setHandler([](const FakeServer::Request &) { return FakeServer::json(commentJson(13, 0, u"ريم"_s), 201); });
    comments.setCommentText(u"وتعليق آخر"_s);
    blockingWait(comments.submitTask());
    // The key is left out altogether, not sent as 0. The earlier reply to 10 must leave no trace
    // in this second comment of the same section.
    QVERIFY(!Json::parse(server.requests().last().body.toStdString()).contains("parent"));
}

// No name, or a refusal by the site: the reason is kept for the form (which
// shows it and reads it out) until the reader acts on it.
void TestCommentsSection::formErrorsAreKeptForTheForm()
{
    FakeServer server;
    // Set from the start, although the first attempt must not reach it: a missing name is found
    // before anything is sent.
    server.setReply(FakeServer::json(R"({"code":"comment_flood","message":"تمهّل قليلًا."})", 409));
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(nullptr);
    comments.setArticle(openArticle(1));
    comments.setCommentText(u"تعليق"_s);
    blockingWait(comments.submitTask());
    QCOMPARE(comments.formError(), u"أدخل اسمك"_s);
    QVERIFY(server.requests().isEmpty());
    comments.setGuestName(u"ر"_s);
    // Filling in the name clears the error at once, without another attempt to send.
    QCOMPARE(comments.formError(), QString());

    blockingWait(comments.submitTask());
    // A fixed opening with the site's own message after it. The text stays in place, so the reader
    // can send it again without retyping.
    QCOMPARE(comments.formError(), u"تعذّر النشر: تمهّل قليلًا."_s);
    QCOMPARE(comments.commentText(), u"تعليق"_s);
}

// Starts without a display, which works because the tests touch only the state object. The macro
// defines main(), so this test and the sign-in tests have to be separate programs.
QTEST_GUILESS_MAIN(TestCommentsSection)
#include "tst_comments_section.moc"
