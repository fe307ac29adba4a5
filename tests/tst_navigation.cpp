// The navigation helpers and the root screen's state: which page each helper
// pushes and with what, what happens without a navigator, and the tab and
// layout choices of the root screen. Pushes go to a real StackView.

#include "app.h"
#include "state/navigation.h"
#include "screens/root_scaffold.h"
#include "services/notification_service.h"
#include "widgets/article_card.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <functional>

// A QML module linked in statically registers its types only when its plugin is imported here;
// without this line `import Kivora` can fail at run time although the program links.
Q_IMPORT_QML_PLUGIN(KivoraPlugin)

namespace {

Term term(qint64 id, const QString &name, const QString &taxonomy)
{
    Term t;
    t.id = id;
    t.name = name;
    t.taxonomy = taxonomy;
    return t;
}

// The date is taken from the clock, three hours (10800 s) back in UTC, so the article is recent
// whenever the test runs.
Article article(qint64 id, QList<Term> terms = {})
{
    Article a;
    a.id = id;
    a.title = QStringLiteral("عنوان المقال %1").arg(id);
    a.date = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    a.terms = std::move(terms);
    return a;
}

} // namespace

// addColumn() and QFETCH pass values through Qt's meta-type system, so the callable used as a data
// column must be declared to it, and at global scope.
Q_DECLARE_METATYPE(std::function<bool()>)

class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test treats these three names specially: initTestCase() runs once, init() and cleanup()
    // around each test function and, for data-driven ones, around each row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data supplies the rows for the slot of the same name without the suffix;
    // rename the two together.
    void feedPages_data();
    void feedPages();
    void articlePage();
    void withoutNavigatorNothingIsPushed();
    void helpersPushOnTheRootStack();
    void everyRouteOpensItsScreen_data();
    void everyRouteOpensItsScreen();
    void chosenNotificationOpensItsArticle();
    void cardTapsOpenArticleOrCategory();

    void layoutByWidth_data();
    void layoutByWidth();
    void crossingTheWidthKeepsTheTab();
    void tabSelection();
    void otherTabsWaitForHome_data();
    void otherTabsWaitForHome();

private:
    // Reads through m_stack, so it must not be called once a test has deleted the stack.
    QQuickItem *top() const;

    QQmlEngine m_engine;
    // Owned by the test: created in init(), deleted in cleanup(). A test that deletes it early
    // must also set it to null, so that the delete in cleanup() does nothing.
    QObject *m_stack = nullptr;
};

void TestNavigation::initTestCase()
{
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    // Screens ask the site as they open; here nothing answers.
    AppScope::instance()->setApi(new Api(QUrl(QStringLiteral("http://127.0.0.1:9")), this));
}

// The warning pattern holds only for the current test, so it is set again here rather than once in
// initTestCase().
void TestNavigation::init()
{
    // Screens opened and closed at once must not warn (a late call that
    // finds its screen gone, say).
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:/Kivora/")));
    QQmlComponent component(&m_engine);
    // The initial item counts as a page: the depth starts at 1, and the first successful push
    // makes it 2.
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\n"
        "StackView { width: 400; height: 600; initialItem: Item { objectName: \"root\" } }",
        QUrl());
    m_stack = component.create();
    QVERIFY2(m_stack, qPrintable(component.errorString()));
    // Keeps the JavaScript engine from ever collecting the stack, since cleanup() deletes it by
    // hand.
    QQmlEngine::setObjectOwnership(m_stack, QQmlEngine::CppOwnership);
    // The navigator belongs to the shared AppScope and outlives each test; attaching the new stack
    // is what makes the helpers push here.
    AppScope::instance()->navigator()->attach(m_stack);
}

void TestNavigation::cleanup()
{
    delete m_stack;
    m_stack = nullptr;
    // Nothing here detaches explicitly: deleting the stack alone must leave the navigator
    // unattached, or the next test would start from stale state.
    QVERIFY(!AppScope::instance()->navigator()->isAttached());
}

QQuickItem *TestNavigation::top() const
{
    // Qt Quick Controls offers no public C++ class for StackView, so the current page is read as a
    // property by name.
    return m_stack->property("currentItem").value<QQuickItem *>();
}

