// Less motion as the reader sees it, in a real window (Xvfb, xcb): the
// options row that asks for it, reached and switched from the keyboard and
// stored. Pictures go into $KIVORA_SCREENSHOTS (default build/screenshots).

#include "app_window.h"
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

class TestScreenshotsMotion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void optionsRow();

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

QTEST_MAIN(TestScreenshotsMotion)
#include "tst_screenshots_motion.moc"
