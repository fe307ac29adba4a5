// Reading without the site, in a real window (Xvfb, xcb): the home and
// sections tabs of a second start with the site unreachable show the stored
// lists under the quiet offline bar; a stored article opens with its body;
// a card's context menu saves an article; the saved articles (empty and
// filled) and their removal; the article's text at its smallest and largest
// steps, by the buttons and the keyboard. Pictures go to $KIVORA_SCREENSHOTS
// (default build/screenshots) to be looked at.

#include <algorithm>
#include "app_window.h"
#include "fake_server.h"
#include "private_storage.h"
#include "screens/home_screen.h"
#include "screens/sections_screen.h"
#include "services/api.h"
#include "services/article_store.h"
#include "services/storage.h"
#include "site_env.h"
#include "state/app_scope.h"
#include "state/navigation.h"
#include "state/radio_provider.h"
#include "state/saved_articles.h"
#include "theme/app_theme.h"
#include "utils/coro.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

class TestScreenshotsOffline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void offlineTabs();
    void failingSiteHome();
    void offlineArticle();
    void cardMenuSaves();
    void savedScreen();
    void textSteps();

private:
    QQuickWindow *loadApp(int width, int height);
    QQuickItem *currentPage(QQuickWindow *) const { return m_app.topPage(); }
    static QQuickItem *find(QQuickItem *root, const QString &name);
    static QRectF sceneRect(QQuickItem *item) { return AppWindow::sceneRect(item); }
    static QPoint centre(QQuickItem *item) { return AppWindow::centreOf(item); }
    void save(QQuickWindow *, const QString &name) { QVERIFY(m_app.save(name)); }
    void clearSaved();
    // Shortcuts go to the active window; other tests' windows on the same
    // display may have taken it.
    static bool activate(QQuickWindow *window);

    PrivateStorage m_storage;
    AppWindow m_app;
    std::unique_ptr<Api> m_site;
    std::unique_ptr<Api> m_down;
    QList<Article> m_home;
};

void TestScreenshotsOffline::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora offline screenshots"_s));
    QVERIFY(ArticleStore::open(m_storage.filePath(u"articles.sqlite"_s)));
    m_down = std::make_unique<Api>(FakeServer::closedOrigin());
    if (SiteEnv::siteUrl().isEmpty())
        return;
    // A first run with the site: the home and sections lists as seen.
    m_site = std::make_unique<Api>(SiteEnv::siteUrl());
    HomeScreenState home;
    home.setApi(m_site.get());
    blockingWait(home.loadTask());
    QCOMPARE(home.error(), QString());
    m_home = home.items()->items();
    SectionsScreenState sections;
    sections.setApi(m_site.get());
    blockingWait(sections.loadTask());
    QVERIFY(sections.categories());
    ArticleStore::instance()->flush();
}

void TestScreenshotsOffline::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
    // The second start: the site cannot be reached.
    AppScope::instance()->setApi(m_down.get());
}

void TestScreenshotsOffline::cleanup()
{
    m_app.close();
}

void TestScreenshotsOffline::cleanupTestCase()
{
    ArticleStore::close();
}

QQuickWindow *TestScreenshotsOffline::loadApp(int width, int height)
{
    QQuickWindow *window = m_app.load(width, height);
    if (window)
        window->requestActivate();
    return window;
}

// Through the visual tree: items made by loaders and repeaters are not
// always QObject children of the item that shows them.
QQuickItem *TestScreenshotsOffline::find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}

bool TestScreenshotsOffline::activate(QQuickWindow *window)
{
    for (int i = 0; i < 50 && !window->isActive(); ++i) {
        window->requestActivate();
        QTest::qWait(100);
    }
    return window->isActive();
}

void TestScreenshotsOffline::clearSaved()
{
    const QList<ArticleStore::SavedArticle> all = ArticleStore::instance()->saved();
    for (const ArticleStore::SavedArticle &entry : all)
        SavedArticles::instance()->remove(entry.article);
}

