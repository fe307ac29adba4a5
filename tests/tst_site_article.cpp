// Articles as the local WordPress delivers them, beyond the seeded ones:
// a password-protected post (locked, unlocked with its password, comments
// unavailable, its body never on disk when saved), a post with more tags than the site embeds, one with
// comments closed and none posted, and an untitled one. Each post and tag is
// made here as the demo administrator and deleted again.

#include "fake_server.h"
#include "private_storage.h"
#include "screens/article_screen.h"
#include "services/article_store.h"
#include "services/storage.h"
#include "state/saved_articles.h"
#include "site_admin.h"
#include "site_env.h"
#include "utils/coro.h"
#include "utils/json.h"
#include "widgets/article_card.h"
#include "widgets/comments_section.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A published post made as the administrator; `fields` go in the query.
qint64 createPost(ApiQuery fields)
{
    fields.append({u"status"_s, u"publish"_s});
    const ApiResponse made = SiteAdmin::request("POST", u"/wp/v2/posts"_s, fields);
    return made.body.value("id", 0LL);
}

} // namespace

class TestSiteArticle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void protectedPost();
    void protectedBodyNeverStored();
    void moreTagsThanEmbedded();
    void closedWithoutComments();
    void untitledPost();

private:
    qint64 made(qint64 id)
    {
        if (id)
            m_posts.append(id);
        return id;
    }

    PrivateStorage m_storage;
    std::unique_ptr<Api> m_api;
    QList<qint64> m_posts;
    QList<qint64> m_tags;
};

void TestSiteArticle::initTestCase()
{
    REQUIRE_SITE();
    QVERIFY(m_storage.open(u"Kivora site article tests"_s));
    m_api = std::make_unique<Api>(SiteEnv::siteUrl());
}

void TestSiteArticle::cleanupTestCase()
{
    for (qint64 id : std::as_const(m_posts))
        SiteAdmin::deletePost(id);
    for (qint64 id : std::as_const(m_tags))
        SiteAdmin::request("DELETE", u"/wp/v2/tags/"_s + QString::number(id), {{u"force"_s, u"true"_s}});
}

void TestSiteArticle::protectedPost()
{
    const QString password = u"Kivora-Secret-7"_s;
    const qint64 id = made(createPost({{u"title"_s, u"مقال محمي للاختبار"_s},
                                       {u"content"_s, u"<p>هذا نص لا يُقرأ إلا بكلمة المرور.</p>"_s},
                                       {u"password"_s, password}}));
    QVERIFY(id);

    // Without the password the site sends no body.
    const Article locked = blockingWait(m_api->fetchArticle(id));
    QVERIFY(locked.contentProtected);
    QVERIFY(locked.content.trimmed().isEmpty());

    ArticleScreenState screen;
    screen.setApi(m_api.get());
    screen.setArticle(locked);
    screen.start();
    QVERIFY(screen.locked());
    QCOMPARE(screen.readingLabel(), QString());

    // A wrong password: the site's refusal, still locked.
    screen.unlock(u"not-the-password"_s);
    QVERIFY(screen.unlocking());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.unlocking(), 10000);
    QCOMPARE(screen.unlockError(), u"كلمة المرور غير صحيحة."_s);
    QVERIFY(screen.locked());

    // The right one: the body, parsed and shown, with its reading time.
    screen.unlock(password);
    QTRY_VERIFY_WITH_TIMEOUT(!screen.locked(), 10000);
    QCOMPARE(screen.unlockError(), QString());
    QVERIFY(screen.article().content.contains(u"لا يُقرأ إلا بكلمة المرور"_s));
    QTRY_VERIFY(screen.bodyReady());
    QCOMPARE(screen.body()->blocks().size(), 1);
    QCOMPARE(screen.readingLabel(), u"1 دقيقة قراءة"_s);

    // The site refuses the comments of a protected post; the section does
    // not ask and says they are unavailable.
    QVERIFY_THROWS_EXCEPTION(ApiException, blockingWait(m_api->fetchComments(id)));
    CommentsSectionState comments;
    comments.setApi(m_api.get());
    comments.setArticle(locked);
    blockingWait(comments.loadTask());
    QVERIFY(!comments.available());
    QCOMPARE(comments.error(), QString());
    QCOMPARE(comments.emptyText(), u"التعليقات غير متاحة لهذا المقال."_s);
}