// These helpers only build a Page value and push nothing, so they can be called here, before
// init() has attached a stack. Each row expects one id to be set and the other two to be 0.
void TestNavigation::feedPages_data()
{
    QTest::addColumn<Navigator::Page>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("categoryId");
    QTest::addColumn<qint64>("tagId");
    QTest::addColumn<qint64>("authorId");

    QTest::newRow("category") << Nav::termPage(term(7, QStringLiteral("اقتصاد"), QStringLiteral("category")))
                              << "اقتصاد" << qint64(7) << qint64(0) << qint64(0);
    QTest::newRow("tag") << Nav::termPage(term(41, QStringLiteral("انتخابات"), QStringLiteral("post_tag")))
                         << "انتخابات" << qint64(0) << qint64(41) << qint64(0);
    // Any taxonomy other than "category" filters by tag.
    QTest::newRow("other taxonomy") << Nav::termPage(term(9, QStringLiteral("ملف"), QStringLiteral("series"))) << "ملف"
                                    << qint64(0) << qint64(9) << qint64(0);
    QTest::newRow("author") << Nav::authorPage(3, QStringLiteral("سارة علي")) << "مقالات سارة علي" << qint64(0)
                            << qint64(0) << qint64(3);
    // The prefix stays even with an empty name, so the expected title ends in a space.
    QTest::newRow("author without a name")
        << Nav::authorPage(4, QString()) << "مقالات " << qint64(0) << qint64(0) << qint64(4);
}

void TestNavigation::feedPages()
{
    QFETCH(Navigator::Page, page);
    QFETCH(QString, title);
    QFETCH(qint64, categoryId);
    QFETCH(qint64, tagId);
    QFETCH(qint64, authorId);
    QCOMPARE(page.route, Navigator::Feed);
    QCOMPARE(page.properties.value(QStringLiteral("title")).toString(), title);
    // A missing key also converts to 0, so for the unused filters this accepts both an absent
    // property and an explicit 0.
    QCOMPARE(page.properties.value(QStringLiteral("categoryId")).toLongLong(), categoryId);
    QCOMPARE(page.properties.value(QStringLiteral("tagId")).toLongLong(), tagId);
    QCOMPARE(page.properties.value(QStringLiteral("authorId")).toLongLong(), authorId);
}

void TestNavigation::articlePage()
{
    const Article a = article(812);
    const Navigator::Page page = Nav::articlePage(a);
    QCOMPARE(page.route, Navigator::Article);
    // The article itself travels, so that the screen need not fetch it.
    const Article given = page.properties.value(QStringLiteral("article")).value<Article>();
    // value<Article>() gives a default-built Article when the property is missing or of another
    // type, so the id and title show that the real one was passed.
    QCOMPARE(given.id, 812);
    QCOMPARE(given.title, a.title);
}

void TestNavigation::withoutNavigatorNothingIsPushed()
{
    // Deleting the stack detaches the navigator; from here each helper has to report false instead
    // of pushing.
    delete m_stack;
    m_stack = nullptr;
    QVERIFY(!Nav::article(article(1)));
    QVERIFY(!Nav::term(term(2, QStringLiteral("رياضة"), QStringLiteral("category"))));
    QVERIFY(!Nav::author(3, QStringLiteral("كاتب")));
    KivoraApp app;
    app.onOpenArticle(5); // must not fail
    QVERIFY(!AppScope::instance()->navigator()->pop());
}

// The rows store the calls instead of making them: data functions run before init(), when there is
// no stack to push on. articleById() needs an argument, hence the lambda; the others convert
// directly.
void TestNavigation::everyRouteOpensItsScreen_data()
{
    QTest::addColumn<std::function<bool()>>("open");
    QTest::addColumn<QString>("screen");

    QTest::newRow("article by id") << std::function<bool()>([] { return Nav::articleById(812); }) << "articleScreen";
    QTest::newRow("options") << std::function<bool()>(&Nav::options) << "optionsScreen";
    QTest::newRow("compose") << std::function<bool()>(&Nav::compose) << "composeScreen";
    QTest::newRow("login") << std::function<bool()>(&Nav::login) << "loginScreen";
    QTest::newRow("register") << std::function<bool()>(&Nav::registration) << "registerScreen";
}

