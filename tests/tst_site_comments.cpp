// Replies against the local demo site: a guest and a signed-in author each
// answer a comment from the comments section, the site keeps whom they
// answer, and a section opened afterwards shows the thread as the site
// does. The post is made for the test and removed with its comments.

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
    if (m_post) {
        SiteAdmin::deleteCommentsOf(m_post);
        SiteAdmin::deletePost(m_post);
    }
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
    AuthProvider guest(&api);
    blockingWait(guest.restoreFinished());
    QVERIFY(!guest.isAuthenticated());

    // A guest comments on the article, then answers that comment.
    const QString first = unique(u"تعليق أول "_s);
    const QString guestReply = unique(u"رد الزائرة "_s);
    {
        CommentsSectionState comments;
        comments.setApi(&api);
        comments.setAuth(&guest);
        comments.setArticle(article);
        blockingWait(comments.loadTask());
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
        QCOMPARE(comments.comments()->last().parentId, firstId);
        QCOMPARE(comments.replyToId(), 0); // the next comment is on the article again
        QCOMPARE(shown(comments), (QStringList{u"0|سلمى|"_s + first, u"1|سلمى|"_s + guestReply}));
    }

    // A signed-in author answers the guest's reply.
    AuthProvider author(&api);
    blockingWait(author.restoreFinished());
    blockingWait(author.login(SiteEnv::user("AUTHOR"), SiteEnv::password("AUTHOR")));
    QVERIFY(author.isAuthenticated());
    const QString authorReply = unique(u"رد الكاتب "_s);
    qint64 guestReplyId = 0;
    {
        CommentsSectionState comments;
        comments.setApi(&api);
        comments.setAuth(&author);
        comments.setArticle(article);
        blockingWait(comments.loadTask());
        QCOMPARE(comments.comments()->size(), 2);
        guestReplyId = comments.comments()->at(1).id;
        comments.startReply(guestReplyId);
        comments.setCommentText(authorReply);
        blockingWait(comments.submitTask());
        QCOMPARE(comments.formError(), QString());
        QCOMPARE(comments.comments()->last().parentId, guestReplyId);
    }

    // What the site now holds, as a fresh section reads it.
    const QList<WpComment> onSite = blockingWait(api.fetchComments(m_post));
    QCOMPARE(onSite.size(), 3);
    QCOMPARE(onSite.last().parentId, guestReplyId);
    CommentsSectionState comments;
    comments.setApi(&api);
    comments.setArticle(article);
    blockingWait(comments.loadTask());
    const QString authorName = onSite.last().authorName;
    QVERIFY(!authorName.isEmpty());
    QCOMPARE(shown(comments),
             (QStringList{u"0|سلمى|"_s + first, u"1|سلمى|"_s + guestReply, u"2|"_s + authorName + u'|' + authorReply}));
    author.logout();
}

QTEST_GUILESS_MAIN(TestSiteComments)
#include "tst_site_comments.moc"
