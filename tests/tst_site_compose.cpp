// The composer against the local WordPress: an author's article goes out
// under the chosen section and can be opened; a contributor is refused
// with the site's own message and keeps what was written. Every article
// published here is deleted again.

#include "private_storage.h"
#include "screens/compose_screen.h"
#include "services/storage.h"
#include "site_admin.h"
#include "site_env.h"
#include "state/auth_provider.h"
#include "utils/coro.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSiteCompose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void authorPublishes_data();
    void authorPublishes();
    void contributorIsRefused();

private:
    PrivateStorage m_storage;
    std::unique_ptr<Api> m_api;
};

void TestSiteCompose::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora site composer tests"_s));
}

void TestSiteCompose::init()
{
    REQUIRE_SITE();
    Storage::forgetAllCredentials();
    m_api = std::make_unique<Api>(SiteEnv::siteUrl());
}

void TestSiteCompose::authorPublishes_data()
{
    QTest::addColumn<bool>("withSection");
    QTest::newRow("with a section") << true;
    QTest::newRow("without a section") << false;
}

void TestSiteCompose::authorPublishes()
{
    QFETCH(bool, withSection);
    AuthProvider auth(m_api.get());
    blockingWait(auth.login(SiteEnv::user("AUTHOR"), SiteEnv::password("AUTHOR")));
    ComposeScreenState compose;
    compose.setApi(m_api.get());
    compose.setAuth(&auth);
    blockingWait(compose.loadCategoriesTask());
    QVERIFY(!compose.categories().isEmpty());
    // A busy section: the fixtures' one-article and empty sections keep
    // their counts for the other tests.
    // Without a section the site files the article under its default one.
    const qint64 fallback = SiteAdmin::request("GET", u"/wp/v2/settings"_s).body.value("default_category", 0LL);
    QVERIFY(fallback > 0);
    std::optional<Term> section;
    for (const Term &term : compose.categories())
        if (term.count > 1 && term.id != fallback)
            section = term;
    QVERIFY(section);
    if (withSection)
        compose.setProperty("categoryId", section->id);

    const QString title = u"مقال تجريبي من الاختبار %1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    const QString body = u"هذا نص تجريبي كتبه الاختبار، ويُحذف بعد التحقق منه مباشرة."_s;
    compose.setProperty("title", u"  "_s + title + u"  "_s);
    compose.setProperty("body", body + u"\n"_s);
    QSignalSpy published(&compose, &ComposeScreenState::published);
    blockingWait(compose.publishTask());
    QCOMPARE(compose.error(), QString());
    QCOMPARE(published.count(), 1);
    const Article article = published.first().first().value<Article>();
    QVERIFY(article.id > 0);
    const auto cleanup = qScopeGuard([id = article.id] { SiteAdmin::deletePost(id); });

    // What the article screen will open.
    QCOMPARE(article.title, title);
    QCOMPARE(article.authorId, auth.user()->id);
    QCOMPARE(article.categoryIds, withSection ? QList<qint64>{section->id} : QList<qint64>{fallback});
    const Article opened = blockingWait(m_api->fetchArticle(article.id));
    QCOMPARE(opened.title, title);
    QVERIFY(opened.content.contains(body));
}

void TestSiteCompose::contributorIsRefused()
{
    AuthProvider auth(m_api.get());
    blockingWait(auth.login(SiteEnv::user("CONTRIBUTOR"), SiteEnv::password("CONTRIBUTOR")));
    QVERIFY(!auth.user()->canPublish());
    ComposeScreenState compose;
    compose.setApi(m_api.get());
    compose.setAuth(&auth);
    const QString body = u"محاولة نشر من حساب مساهم لا يملك صلاحية النشر."_s;
    compose.setProperty("title", u"محاولة مساهم"_s);
    compose.setProperty("body", body);
    QSignalSpy published(&compose, &ComposeScreenState::published);
    blockingWait(compose.publishTask());
    QCOMPARE(published.count(), 0);
    QVERIFY(!compose.publishing());
    // The site's own sentence, without markup, and nothing typed is lost.
    QVERIFY(!compose.error().isEmpty());
    QVERIFY(!compose.error().contains(u'<'));
    QVERIFY2(compose.error() != u"حدث خطأ غير متوقّع."_s, qPrintable(compose.error()));
    QCOMPARE(compose.property("title").toString(), u"محاولة مساهم"_s);
    QCOMPARE(compose.property("body").toString(), body);
}

QTEST_GUILESS_MAIN(TestSiteCompose)
#include "tst_site_compose.moc"
