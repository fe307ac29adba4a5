// The whole app with the desktop's text scaled by 1.5 (as GNOME's "Large
// text" does through Xft.dpi, which Qt turns into the scale factor), in a
// real window (Xvfb, xcb): each main screen at the window's smallest size
// and on a 1366×768 screen (910×512 once scaled) shows its texts whole and
// keeps its texts and controls within the window. The site does not
// answer: the home and sections tabs show what an earlier run stored (the
// store is filled here), the other screens their own texts (forms,
// options, the radio's refusal). Only the site's titles and excerpts may
// end in an ellipsis, where a card has no room for more lines. Pictures go
// into $KIVORA_SCREENSHOTS (default build/screenshots).

#include "app_window.h"
#include "private_storage.h"
#include "quick_items.h"
#include "services/api.h"
#include "services/article_store.h"
#include "services/storage.h"
#include "state/app_scope.h"
#include "state/navigation.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kScale = 1.5;

Term section(qint64 id, const QString &name, int count)
{
    Term term;
    term.id = id;
    term.name = name;
    term.taxonomy = u"category"_s;
    term.count = count;
    return term;
}

const QList<Term> kSections
    = {section(3, u"اقتصاد"_s, 9),     section(5, u"رياضة"_s, 4), section(8, u"ثقافة وفنون"_s, 3),
       section(11, u"تكنولوجيا"_s, 2), section(12, u"صحة"_s, 2),  section(14, u"محليات"_s, 1)};

QList<Article> storedHome()
{
    const QStringList titles{
        u"افتتاح المعرض الدولي للكتاب بمشاركة ثلاثمئة دار نشر من أربعين دولة عربية وأجنبية"_s,
        u"ارتفاع أسعار الذهب"_s,
        u"المنتخب يتأهل إلى النهائي بعد مباراة مثيرة امتدت إلى الأشواط الإضافية وركلات الترجيح"_s,
        u"افتتاح مستشفى جديد في المدينة"_s,
        u"البنك المركزي يبقي أسعار الفائدة دون تغيير للمرة الثالثة على التوالي"_s,
        u"مهرجان الأفلام القصيرة يعلن جوائزه"_s,
        u"إطلاق تطبيق حكومي جديد لتسهيل الخدمات"_s,
        u"حملة تطعيم واسعة في المدارس"_s,
    };
    QList<Article> list;
    for (int i = 0; i < titles.size(); ++i) {
        Article a;
        a.id = 500 + i;
        a.title = titles[i];
        a.excerpt
            = u"<p>تفاصيل الخبر كما نشرها الموقع، في فقرة قصيرة تكفي لتعريف القارئ بما جرى ومن شارك فيه ومتى.</p>"_s;
        a.content = u"<p>نص الخبر.</p>"_s;
        a.date = QDateTime::currentDateTimeUtc().addSecs(-3600 * (i + 1));
        a.authorName = u"سارة علي"_s;
        a.authorId = 3;
        a.terms = {kSections[i % kSections.size()]};
        list.append(a);
    }
    return list;
}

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

// Whether the item moves its children across by design: the ticker's
// strip, and views that scroll sideways (the carousel's slides).
bool movesAcross(QQuickItem *item)
{
    if (item->objectName() == u"tickerLane"_s) {
        QQuickItem *strip = findQuickItem(item, u"tickerPair"_s);
        return strip && strip->isVisible();
    }
    return item->inherits("QQuickFlickable") && item->property("contentWidth").toReal() > item->width() + 1;
}

void collect(QQuickItem *item, QList<QQuickItem *> &into)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    into.append(item);
    if (movesAcross(item))
        return;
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
    void cleanupTestCase();

    void screenKeepsItsTextsWhole_data();
    void screenKeepsItsTextsWhole();
    void shapesAreDrawnWhole_data();
    void shapesAreDrawnWhole();

private:
    QStringList faults(QQuickWindow *window) const;
    // A title or excerpt of the site (or its start, elided).
    bool isSiteText(const QString &text) const;

    QList<Article> m_home;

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
    // What an earlier run with the site stored.
    QVERIFY(ArticleStore::open(m_storage.filePath(u"articles.sqlite"_s)));
    m_home = storedHome();
    ArticleStore::instance()->putList(u"home"_s, m_home, 1);
    ArticleStore::instance()->putSections(kSections);
    ArticleStore::instance()->flush();
    m_api = std::make_unique<Api>(QUrl(u"http://127.0.0.1:9"_s));
    AppScope::instance()->setApi(m_api.get());
}

void TestScreenshotsTextScale::cleanup()
{
    m_app.close();
}

void TestScreenshotsTextScale::cleanupTestCase()
{
    ArticleStore::close();
}