void TestScreenshotsOffline::offlineTabs()
{
    REQUIRE_SITE();
    QQuickWindow *window = loadApp(1000, 900);
    QVERIFY(window);
    QQuickItem *root = window->contentItem();

    // Home: the stored list under the bar, no error page.
    QTRY_VERIFY_WITH_TIMEOUT(find(root, u"offlineBar"_s), 10000);
    QQuickItem *bar = find(root, u"offlineBar"_s);
    QQuickItem *list = find(root, u"homeList"_s);
    QVERIFY(list);
    QVERIFY(!find(root, u"homeError"_s));
    QCOMPARE(find(bar, u"offlineMessage"_s)->property("text").toString(), u"لا يوجد اتصال — تُعرض نسخة محفوظة"_s);
    QVERIFY(sceneRect(bar).bottom() <= sceneRect(list).top() + 1); // above the list, not over it
    QVERIFY(find(root, u"featuredCard"_s));
    save(window, u"offline-home"_s);

    // Sections: the stored grid, same bar.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(find(root, u"railItem1"_s)));
    QTRY_VERIFY(find(root, u"sectionsGrid"_s));
    QQuickItem *sectionsPage = find(root, u"sectionsScreen"_s);
    QVERIFY(sectionsPage);
    QTRY_VERIFY(find(sectionsPage, u"offlineBar"_s));
    QVERIFY(!find(sectionsPage, u"sectionsError"_s));
    QVERIFY(find(sectionsPage, u"categoryTile"_s));
    save(window, u"offline-sections"_s);

    // Retry while still offline: the bar stays, the list too.
    QQuickItem *retry = find(find(sectionsPage, u"offlineBar"_s), u"offlineRetry"_s);
    QVERIFY(retry);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(retry));
    QTest::qWait(300);
    QTRY_VERIFY(find(sectionsPage, u"offlineBar"_s));
    QVERIFY(find(sectionsPage, u"categoryTile"_s));
}

void TestScreenshotsOffline::failingSiteHome()
{
    REQUIRE_SITE();
    // A proxy in front of a site that is down: every answer a 502 page.
    FakeServer proxy;
    FakeServer::Reply gateway;
    gateway.status = 502;
    gateway.contentType = "text/html";
    gateway.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    proxy.setReply(gateway);
    Api failing(proxy.baseUrl());
    AppScope::instance()->setApi(&failing);
    QQuickWindow *window = loadApp(1000, 900);
    QVERIFY(window);
    QQuickItem *root = window->contentItem();

    QTRY_VERIFY_WITH_TIMEOUT(find(root, u"offlineBar"_s), 10000);
    QVERIFY(find(root, u"homeList"_s));
    QVERIFY(find(root, u"featuredCard"_s));
    QVERIFY(!find(root, u"homeError"_s));
    QCOMPARE(find(find(root, u"offlineBar"_s), u"offlineMessage"_s)->property("text").toString(),
             u"الموقع لا يستجيب الآن — تُعرض نسخة محفوظة"_s);
    save(window, u"failing-site-home"_s);
    m_app.close();
    AppScope::instance()->setApi(m_down.get());
}

void TestScreenshotsOffline::offlineArticle()
{
    REQUIRE_SITE();
    QVERIFY(!m_home.isEmpty());
    QQuickWindow *window = loadApp(1000, 900);
    QVERIFY(window);
    // By id alone, as a notification opens it: the stored copy. One with a
    // body of some length (tests running beside this one publish short ones).
    const auto found
        = std::find_if(m_home.cbegin() + 1, m_home.cend(), [](const Article &a) { return a.content.size() > 400; });
    QVERIFY(found != m_home.cend());
    const Article &stored = *found;
    QVERIFY(Nav::articleById(stored.id));
    QQuickItem *page = currentPage(window);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(find(page, u"articleBody"_s), 10000);
    QVERIFY(find(page, u"offlineBar"_s));
    QCOMPARE(find(page, u"articleTitle"_s)->property("text").toString(), stored.displayTitle());
    QTRY_VERIFY(find(page, u"articleContent"_s)->height() > 20);
    // What needs the site says so.
    QVERIFY(find(page, u"offlineNote"_s));
    QVERIFY(!find(page, u"reactionsBar"_s)->isEnabled());
    save(window, u"offline-article"_s);
}

void TestScreenshotsOffline::cardMenuSaves()
{
    REQUIRE_SITE();
    clearSaved();
    QQuickWindow *window = loadApp(1000, 900);
    QVERIFY(window);
    QQuickItem *root = window->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(find(root, u"featuredCard"_s), 10000);
    QQuickItem *card = find(root, u"featuredCard"_s);
    // Scrolled into view.
    QQuickItem *list = find(root, u"homeList"_s);
    QQuickItem *listContent = list->property("contentItem").value<QQuickItem *>();
    list->setProperty("contentY", card->mapToItem(listContent, QPointF(0, 0)).y() - 40);
    QTRY_VERIFY(sceneRect(card).bottom() < window->height() && sceneRect(card).top() > 0);
    const Article shown = card->property("article").value<Article>();
    QVERIFY(shown.isValid());

    // Right click: the menu, its one entry saves.
    QTest::mouseClick(window, Qt::RightButton, {}, centre(card));
    // In the window's overlay.
    QTRY_VERIFY(find(root, u"articleMenuSave"_s));
    QQuickItem *entry = find(root, u"articleMenuSave"_s);
    QTRY_VERIFY(entry->property("opacity").toReal() > 0.99); // opened
    save(window, u"card-menu"_s);
    QCOMPARE(entry->property("text").toString(), u"حفظ للقراءة لاحقًا"_s);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(entry));
    QTRY_VERIFY(SavedArticles::instance()->isSaved(shown.id));
    // No article was opened by the right click.
    QCOMPARE(Navigator::instance()->depth(), 1);

    // Again: now it takes it out.
    QTRY_VERIFY(!find(root, u"articleMenuSave"_s));
    QTest::mouseClick(window, Qt::RightButton, {}, centre(card));
    QTRY_VERIFY(find(root, u"articleMenuSave"_s));
    entry = find(root, u"articleMenuSave"_s);
    QCOMPARE(entry->property("text").toString(), u"إزالة من المحفوظات"_s);
    QTRY_VERIFY(entry->property("opacity").toReal() > 0.99);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(entry));
    QTRY_VERIFY(!SavedArticles::instance()->isSaved(shown.id));
}

