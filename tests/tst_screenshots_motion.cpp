// Less motion as the reader sees it, in a real window (Xvfb, xcb): the
// options row that asks for it, reached and switched from the keyboard and
// stored; and the headlines ticker under it, one whole headline at a time
// swapped in place, held while pointed at or focused, with no clock while
// it cannot be seen, and still opening its article. Pictures go into
// $KIVORA_SCREENSHOTS (default build/screenshots).

#include "app_window.h"
#include "models/article.h"
#include "private_storage.h"
#include "services/api.h"
#include "services/storage.h"
#include "state/app_scope.h"
#include "state/navigation.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

Article article(qint64 id, const QString &title, const QString &category = {})
{
    Article a;
    a.id = id;
    a.title = title;
    a.date = QDateTime::currentDateTimeUtc().addSecs(-3600);
    if (!category.isEmpty()) {
        Term term;
        term.id = 1000 + id;
        term.name = category;
        term.taxonomy = u"category"_s;
        a.terms = {term};
    }
    return a;
}

const QList<Article> kHeadlines = {
    article(101, u"افتتاح المعرض الدولي للكتاب بمشاركة ثلاثمئة دار نشر من أربعين دولة"_s, u"ثقافة وفنون"_s),
    article(102, u"ارتفاع أسعار الذهب"_s),
    article(103, u"المنتخب يتأهل إلى النهائي"_s, u"رياضة"_s),
};

// The ticker on the root page of a stack the navigator pushes onto.
const QByteArray kTickerWindow = R"(
import QtQuick
import QtQuick.Controls
import Kivora
ApplicationWindow {
    id: window
    property var articles: []
    readonly property QtObject reduced: ReducedMotion
    readonly property alias stack: stack
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {
            HeadlinesTicker { objectName: "headlinesTicker"; width: parent.width; articles: window.articles }
        }
        Component.onCompleted: AppScope.navigator.attach(stack)
    }
}
)";

} // namespace

class TestScreenshotsMotion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void optionsRow();
    void tickerOneHeadlineAtATime();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }

    PrivateStorage m_storage;
    AppWindow m_app;
    std::unique_ptr<Api> m_api;
};

void TestScreenshotsMotion::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora motion tests"_s));
    // Screens ask the site as they open; here nothing answers.
    m_api = std::make_unique<Api>(QUrl(u"http://127.0.0.1:9"_s));
    AppScope::instance()->setApi(m_api.get());
}

void TestScreenshotsMotion::init()
{
    // Nor may the app's own QML warn (a binding loop, a missing property).
    QTest::failOnWarning(QRegularExpression(u"^qrc:/Kivora/"_s));
    Storage::setReducedMotion(false);
}

void TestScreenshotsMotion::cleanup()
{
    m_app.close();
}

// The row is a stop of Tab, named and checkable like the others; Space
// switches it, which is stored and applied at once.
void TestScreenshotsMotion::optionsRow()
{
    QQuickWindow *window = m_app.load(720, 900, true);
    QVERIFY(window);
    QVERIFY(AppScope::instance()->navigator()->open(Navigator::Options));
    QTRY_VERIFY(m_app.topPage(true) && m_app.topPage(true)->objectName() == u"optionsScreen"_s);
    QQuickItem *row = m_app.find(u"reducedMotionRow"_s, m_app.topPage());
    QVERIFY(row);
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(row);
    QVERIFY(access);
    QCOMPARE(access->text(QAccessible::Name), u"تقليل الحركة"_s);
    QVERIFY(access->state().checkable);
    QVERIFY(!access->state().checked);

    // Walked to by Tab from the top of the screen.
    for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i)
        QTest::keyClick(window, Qt::Key_Tab);
    QVERIFY(row->hasActiveFocus());
    QQuickItem *ring = m_app.find(u"focusRing"_s, row);
    QVERIFY(ring);
    QTRY_VERIFY(ring->isVisible());

    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(Storage::reducedMotion());
    QVERIFY(access->state().checked);
    QQuickItem *toggle = m_app.find(u"switch"_s, row);
    QVERIFY(toggle && toggle->property("checked").toBool());
    // The row shows the choice as the views read it (ReducedMotion).
    QVERIFY(row->property("on").toBool());
    QVERIFY(m_app.save(u"motion-options-row"_s));

    m_app.click(row);
    QTRY_VERIFY(!Storage::reducedMotion());
    QVERIFY(!access->state().checked);
    QVERIFY(!toggle->property("checked").toBool());
}