void TestNavigation::everyRouteOpensItsScreen()
{
    QFETCH(std::function<bool()>, open);
    QFETCH(QString, screen);
    QVERIFY(open());
    QCOMPARE(AppScope::instance()->navigator()->depth(), 2);
    QCOMPARE(top()->objectName(), screen);
}

// The depth runs 1, 2 (tag), 3 (author), still 3 (author 0 refused), 4 (article), 3 (pop), 4
// (article by id), still 4 (id 0 refused).
void TestNavigation::helpersPushOnTheRootStack()
{
    Navigator *navigator = AppScope::instance()->navigator();
    QSignalSpy depth(navigator, &Navigator::depthChanged);
    QCOMPARE(navigator->depth(), 1);

    QVERIFY(Nav::term(term(41, QStringLiteral("انتخابات"), QStringLiteral("post_tag"))));
    QCOMPARE(navigator->depth(), 2);
    // Only that the signal came is checked, not how many times.
    QVERIFY(!depth.isEmpty());
    QCOMPARE(top()->objectName(), QStringLiteral("feedScreen"));
    QCOMPARE(top()->property("title").toString(), QStringLiteral("انتخابات"));
    QCOMPARE(top()->property("tagId").toInt(), 41);
    QCOMPARE(top()->property("categoryId").toInt(), 0);

    QVERIFY(Nav::author(3, QStringLiteral("سارة")));
    QCOMPARE(top()->property("title").toString(), QStringLiteral("مقالات سارة"));
    QCOMPARE(top()->property("authorId").toInt(), 3);
    // Without a real author id the feed would list every article: not opened.
    QVERIFY(!Nav::author(0, QStringLiteral("زائر")));
    QCOMPARE(navigator->depth(), 3);

    QVERIFY(Nav::article(article(812)));
    QCOMPARE(navigator->depth(), 4);
    QCOMPARE(top()->objectName(), QStringLiteral("articleScreen"));
    QCOMPARE(top()->property("article").value<Article>().id, 812);
    // Pushing a whole article must also leave its id in articleId, the property the push by id
    // alone sets.
    QCOMPARE(top()->property("articleId").toInt(), 812);

    QVERIFY(navigator->pop());
    QCOMPARE(navigator->depth(), 3);

    // An article known by its id alone: the screen fetches it.
    QVERIFY(Nav::articleById(77));
    QCOMPARE(top()->property("articleId").toInt(), 77);
    QVERIFY(!Nav::articleById(0));
    QCOMPARE(navigator->depth(), 4);
}

void TestNavigation::chosenNotificationOpensItsArticle()
{
    Navigator *navigator = AppScope::instance()->navigator();
    {
        // The root installs the handler a chosen notification calls.
        KivoraApp app;
        QVERIFY(NotificationService::onOpenArticle());
        NotificationService::onOpenArticle()(812);
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(top()->objectName(), QStringLiteral("articleScreen"));
        QCOMPARE(top()->property("articleId").toInt(), 812);
    }
    // and takes it away when it goes.
    QVERIFY(!NotificationService::onOpenArticle());
}

void TestNavigation::cardTapsOpenArticleOrCategory()
{
    Navigator *navigator = AppScope::instance()->navigator();
    ArticleFacts facts;

    // No category: the chip's action opens nothing.
    facts.setArticle(article(10, {term(5, QStringLiteral("وسم"), QStringLiteral("post_tag"))}));
    QVERIFY(!facts.hasCategory());
    QVERIFY(!facts.openCategory());
    QCOMPARE(navigator->depth(), 1);

    // The primary category is the first term of taxonomy "category".
    facts.setArticle(article(11, {term(5, QStringLiteral("وسم"), QStringLiteral("post_tag")),
                                  term(8, QStringLiteral("سياسة"), QStringLiteral("category")),
                                  term(9, QStringLiteral("دولي"), QStringLiteral("category"))}));
    // Term 5 comes first but is a tag, and 9 is a later category, so 8 is chosen; neither list
    // position alone nor the last match would give it.
    QCOMPARE(facts.categoryName(), QStringLiteral("سياسة"));
    QVERIFY(facts.openCategory());
    QCOMPARE(top()->property("categoryId").toInt(), 8);
    QCOMPARE(top()->property("tagId").toInt(), 0);

    // The article opens above the category feed pushed just before, hence depth 3.
    QVERIFY(facts.open());
    QCOMPARE(top()->property("article").value<Article>().id, 11);
    QCOMPARE(navigator->depth(), 3);
}

