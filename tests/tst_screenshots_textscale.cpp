// The whole app with the desktop's text scaled by 1.5 (as GNOME's "Large
// text" does through Xft.dpi, which Qt turns into the scale factor), in a
// real window (Xvfb, xcb): each main screen at the window's smallest size
// and on a 1366×768 screen (910×512 once scaled) shows its texts whole and
// keeps its texts and controls within the window. The site does not
// answer: the screens show their own texts (errors, forms, options), which
// are the ones that must never be cut. Pictures go into $KIVORA_SCREENSHOTS
// (default build/screenshots).

#include "app_window.h"
#include "private_storage.h"
#include "services/api.h"
#include "state/app_scope.h"
#include "state/navigation.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kScale = 1.5;

QString describe(QQuickItem *item)
{
    QStringList path;
    for (QQuickItem *at = item; at; at = at->parentItem())
        if (!at->objectName().isEmpty())
            path.prepend(at->objectName());
    return u"%1 \"%2\" (%3)"_s.arg(QString::fromLatin1(item->metaObject()->className()),
                                   item->property("text").toString().left(40), path.join(u'/'));
}

bool isText(QQuickItem *item)
{
    return item->inherits("QQuickText");
}

// Whether an ancestor that clips cuts the item across (a list's vertical
// clipping is scrolling, not cutting).
QQuickItem *cutAcrossBy(QQuickItem *item)
{
    const QRectF rect = AppWindow::sceneRect(item);
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (!at->clip())
            continue;
        const QRectF box = AppWindow::sceneRect(at);
        if (rect.left() < box.left() - 0.5 || rect.right() > box.right() + 0.5)
            return at;
    }
    return nullptr;
}

void collect(QQuickItem *item, QList<QQuickItem *> &into)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    into.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, into);
}

} // namespace

class TestScreenshotsTextScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void screenKeepsItsTextsWhole_data();
    void screenKeepsItsTextsWhole();

private:
    QStringList faults(QQuickWindow *window) const;

    PrivateStorage m_storage;
    AppWindow m_app;
    std::unique_ptr<Api> m_api;
};

void TestScreenshotsTextScale::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The desktop's text scaling reaches the app as its scale factor.
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), kScale);
    QVERIFY(m_storage.open(u"Kivora text scale tests"_s));
    m_api = std::make_unique<Api>(QUrl(u"http://127.0.0.1:9"_s));
    AppScope::instance()->setApi(m_api.get());
}

void TestScreenshotsTextScale::cleanup()
{
    m_app.close();
}

QStringList TestScreenshotsTextScale::faults(QQuickWindow *window) const
{
    QList<QQuickItem *> items;
    collect(window->contentItem(), items);
    const QRectF inside(0, 0, window->width(), window->height());
    QStringList found;
    for (QQuickItem *item : std::as_const(items)) {
        const QRectF rect = AppWindow::sceneRect(item);
        if (rect.width() <= 0 || rect.height() <= 0)
            continue;
        const bool control = item->activeFocusOnTab();
        const bool text = isText(item) && !item->property("text").toString().trimmed().isEmpty();
        if (!control && !text)
            continue;
        if (text && item->property("truncated").toBool())
            found << u"cut short: "_s + describe(item);
        if (text && item->property("contentWidth").toReal() > item->width() + 1
            && item->property("wrapMode").toInt() == 0)
            found << u"wider than its box: "_s + describe(item);
        if (rect.left() < -0.5 || rect.right() > inside.right() + 0.5)
            found << u"outside the window: "_s + describe(item);
        else if (QQuickItem *by = cutAcrossBy(item))
            found << u"cut across by %1: "_s.arg(describe(by)) + describe(item);
    }
    return found;
}

void TestScreenshotsTextScale::screenKeepsItsTextsWhole_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");
    const QList<std::pair<const char *, QSize>> sizes{{"smallest", QSize(360, 480)}, {"1366x768", QSize(910, 512)}};
    for (const char *screen : {"home", "sections", "radio", "search", "account", "options", "login", "register"})
        for (const auto &[name, size] : sizes)
            QTest::addRow("%s %s", screen, name) << QString::fromLatin1(screen) << size;
}

void TestScreenshotsTextScale::screenKeepsItsTextsWhole()
{
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    QQuickWindow *window = m_app.load(size.width(), size.height());
    QVERIFY(window);
    QTRY_COMPARE(window->size(), size);
    static const QStringList tabs{u"home"_s, u"sections"_s, u"radio"_s, u"search"_s, u"account"_s};
    static const QHash<QString, Navigator::Route> pages{
        {u"options"_s, Navigator::Options}, {u"login"_s, Navigator::Login}, {u"register"_s, Navigator::Register}};
    if (tabs.contains(screen)) {
        QVERIFY(m_app.showTab(int(tabs.indexOf(screen))));
    } else {
        QVERIFY(AppScope::instance()->navigator()->open(pages.value(screen)));
        QTRY_VERIFY(m_app.topPage(true) && m_app.topPage(true)->objectName() != u"rootScaffold"_s);
    }
    // Settled: the site's refusal shown, no page sliding.
    QVERIFY(m_app.save(u"textscale-%1-%2x%3"_s.arg(screen).arg(size.width()).arg(size.height())));
    const QStringList found = faults(window);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

int main(int argc, char *argv[])
{
    // Set before the application exists, as the desktop's setting would be.
    qputenv("QT_FONT_DPI", "144");
    QGuiApplication app(argc, argv);
    TestScreenshotsTextScale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshots_textscale.moc"
