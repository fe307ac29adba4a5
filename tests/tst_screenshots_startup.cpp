// A refused site address in a real window (Xvfb): the program has no
// console on Windows, so the reason is shown in Arabic with the address as
// it was given, and closing the window ends the run with the refusal's exit
// code. Pictures are saved into $KIVORA_SCREENSHOTS (default
// build/screenshots) to be looked at.

#include "app_window.h"
#include "private_storage.h"
#include "quick_items.h"
#include "refused_site_window.h"
#include "services/site_config.h"

#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

bool isArabicSentence(const QString &text)
{
    bool arabic = false;
    for (const QChar c : text)
        arabic = arabic || c.script() == QChar::Script_Arabic;
    return arabic && text.endsWith(u'.');
}

} // namespace

class TestScreenshotsStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refusedAddress_data();
    void refusedAddress();
    void acceptedAddress_data();
    void acceptedAddress();

private:
    PrivateStorage m_storage;
};

void TestScreenshotsStartup::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora startup tests"_s));
}

void TestScreenshotsStartup::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
}

void TestScreenshotsStartup::refusedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("picture"); // empty: no picture of this one
    QTest::newRow("plain http to another machine") << u"http://news.example.org"_s << u"refused-http"_s;
    QTest::newRow("a path after the host") << u"https://news.example.org/ar/"_s << QString();
    QTest::newRow("another scheme") << u"ftp://news.example.org"_s << QString();
    QTest::newRow("not an address") << u"news example"_s << QString();
    // Markup in the setting is shown as it is, never obeyed.
    QTest::newRow("markup") << u"<b>http://evil.example</b>"_s << u"refused-markup"_s;
}

void TestScreenshotsStartup::refusedAddress()
{
    QFETCH(QString, address);
    QString why;
    QVERIFY(SiteConfig::validateOrigin(address, &why).isEmpty());
    QVERIFY2(isArabicSentence(why), qPrintable(why));

    RefusedSiteWindow refused(address, why);
    QQuickWindow *window = refused.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem *reason = findQuickItem(window->contentItem(), u"reason"_s);
    QQuickItem *shown = findQuickItem(window->contentItem(), u"address"_s);
    QVERIFY(reason && shown);
    QCOMPARE(reason->property("text").toString(), why);
    QCOMPARE(shown->property("text").toString(), address);
    QCOMPARE(shown->property("textFormat").toInt(), int(Qt::PlainText));
    // Everything fits: the window is as tall as what it says.
    QQuickItem *close = findQuickItem(window->contentItem(), u"closeButton"_s);
    QVERIFY(close);
    // (The window takes its height from what it says once that is laid
    // out: on Windows the system applies the new size a moment later.)
    QTRY_VERIFY(AppWindow::sceneRect(close).bottom() <= window->height());
    const QRectF button = AppWindow::sceneRect(close);
    // Its button sits at the end of the line, the left side.
    QVERIFY(button.left() < window->width() / 2.0);

    QFETCH(QString, picture);
    if (!picture.isEmpty())
        QVERIFY(AppWindow::save(window, picture));

    // The run waits for the reader; closing the window ends it with the
    // refusal's code. (Should the button fail, the window is closed after a
    // while anyway and the test fails.)
    QTimer::singleShot(0, window,
                       [window, button] { QTest::mouseClick(window, Qt::LeftButton, {}, button.center().toPoint()); });
    bool forced = false;
    QTimer::singleShot(10000, window, [window, &forced] {
        forced = true;
        window->close();
    });
    QCOMPARE(refused.exec(), 2);
    QVERIFY(!forced);
    QVERIFY(!window->isVisible());
}

void TestScreenshotsStartup::acceptedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("origin");
    QTest::newRow("https") << u"https://news.example.org/"_s << u"https://news.example.org"_s;
    QTest::newRow("http on this machine") << u"http://127.0.0.1:8642"_s << u"http://127.0.0.1:8642"_s;
    QTest::newRow("localhost") << u"http://localhost:8080"_s << u"http://localhost:8080"_s;
}

void TestScreenshotsStartup::acceptedAddress()
{
    QFETCH(QString, address);
    QString why;
    QTEST(SiteConfig::validateOrigin(address, &why).toString(), "origin");
    QCOMPARE(why, QString());
}

QTEST_MAIN(TestScreenshotsStartup)
#include "tst_screenshots_startup.moc"
