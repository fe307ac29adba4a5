// Replies against the local demo site: a guest, and then the same reader
// signed in as an author, each answer a comment from the comments section;
// the thread shows under the comments answered and the site keeps whom
// each answers. The post is made for the test and removed with its
// comments.

#include "private_storage.h"
#include "services/storage.h"
#include "site_admin.h"
#include "site_env.h"
#include "state/auth_provider.h"
#include "utils/coro.h"
#include "widgets/comments_section.h"

#include <QDateTime>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString unique(const QString &text)
{
    return text + QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Author, depth and text of each tile, in the order shown.
QStringList shown(const CommentsSectionState &comments)
{
    QStringList rows;
    for (const QVariant &entry : comments.commentsForView()) {
        const QVariantMap tile = entry.toMap();
        rows << u"%1|%2|%3"_s.arg(tile.value(u"depth"_s).toInt())
                    .arg(tile.value(u"authorName"_s).toString(), tile.value(u"text"_s).toString());
    }
    return rows;
}

} // namespace

class TestSiteComments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void guestAndAuthorReply();

private:
    PrivateStorage m_storage;
    qint64 m_post = 0;
};

void TestSiteComments::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora site comments tests"_s));
    Storage::forgetAllCredentials();
}

void TestSiteComments::cleanupTestCase()
{
    if (!m_post)
        return;
    // Removed with WordPress's own method override: a proxy in front of the
    // site may refuse the DELETE method itself.
    const auto remove = [](const QString &route) {
        SiteAdmin::request("POST", route, {{u"force"_s, u"true"_s}, {u"_method"_s, u"DELETE"_s}});
    };
    const ApiResponse list = SiteAdmin::request("GET", u"/wp/v2/comments"_s,
                                                {{u"post"_s, QString::number(m_post)},
                                                 {u"status"_s, u"any"_s},
                                                 {u"context"_s, u"edit"_s},
                                                 {u"per_page"_s, u"100"_s}});
    for (const Json &comment : list.body)
        remove(u"/wp/v2/comments/"_s + QString::number(comment.value("id", 0LL)));
    remove(u"/wp/v2/posts/"_s + QString::number(m_post));
}

void TestSiteComments::guestAndAuthorReply()
{
    REQUIRE_SITE();
    const ApiResponse made = SiteAdmin::request("POST", u"/wp/v2/posts"_s,
                                                {{u"title"_s, u"مقال لاختبار الردود"_s},
                                                 {u"content"_s, u"<p>نص.</p>"_s},
                                                 {u"comment_status"_s, u"open"_s},
                                                 {u"status"_s, u"publish"_s}});
    m_post = made.body.value("id", 0LL);
    QVERIFY(m_post != 0);
    Api api(SiteEnv::siteUrl());
    const Article article = blockingWait(api.fetchArticle(m_post));
    AuthProvider auth(&api);
    blockingWait(auth.restoreFinished());
    QVERIFY(!auth.isAuthenticated());
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setAuth(&auth);
    comments.setArticle(article);
    blockingWait(comments.loadTask());
    QVERIFY(comments.comments()->isEmpty());

    // A guest comments on the article, then answers that comment.
    const QString first = unique(u"تعليق أول "_s);
    const QString guestReply = unique(u"رد الزائرة "_s);
    comments.setGuestName(u"سلمى"_s);
    comments.setGuestEmail(u"salma@example.org"_s);
    comments.setCommentText(first);
    blockingWait(comments.submitTask());
    QCOMPARE(comments.formError(), QString());
    const qint64 firstId = comments.comments()->last().id;
    QVERIFY(firstId != 0);
    comments.startReply(firstId);
    QCOMPARE(comments.replyToName(), u"سلمى"_s);
    comments.setCommentText(guestReply);
    blockingWait(comments.submitTask());
    QCOMPARE(comments.formError(), QString());
    const qint64 guestReplyId = comments.comments()->last().id;
    QCOMPARE(comments.comments()->last().parentId, firstId);
    QCOMPARE(comments.replyToId(), 0); // the next comment is on the article again

    // The reader signs in as an author, still on the article, and answers
    // the guest's reply under the account.
    blockingWait(auth.login(SiteEnv::user("AUTHOR"), SiteEnv::password("AUTHOR")));
    QVERIFY(auth.isAuthenticated());
    const auto signOut = qScopeGuard([&auth] { auth.logout(); });
    const QString authorReply = unique(u"رد الكاتب "_s);
    comments.startReply(guestReplyId);
    comments.setCommentText(authorReply);
    blockingWait(comments.submitTask());
    QCOMPARE(comments.formError(), QString());
    const WpComment &answer = comments.comments()->last();
    QCOMPARE(answer.parentId, guestReplyId);
    QCOMPARE(answer.authorName, auth.userOrEmpty().name);
    QCOMPARE(shown(comments), (QStringList{u"0|سلمى|"_s + first, u"1|سلمى|"_s + guestReply,
                                           u"2|"_s + answer.authorName + u'|' + authorReply}));

    // What the site holds: each reply under the comment it answers. Asked
    // as the administrator, past the site's cache of public lists.
    const ApiResponse onSite = SiteAdmin::request("GET", u"/wp/v2/comments"_s,
                                                  {{u"post"_s, QString::number(m_post)},
                                                   {u"orderby"_s, u"id"_s},
                                                   {u"order"_s, u"asc"_s},
                                                   {u"context"_s, u"edit"_s}});
    QStringList parents;
    for (const Json &c : onSite.body)
        parents << QString::number(c.value("id", 0LL)) + u'<' + QString::number(c.value("parent", 0LL));
    QCOMPARE(parents, (QStringList{QString::number(firstId) + u"<0"_s,
                                   QString::number(guestReplyId) + u'<' + QString::number(firstId),
                                   QString::number(answer.id) + u'<' + QString::number(guestReplyId)}));
}

QTEST_GUILESS_MAIN(TestSiteComments)
#include "tst_site_comments.moc"
