// The comments section's state beyond the first comment: what a guest
// sends, text typed while a comment is on its way, one comment at a time,
// retrying a failed load, and answers that arrive after the section has
// gone. The site is the in-process server.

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

Article openArticle(qint64 id)
{
    Json json = Json::parse(R"({"comment_status":"open"})");
    json["id"] = id;
    return Article::fromJson(json);
}

FakeServer::Reply posted(int delayMs = 0)
{
    FakeServer::Reply reply
        = FakeServer::json(R"({"id":5,"author_name":"ريم","content":{"rendered":"<p>نص</p>"}})", 201);
    reply.delayMs = delayMs;
    return reply;
}

int postsIn(const FakeServer &server)
{
    int count = 0;
    for (const auto &request : server.requests())
        count += request.method == "POST";
    return count;
}

} // namespace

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

private:
    PrivateStorage m_storage;
};

void TestCommentsSection::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora comments tests"_s));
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
    comments.setAuth(&signedOut);
    comments.setArticle(openArticle(31));
    comments.setGuestName(u"  ريم "_s);
    comments.setGuestEmail(u" reem@example.org  "_s);
    comments.setCommentText(u"\n  رأي القارئة  \n"_s);
    blockingWait(comments.submitTask());
    QCOMPARE(server.requests().size(), 1);
    const auto &request = server.requests().first();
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
    server.setReply(posted(300));
    Api api(server.baseUrl());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(nullptr);
    comments.setArticle(openArticle(1));
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"الأول"_s);
    comments.submit();
    QVERIFY(comments.posting());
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
    QCOMPARE(comments.error(), u"الخدمة متوقفة مؤقتًا."_s);
    QCOMPARE(comments.header(), u"التعليقات"_s);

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
    QTest::addColumn<int>("loadDelayMs");
    QTest::addColumn<int>("postDelayMs");
    QTest::addColumn<QByteArray>("siteList");
    QTest::addColumn<QStringList>("shown");

    const QByteArray older = R"({"id":3,"author_name":"سامي","content":{"rendered":"<p>قديم</p>"}})";
    const QByteArray mine = R"({"id":5,"author_name":"ريم","content":{"rendered":"<p>نص</p>"}})";
    // The posted comment (id 5) is held for moderation, or already listed.
    QTest::newRow("list arrives after the post, without it")
        << 400 << 0 << "[" + older + "]" << QStringList{u"قديم"_s, u"نص"_s};
    QTest::newRow("list arrives after the post, with it")
        << 400 << 0 << "[" + older + "," + mine + "]" << QStringList{u"قديم"_s, u"نص"_s};
    QTest::newRow("list arrives first") << 0 << 300 << "[" + older + "]" << QStringList{u"قديم"_s, u"نص"_s};
    QTest::newRow("empty list arrives after the post") << 400 << 0 << QByteArray("[]") << QStringList{u"نص"_s};
}

void TestCommentsSection::postAndLoadInEitherOrder()
{
    QFETCH(int, loadDelayMs);
    QFETCH(int, postDelayMs);
    QFETCH(QByteArray, siteList);
    FakeServer server;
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
    QCoro::Task<void> loading = comments.loadTask();
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"نص"_s);
    comments.submit();
    blockingWait(std::move(loading));
    QTRY_VERIFY(!comments.posting());

    QFETCH(QStringList, shown);
    QStringList texts;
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
        reply.delayMs = 200;
        return reply;
    });
    Api api(server.baseUrl());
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
    Storage::setCommentDraft(77, {});
    {
        CommentsSectionState comments;
        comments.setAuth(nullptr);
        comments.setArticle(openArticle(77));
        comments.setGuestName(u"ريم"_s);
        comments.setGuestEmail(u"reem@example.org"_s);
        comments.setCommentText(u"لم أرسله بعد"_s);
    }

    CommentsSectionState other;
    other.setAuth(nullptr);
    other.setArticle(openArticle(78));
    QCOMPARE(other.commentText(), QString());

    FakeServer server;
    server.setReply(posted());
    Api api(server.baseUrl());
    CommentsSectionState again;
    again.setApi(&api);
    again.setAuth(nullptr);
    QSignalSpy fields(&again, &CommentsSectionState::fieldsChanged);
    again.setArticle(openArticle(77));
    QCOMPARE(fields.count(), 1);
    QCOMPARE(again.commentText(), u"لم أرسله بعد"_s);
    QCOMPARE(again.property("guestName").toString(), u"ريم"_s);
    QCOMPARE(again.property("guestEmail").toString(), u"reem@example.org"_s);

    blockingWait(again.submitTask());
    QCOMPARE(again.commentText(), QString());
    DraftKeeper::instance()->keepAll();
    QVERIFY(!Storage::commentDraft(77));
}

QTEST_GUILESS_MAIN(TestCommentsSection)
#include "tst_comments_section.moc"