void TestScreenshotsMotion::tickerOneHeadlineAtATime()
{
    QVariantList list;
    for (const Article &a : kHeadlines)
        list.append(QVariant::fromValue(a));
    QQuickWindow *window = m_app.loadData(kTickerWindow, 900, 200, {{u"articles"_s, list}});
    QVERIFY(window);
    QObject *reduced = window->property("reduced").value<QObject *>();
    QQuickItem *ticker = find(u"headlinesTicker"_s);
    QQuickItem *single = find(u"tickerSingle"_s);
    QQuickItem *pair = find(u"tickerPair"_s);
    QQuickItem *lane = find(u"tickerLane"_s);
    QVERIFY(reduced && ticker && single && pair && lane);
    QObject *rotation = ticker->property("rotation").value<QObject *>();
    QObject *motion = ticker->property("motion").value<QObject *>();
    QVERIFY(rotation && motion);
    const auto index = [&] { return rotation->property("index").toInt(); };
    const auto ticking = [&] { return rotation->property("ticking").toBool(); };

    // With motion the strip runs and no headline stands alone.
    QTRY_VERIFY(motion->property("running").toBool());
    QVERIFY(pair->isVisible());
    QVERIFY(!single->isVisible());
    QVERIFY(!ticking());

    QVERIFY(reduced->setProperty("chosen", true));
    QVERIFY(!motion->property("running").toBool());
    QVERIFY(!pair->isVisible());
    QVERIFY(single->isVisible());
    QVERIFY(ticking());

    // One whole headline, category and title, within the lane at its start.
    QQuickItem *category = find(u"tickerSingleCategory"_s);
    QQuickItem *title = find(u"tickerSingleTitle"_s);
    QVERIFY(category && title);
    QCOMPARE(category->property("text").toString(), u"ثقافة وفنون"_s);
    QVERIFY(category->isVisible());
    QCOMPARE(title->property("text").toString(), kHeadlines[0].title);
    QVERIFY(!title->property("truncated").toBool());
    const QRectF laneRect = AppWindow::sceneRect(lane);
    const QRectF headlineRect = AppWindow::sceneRect(single);
    QVERIFY2(laneRect.contains(headlineRect), "the headline lies within the lane");
    QVERIFY(headlineRect.right() > laneRect.right() - 16); // right to left: at the right
    QVERIFY(m_app.save(u"motion-ticker-one-headline"_s));

    // Replaced in place by the next, then the first again; a short clock
    // for the test.
    QVERIFY(rotation->setProperty("interval", 100));
    QTRY_COMPARE(index(), 1);
    QCOMPARE(title->property("text").toString(), kHeadlines[1].title);
    QVERIFY(!category->isVisible());
    QVERIFY(laneRect.contains(AppWindow::sceneRect(single)));
    QTRY_COMPARE(index(), 2);
    QTRY_COMPARE(index(), 0);

    // Held while pointed at, and while it has the keyboard's focus.
    QTest::mouseMove(window, AppWindow::centreOf(single));
    QTRY_VERIFY(single->property("hovered").toBool());
    QVERIFY(!ticking());
    QTest::mouseMove(window, QPoint(10, 150));
    QTRY_VERIFY(!single->property("hovered").toBool());
    QVERIFY(ticking());
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    single->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(single->hasActiveFocus());
    QVERIFY(!ticking());
    single->setFocus(false);
    QTRY_VERIFY(!single->hasActiveFocus());
    QVERIFY(ticking());

    // No clock while the ticker cannot be seen.
    ticker->setVisible(false);
    QVERIFY(!ticking());
    ticker->setVisible(true);
    QVERIFY(ticking());
    window->hide();
    QTRY_VERIFY(!ticking());
    window->show();
    QTRY_VERIFY(ticking());

    // Still a button that opens its article.
    QObject *stack = window->property("stack").value<QObject *>();
    QVERIFY(stack);
    m_app.click(single);
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    QQuickItem *opened = stack->property("currentItem").value<QQuickItem *>();
    QVERIFY(opened);
    QCOMPARE(opened->objectName(), u"articleScreen"_s);
    QVERIFY(AppScope::instance()->navigator()->pop());
    QTRY_COMPARE(stack->property("depth").toInt(), 1);

    // Motion again: the strip instead of the headline.
    QVERIFY(reduced->setProperty("chosen", false));
    QVERIFY(!ticking());
    QVERIFY(pair->isVisible());
    QVERIFY(!single->isVisible());
    QTRY_VERIFY(motion->property("running").toBool());
}

QTEST_MAIN(TestScreenshotsMotion)
#include "tst_screenshots_motion.moc"