void TestScreenshotsOffline::savedScreen()
{
    REQUIRE_SITE();
    clearSaved();
    QQuickWindow *window = loadApp(1000, 900);
    QVERIFY(window);
    QQuickItem *root = window->contentItem();

    // From the account tab.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(find(root, u"railItem4"_s)));
    QTRY_VERIFY(find(root, u"savedEntry"_s));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(find(root, u"savedEntry"_s)));
    QTRY_COMPARE(currentPage(window) ? currentPage(window)->objectName() : QString(), u"savedScreen"_s);
    QQuickItem *page = currentPage(window);
    QTRY_VERIFY(find(page, u"savedEmpty"_s));
    save(window, u"saved-empty"_s);

    // Saved in this order: listed newest first.
    for (int i = 0; i < 3; ++i)
        SavedArticles::instance()->save(m_home.at(i));
    QTRY_VERIFY(find(page, u"savedList"_s));
    QVERIFY(!find(page, u"savedEmpty"_s));
    QTRY_VERIFY(find(page, u"savedTile"_s));
    QCOMPARE(find(page, u"savedTile"_s)->property("article").value<Article>().id, m_home.at(2).id);
    save(window, u"saved-filled"_s);

    // Removed with its button.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(find(page, u"savedRemove"_s)));
    QTRY_VERIFY(!SavedArticles::instance()->isSaved(m_home.at(2).id));
    QCOMPARE(SavedArticles::instance()->count(), 2);

    // A saved article opens offline from the list.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(find(page, u"savedTile"_s)));
    QTRY_COMPARE(currentPage(window)->objectName(), u"articleScreen"_s);
    QTRY_VERIFY(find(currentPage(window), u"articleBody"_s));
    QCOMPARE(find(currentPage(window), u"articleTitle"_s)->property("text").toString(), m_home.at(1).displayTitle());
}

void TestScreenshotsOffline::textSteps()
{
    REQUIRE_SITE();
    QQuickWindow *window = loadApp(900, 900);
    QVERIFY(window);
    QVERIFY(Nav::article(m_home.at(0)));
    QQuickItem *page = currentPage(window);
    QTRY_VERIFY_WITH_TIMEOUT(find(page, u"articleBody"_s), 10000);
    QQuickItem *title = find(page, u"articleTitle"_s);
    QVERIFY(title);
    const auto titleSize = [&] { return title->property("font").value<QFont>().pixelSize(); };
    const int usual = titleSize();
    QCOMPARE(usual, 23);
    // The page's shortcuts work once it has slid into place.
    QTRY_VERIFY(m_app.topPage(true) == page);
    QQuickItem *smaller = find(page, u"textSmaller"_s);
    QQuickItem *larger = find(page, u"textLarger"_s);
    QVERIFY(smaller && larger);

    // Ctrl+minus down to the smallest step; the button then stops.
    for (int i = 0; i < 6; ++i) {
        QVERIFY(activate(window));
        QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    }
    QTRY_VERIFY(titleSize() < usual);
    QVERIFY(!smaller->isEnabled());
    const int smallest = titleSize();
    save(window, u"article-text-smallest"_s);

    // The button up to the largest.
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(larger));
    QTRY_VERIFY(!larger->isEnabled());
    QVERIFY(titleSize() > usual);
    // Still right to left and within the column at the largest step.
    QQuickItem *content = find(page, u"articleContent"_s);
    QVERIFY(sceneRect(content).right() <= window->width());
    QCOMPARE(title->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    save(window, u"article-text-largest"_s);
    QCOMPARE(Storage::readingTextStep(), Storage::maxReadingTextStep);

    // Ctrl+0: the usual size.
    QVERIFY(activate(window));
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    QTRY_COMPARE(titleSize(), usual);
    QVERIFY(smallest < usual);
}

QTEST_MAIN(TestScreenshotsOffline)
#include "tst_screenshots_offline.moc"