bool TestScreenshotsTextScale::isSiteText(const QString &text) const
{
    QString start = text;
    start.remove(QChar(0x2026));
    start = start.trimmed();
    if (start.isEmpty())
        return false;
    for (const Article &a : m_home)
        if (a.title.startsWith(start) || a.excerpt.contains(start.left(20)))
            return true;
    return false;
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
        if (text && item->property("truncated").toBool() && !isSiteText(item->property("text").toString()))
            found << u"cut short: "_s + describe(item);
        if (text && item->property("contentWidth").toReal() > item->width() + 1
            && item->property("wrapMode").toInt() == 0 && item->property("elide").toInt() == Qt::ElideNone)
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
    for (const char *screen : {"home", "home, less motion", "sections", "radio", "search", "account", "options",
                               "login", "register", "article", "saved"})
        for (const auto &[name, size] : sizes)
            QTest::addRow("%s %s", screen, name) << QString::fromLatin1(screen) << size;
}

void TestScreenshotsTextScale::screenKeepsItsTextsWhole()
{
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    // The ticker then shows one headline at a time, which must fit too.
    Storage::setReducedMotion(screen == u"home, less motion"_s);
    if (screen == u"home, less motion"_s)
        screen = u"home"_s;
    QQuickWindow *window = m_app.load(size.width(), size.height());
    QVERIFY(window);
    QTRY_COMPARE(window->size(), size);
    static const QStringList tabs{u"home"_s, u"sections"_s, u"radio"_s, u"search"_s, u"account"_s};
    static const QHash<QString, Navigator::Route> pages{{u"options"_s, Navigator::Options},
                                                        {u"login"_s, Navigator::Login},
                                                        {u"register"_s, Navigator::Register},
                                                        {u"saved"_s, Navigator::Saved}};
    if (tabs.contains(screen)) {
        QVERIFY(m_app.showTab(int(tabs.indexOf(screen))));
    } else if (screen == u"article"_s) {
        QVERIFY(Nav::article(m_home.constFirst()));
        QTRY_VERIFY(m_app.topPage(true) && m_app.topPage(true)->objectName() == u"articleScreen"_s);
    } else {
        QVERIFY(AppScope::instance()->navigator()->open(pages.value(screen)));
        QTRY_VERIFY(m_app.topPage(true) && m_app.topPage(true)->objectName() != u"rootScaffold"_s);
    }
    // Settled: the site's refusal shown, no page sliding.
    QVERIFY(m_app.save(u"textscale-%1%2-%3x%4"_s.arg(screen, Storage::reducedMotion() ? u"-still"_s : QString())
                           .arg(size.width())
                           .arg(size.height())));
    const QStringList found = faults(window);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestScreenshotsTextScale::shapesAreDrawnWhole_data()
{
    QTest::addColumn<QByteArray>("shape");
    // Where a whole one puts ink: a house in every quarter of its box; the
    // still spinner's arc at the top, on the end side.
    QTest::addColumn<QList<int>>("inked");
    QTest::newRow("icon") << QByteArray("KIcon { name: 'home_round'; size: 48; color: '#ff0000' }")
                          << QList<int>{0, 1, 2, 3};
    QTest::newRow("spinner") << QByteArray("KSpinner { size: 48; strokeWidth: 8; color: '#ff0000'; running: false }")
                             << QList<int>{1};
}

// Icons and the spinner are whole at a fractional scale, on either scene
// graph (the software one once drew only a corner of what it put in a layer).
void TestScreenshotsTextScale::shapesAreDrawnWhole()
{
    QFETCH(QByteArray, shape);
    QFETCH(QList<int>, inked);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Kivora\nRectangle { width: 120; height: 120; color: 'white'\n"
        "  Item { objectName: 'box'; x: 30; y: 30; width: 48; height: 48\n    "
            + shape + " } }",
        QUrl(u"qrc:/test/Shapes.qml"_s));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(120, 120);
    root->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem *box = root->findChild<QQuickItem *>(u"box"_s);
    QVERIFY(box);
    QImage shot;
    const auto inkIn = [&](int quarter) {
        // Device pixels (the software scene graph's grab does not say so).
        const qreal dpr = qreal(shot.width()) / window.width();
        const QRectF r(box->mapToScene(QPointF((quarter % 2) * 24, (quarter / 2) * 24)), QSizeF(24, 24));
        int red = 0;
        for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr); ++y)
            for (int x = int(r.left() * dpr); x < int(r.right() * dpr); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 90 ? 1 : 0;
            }
        return red;
    };
    const auto whole = [&] {
        shot = window.grabWindow();
        return std::all_of(inked.cbegin(), inked.cend(), [&](int quarter) { return inkIn(quarter) > 40; });
    };
    QTRY_VERIFY2(whole(),
                 qPrintable(u"ink by quarter: %1 %2 %3 %4"_s.arg(inkIn(0)).arg(inkIn(1)).arg(inkIn(2)).arg(inkIn(3))));
    QVERIFY(AppWindow::save(&window, u"textscale-shape-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag()))));
}

int main(int argc, char *argv[])
{
    // Set before the application exists, as the desktop's setting would be:
    // on X11 the logical DPI that Xft.dpi gives; on Windows the scale factor
    // that the system's text size becomes.
#ifdef Q_OS_WIN
    qputenv("QT_SCALE_FACTOR", "1.5");
#else
    qputenv("QT_FONT_DPI", "144");
#endif
    QGuiApplication app(argc, argv);
    TestScreenshotsTextScale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshots_textscale.moc"