// Unlocked and saved, a protected post is kept without its body: the file
// holds none (read here with SQLite itself), and the saved copy opened
// without the site asks for the password again.
void TestSiteArticle::protectedBodyNeverStored()
{
    const QString password = u"Kivora-Secret-8"_s;
    const QString secret = u"نص محمي لا يُكتب على القرص"_s;
    const qint64 id = made(createPost(
        {{u"title"_s, u"مقال محمي يُحفظ"_s}, {u"content"_s, u"<p>"_s + secret + u"</p>"_s}, {u"password"_s, password}}));
    QVERIFY(id);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"articles.sqlite"_s);
    QVERIFY(ArticleStore::open(file));
    {
        ArticleScreenState screen;
        screen.setApi(m_api.get());
        screen.setArticle(blockingWait(m_api->fetchArticle(id)));
        screen.start();
        QVERIFY(screen.locked());
        screen.unlock(password);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.locked(), 10000);
        QVERIFY(screen.article().content.contains(secret));
        QVERIFY(screen.canSave());
        screen.toggleSaved();
        QVERIFY(screen.saved());
        QVERIFY(SavedArticles::instance()->isSaved(id));
    }
    ArticleStore::close();

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"look"_s);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(u"SELECT record, saved_at FROM articles WHERE id = ?"_s));
        q.addBindValue(id);
        QVERIFY(q.exec() && q.next());
        QVERIFY(!q.value(1).isNull()); // saved
        const Json record = JsonRead::parse(q.value(0).toByteArray());
        QCOMPARE(QString::fromStdString(record.value("title", std::string())), u"مقال محمي يُحفظ"_s);
        QCOMPARE(record.value("protected", false), true);
        QCOMPARE(record.value("content", std::string("?")), std::string());
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"look"_s);
    for (const QString &suffix : {u""_s, u"-wal"_s}) {
        QFile raw(file + suffix);
        if (raw.open(QIODevice::ReadOnly))
            QVERIFY2(!raw.readAll().contains(secret.toUtf8()), qPrintable(suffix));
    }

    // Without the site: from the saved list, and by its id.
    QVERIFY(ArticleStore::open(file));
    Api offline(FakeServer::closedOrigin());
    QCOMPARE(SavedArticles::instance()->items()->items().size(), 1);
    ArticleScreenState fromSaved;
    fromSaved.setApi(&offline);
    fromSaved.setArticle(SavedArticles::instance()->items()->items().first());
    fromSaved.start();
    QVERIFY(fromSaved.locked());
    QCOMPARE(fromSaved.article().content, QString());
    ArticleScreenState byId;
    byId.setApi(&offline);
    byId.setProperty("articleId", id);
    byId.start();
    QTRY_VERIFY_WITH_TIMEOUT(byId.hasArticle() || !byId.error().isEmpty(), 10000);
    QVERIFY(byId.hasArticle());
    QVERIFY(byId.locked());
    ArticleStore::close();
}

void TestSiteArticle::moreTagsThanEmbedded()
{
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    QStringList ids;
    QStringList names;
    for (int i = 1; i <= 12; ++i) {
        names << u"وسم %1 %2"_s.arg(i).arg(stamp);
        const ApiResponse tag = SiteAdmin::request("POST", u"/wp/v2/tags"_s, {{u"name"_s, names.constLast()}});
        const qint64 tagId = tag.body.value("id", 0LL);
        QVERIFY(tagId);
        m_tags.append(tagId);
        ids << QString::number(tagId);
    }
    const qint64 id = made(createPost(
        {{u"title"_s, u"مقال كثير الوسوم"_s}, {u"content"_s, u"<p>نص قصير.</p>"_s}, {u"tags"_s, ids.join(u',')}}));
    QVERIFY(id);

    // The site embeds ten of them.
    const Article article = blockingWait(m_api->fetchArticle(id));
    QCOMPARE(article.tagIds.size(), 12);
    QCOMPARE(article.tags().size(), 10);

    // The screen asks for the rest once and shows all twelve.
    ArticleScreenState screen;
    screen.setApi(m_api.get());
    screen.setArticle(article);
    QCOMPARE(screen.tags().size(), 10);
    screen.start();
    QTRY_COMPARE_WITH_TIMEOUT(screen.tags().size(), 12, 10000);
    QStringList shown;
    for (const QVariant &tag : screen.tags())
        shown << tag.value<Term>().name;
    shown.sort();
    names.sort();
    QCOMPARE(shown, names);
}

void TestSiteArticle::closedWithoutComments()
{
    const qint64 id = made(createPost(
        {{u"title"_s, u"مقال مغلق التعليقات"_s}, {u"content"_s, u"<p>نص.</p>"_s}, {u"comment_status"_s, u"closed"_s}}));
    QVERIFY(id);
    CommentsSectionState comments;
    comments.setApi(m_api.get());
    comments.setArticle(blockingWait(m_api->fetchArticle(id)));
    blockingWait(comments.loadTask());
    QVERIFY(comments.loaded());
    QVERIFY(comments.comments()->isEmpty());
    QCOMPARE(comments.emptyText(), u"التعليقات مغلقة على هذا المقال."_s);
}

void TestSiteArticle::untitledPost()
{
    const qint64 id = made(createPost({{u"title"_s, u""_s}, {u"content"_s, u"<p>نص بلا عنوان.</p>"_s}}));
    QVERIFY(id);
    const Article article = blockingWait(m_api->fetchArticle(id));
    QCOMPARE(article.title, QString());
    ArticleFacts card;
    card.setArticle(article);
    QCOMPARE(card.title(), u"(بدون عنوان)"_s);
}

QTEST_GUILESS_MAIN(TestSiteArticle)
#include "tst_site_article.moc"