void TestNavigation::layoutByWidth_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("phone") << 360.0 << false;
    QTest::newRow("719") << 719.0 << false;
    // Rounded to a whole number this would be 720 and count as wide; the width has to be compared
    // unrounded.
    QTest::newRow("719.5") << 719.5 << false;
    QTest::newRow("720") << 720.0 << true;
    QTest::newRow("1400") << 1400.0 << true;
}

void TestNavigation::layoutByWidth()
{
    QFETCH(qreal, width);
    QFETCH(bool, wide);
    RootScaffoldState state;
    state.setWidth(width);
    QCOMPARE(state.isWide(), wide);
}

void TestNavigation::crossingTheWidthKeepsTheTab()
{
    RootScaffoldState state;
    QSignalSpy wide(&state, &RootScaffoldState::wideChanged);
    state.setWidth(700);
    state.select(RootScaffoldState::Search);
    state.setWidth(710);
    // Covers both narrow widths, 700 and 710: the state starts narrow, and a change of width that
    // stays on one side of 720 sends nothing.
    QCOMPARE(wide.count(), 0);
    state.setWidth(720);
    QCOMPARE(wide.count(), 1);
    QVERIFY(state.isWide());
    QCOMPARE(state.index(), int(RootScaffoldState::Search));
    state.setWidth(719);
    QCOMPARE(wide.count(), 2);
    QCOMPARE(state.index(), int(RootScaffoldState::Search));
}

void TestNavigation::tabSelection()
{
    RootScaffoldState state;
    QCOMPARE(state.index(), 0); // every start opens on the home tab
    const QVariantList destinations = state.destinations();
    QStringList labels;
    for (const QVariant &d : destinations)
        labels << d.toMap().value(QStringLiteral("label")).toString();
    QCOMPARE(labels, QStringList({QStringLiteral("الرئيسية"), QStringLiteral("الأقسام"), QStringLiteral("الراديو"),
                                  QStringLiteral("بحث"), QStringLiteral("حسابي")}));

    QSignalSpy changed(&state, &RootScaffoldState::indexChanged);
    state.select(3);
    QCOMPARE(state.index(), 3);
    state.select(3); // the current tab again changes nothing
    // Five tabs have the indexes 0 to 4, so 5 and -1 lie just outside; both are ignored, which
    // leaves the one change from 0 to 3.
    state.select(5);
    state.select(-1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.index(), 3);
    state.openRadio();
    QCOMPARE(state.index(), int(RootScaffoldState::Radio));
}

void TestNavigation::otherTabsWaitForHome_data()
{
    QTest::addColumn<bool>("homeAnswers");
    QTest::newRow("home answers") << true;
    QTest::newRow("home never answers") << false;
}

// The tabs out of sight are built after the first frame, once home has its
// first answer, and at the latest 2 s after that frame.
void TestNavigation::otherTabsWaitForHome()
{
    QFETCH(bool, homeAnswers);
    // Declared before the state that is given its address, so it is destroyed after it.
    QQuickWindow window;
    window.resize(200, 200);
    RootScaffoldState state;
    state.setWindow(&window);
    state.setHomeSettled(false);
    QVERIFY(!state.otherTabsDue());
    window.show();
    QTRY_VERIFY(state.framePainted());
    // Started only once the wait has noticed the frame, so it can read a little less than the true
    // delay; the lower bound below leaves room for that.
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    QVERIFY(!state.otherTabsDue());
    if (homeAnswers) {
        state.setHomeSettled(true);
        // Checked without returning to the event loop: home's answer must take effect at once, not
        // through the timer.
        QVERIFY(state.otherTabsDue());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(state.otherTabsDue(), 5000);
    QVERIFY(sinceFrame.elapsed() >= 1500); // not at once: about 2 s
}

// The class has Q_OBJECT inside a .cpp, so moc's output must be included after it, or the program
// does not link.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
