// The look in a real window (run under Xvfb, never the offscreen platform,
// which drops Material elevation): the root screen and a gallery of the
// shared views in light and dark at 719 and 720 px, saved as PNG files into
// $KIVORA_SCREENSHOTS (default build/screenshots) to be looked at. Along the
// way: the layout facts of those pictures, taps on a card and on the chip
// inside it, and a theme switch that keeps the navigation stack.

#include "app_window.h"
#include "state/app_scope.h"
#include "fake_server.h"
#include "state/navigation.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Loads the app's root window or a test gallery page, drives it with synthesised mouse input, and
// checks item geometry, navigation depth and single pixels of grabbed frames. Start-up draws the
// card pictures once and hands them to a local HTTP server; the article list points its image URLs
// at that server, so the gallery fetches them over the network. Each test sets the theme before it
// loads a window, and the window is closed after each test row. Navigation is read from the
// application-wide scope, so tests that navigate first establish or expect a stack depth of 1.
Q_IMPORT_QML_PLUGIN(KivoraPlugin)

namespace {

// Sets only id, name and taxonomy; whatever else a Term holds keeps its default. Without a third
// argument the term is a category, so a tag must name its taxonomy.
Term term(qint64 id, const QString &name, const QString &taxonomy = QStringLiteral("category"))
{
    Term t;
    t.id = id;
    t.name = name;
    t.taxonomy = taxonomy;
    return t;
}

} // namespace

// Qt Test finds the private slots through the meta-object: initTestCase() runs once, init() and
// cleanup() run around every test and every data row, and a slot ending in _data supplies rows to
// the slot it is named after. Renaming one of a pair breaks that link.
class TestScreenshotsLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rootScaffold_data();
    void rootScaffold();
    void gallery_data();
    void gallery();
    void cardAndChipTaps();
    void themeSwitchKeepsTheStack();
    void hoverStaysInsideTheTile();

private:
    QQuickWindow *loadApp(int width, int height) { return m_app.load(width, height); }
    QQuickWindow *loadGallery(int width, int height);
    // QVERIFY returns only from this helper. A failed save marks the test as failed, but the
    // calling test carries on with its next line.
    void save(const QString &name) { QVERIFY(m_app.save(name)); }
    QList<Article> articles();

    // The cards' pictures, served over http as the site serves its own.
    FakeServer m_server;
    // PNG bytes keyed by URL path with the leading slash, such as "/wide.png". Filled in
    // initTestCase() and read by the server's handler.
    QHash<QString, QByteArray> m_pictures;
    AppWindow m_app;
};

void TestScreenshotsLook::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Icons: ")));
}

// Builds the shared fixtures. prepare() reports what is missing as text, and an empty string means
// the run can go on; otherwise that text becomes the failure message.
void TestScreenshotsLook::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // Pictures for the cards: two gradients, landscape and portrait.
    const struct
    {
        const char *file;
        QSize size;
        QColor from, to;
    } pictures[] = {
        {"wide.png", {800, 450}, QColor(0x0F766E), QColor(0xF59E0B)},
        {"tall.png", {300, 400}, QColor(0x7C3AED), QColor(0xEC4899)},
    };
    for (const auto &p : pictures) {
        QImage image(p.size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, p.size.width(), p.size.height());
        gradient.setColorAt(0, p.from);
        gradient.setColorAt(1, p.to);
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.setPen(Qt::NoPen);
        // A translucent circle two thirds across and half way down, with integer arithmetic: the
        // 800x450 picture gets centre (533, 225) and radius 112, the 300x400 one centre (200, 200)
        // and radius 100. It makes cropping or stretching visible in the saved pictures.
        painter.drawEllipse(QPoint(p.size.width() * 2 / 3, p.size.height() / 2), p.size.height() / 4,
                            p.size.height() / 4);
        // Painting has to be finished before the image is encoded below.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        m_pictures.insert(u'/' + QLatin1String(p.file), bytes);
    }
    // Answers from m_pictures by path alone; an unknown path gets a 404 with an empty JSON object.
    m_server.setHandler([this](const FakeServer::Request &request) {
        if (!m_pictures.contains(request.url.path()))
            return FakeServer::json("{}", 404);
        FakeServer::Reply reply;
        reply.contentType = "image/png";
        reply.body = m_pictures.value(request.url.path());
        return reply;
    });
}

void TestScreenshotsLook::cleanup()
{
    m_app.close();
}

// Built afresh on each call because the dates are offsets from the current time: 25 minutes, 3
// hours, 2 days and 50 seconds ago. The entries differ on purpose in title length, excerpt,
// picture field, view count and terms. cardAndChipTaps() relies on the first one: article 901 with
// category 5.
QList<Article> TestScreenshotsLook::articles()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString wide = m_server.baseUrl().toString() + QStringLiteral("/wide.png");
    const QString tall = m_server.baseUrl().toString() + QStringLiteral("/tall.png");
    QList<Article> list(4);
    list[0].id = 901;
    list[0].title = QStringLiteral("مجلس الوزراء يقرّ خطة وطنية لتطوير النقل العام في المدن الكبرى خلال خمس سنوات");
    list[0].excerpt = QStringLiteral(
        "أعلنت الحكومة اليوم عن حزمة مشاريع تشمل خطوط حافلات سريعة وقطارات خفيفة تربط الأحياء بمراكز العمل، بتمويل "
        "مشترك مع القطاع الخاص.");
    list[0].date = now.addSecs(-25 * 60);
    list[0].leadImageUrl = wide;
    list[0].views = 12840;
    list[0].terms = {term(5, QStringLiteral("محليات")), term(40, QStringLiteral("نقل"), QStringLiteral("post_tag"))};

    list[1].id = 902;
    list[1].title = QStringLiteral(
        "المنتخب يتأهل إلى نهائي البطولة بعد فوز مثير بركلات الترجيح في مباراة امتدت إلى الأشواط الإضافية وحبست أنفاس "
        "الجماهير حتى اللحظة الأخيرة من اللقاء");
    list[1].date = now.addSecs(-3 * 3600);
    list[1].cardImageUrl = tall;
    list[1].views = 950;
    list[1].terms = {term(7, QStringLiteral("رياضة"))};

    // No category, no views, no picture.
    list[2].id = 903;
    list[2].title = QStringLiteral("ارتفاع أسعار الذهب مع تراجع الدولار");
    list[2].date = now.addDays(-2);

    list[3].id = 904;
    list[3].title = QStringLiteral("معرض الكتاب يفتح أبوابه بمشاركة ثلاثمئة دار نشر");
    list[3].excerpt = QString();
    list[3].date = now.addSecs(-50);
    list[3].leadImageUrl = QString();
    list[3].cardImageUrl = wide;
    list[3].views = 3;
    list[3].terms = {term(9, QStringLiteral("ثقافة"))};
    return list;
}

// Returns null when Gallery.qml cannot be found, so callers must check the window before using it.
// The articles are wrapped as variants and passed in under the name "articles".
QQuickWindow *TestScreenshotsLook::loadGallery(int width, int height)
{
    QVariantList list;
    for (const Article &a : articles())
        list << QVariant::fromValue(a);
    const QString gallery = QFINDTESTDATA("look/Gallery.qml");
    if (gallery.isEmpty())
        return nullptr;
    return m_app.loadFile(QUrl::fromLocalFile(gallery), width, height, {{QStringLiteral("articles"), list}});
}

void TestScreenshotsLook::rootScaffold_data()
{
    // Two modes times two widths give four rows, "light 719" to "dark 720". Column names and types
    // must match the QFETCH calls in both rootScaffold() and gallery().
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<int>("width");
    for (const auto mode : {ThemeProvider::Light, ThemeProvider::Dark})
        for (const int width : {719, 720})
            QTest::addRow("%s %d", mode == ThemeProvider::Light ? "light" : "dark", width) << mode << width;
}

void TestScreenshotsLook::rootScaffold()
{
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(int, width);
    QVERIFY(AppWindow::setTheme(mode));
    QQuickWindow *window = loadApp(width, 640);
    QVERIFY(window);
    QTRY_COMPARE(window->width(), width);

    auto *scaffold = window->findChild<QQuickItem *>(QStringLiteral("rootScaffold"));
    auto *rail = window->findChild<QQuickItem *>(QStringLiteral("navigationRail"));
    auto *bar = window->findChild<QQuickItem *>(QStringLiteral("bottomBar"));
    QVERIFY(scaffold && rail && bar);
    // The layout changes exactly at 720: at 719 the bottom bar shows and the rail is hidden, at
    // 720 the reverse.
    const bool wide = width >= 720;
    QTRY_COMPARE(rail->isVisible(), wide);
    QCOMPARE(bar->isVisible(), !wide);
    if (wide) {
        const QRectF r = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
        // The rail sits against the right edge and fills the full height, as expected of a
        // right-to-left layout.
        QCOMPARE(r.right(), qreal(width));
        QCOMPARE(r.height(), qreal(window->height()));
    } else {
        const QRectF b = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        QCOMPARE(b.bottom(), qreal(window->height()));
        QCOMPARE(b.width(), qreal(width));
    }
    // What the window shows: the page background in the middle of the tab,
    // and the theme's bar colour at the top.
    m_app.settle();
    const QImage shot = window->grabWindow();
    const AppTheme::Data theme = mode == ThemeProvider::Dark ? AppTheme::dark() : AppTheme::light();
    // Both sample points lie 10 px from the left edge, the side away from the rail. They must stay
    // clear of text and icons, or the comparison with a plain theme colour fails.
    QCOMPARE(shot.pixelColor(10, 120), theme[AppTheme::PageBackground]);
    QCOMPARE(shot.pixelColor(10, 5), theme[AppTheme::BarBackground]);

    save(QStringLiteral("scaffold-%1-%2").arg(mode == ThemeProvider::Light ? "light" : "dark").arg(width));
}

void TestScreenshotsLook::gallery_data()
{
    rootScaffold_data();
}

void TestScreenshotsLook::gallery()
{
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(int, width);
    QVERIFY(AppWindow::setTheme(mode));
    QQuickWindow *window = loadGallery(width, 980);
    QVERIFY(window);
    QTRY_COMPARE(window->width(), width);
    // The large card's picture arrives over http.
    auto *card = window->findChild<QQuickItem *>(QStringLiteral("largeCard"));
    QVERIFY(card);
    QQuickItem *picture = nullptr;
    // More than one item may be called "picture". property() gives an invalid variant for a name
    // the item lacks, so only an item that has "ready" is taken, and the last match wins.
    for (QQuickItem *item : card->findChildren<QQuickItem *>(QStringLiteral("picture")))
        if (item->property("ready").isValid())
            picture = item;
    QVERIFY(picture);
    // Saving earlier could capture the card without its picture.
    QTRY_VERIFY_WITH_TIMEOUT(picture->property("ready").toBool(), 5000);
    save(QStringLiteral("gallery-%1-%2").arg(mode == ThemeProvider::Light ? "light" : "dark").arg(width));
}

void TestScreenshotsLook::cardAndChipTaps()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QQuickWindow *window = loadGallery(720, 980);
    QVERIFY(window);
    Navigator *navigator = AppScope::instance()->navigator();
    QTRY_COMPARE(navigator->depth(), 1);

    auto *card = window->findChild<QQuickItem *>(QStringLiteral("largeCard"));
    QVERIFY(card);
    // QML type names carry a generated suffix, so the class name is matched by its prefix. The
    // cast on the null return keeps both return types the same, which the lambda's deduced return
    // type needs.
    auto *chip = [card] {
        for (QQuickItem *item : card->findChildren<QQuickItem *>())
            if (item->inherits("CategoryChip_QMLTYPE")
                || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("CategoryChip")))
                return item;
        return static_cast<QQuickItem *>(nullptr);
    }();
    QVERIFY(chip);
    QTRY_VERIFY(chip->width() > 0);

    // The chip inside the card opens the category, and only that.
    QTest::mouseClick(window, Qt::LeftButton, {}, AppWindow::centreOf(chip));
    QTRY_COMPARE(navigator->depth(), 2);
    auto *stack = window->findChild<QObject *>(QStringLiteral("stack"));
    // Reads currentItem on every call, so the same lambda still gives the right page after each
    // push or pop.
    auto top = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
    QCOMPARE(top()->objectName(), QStringLiteral("feedScreen"));
    QCOMPARE(top()->property("title").toString(), QStringLiteral("محليات"));
    QCOMPARE(top()->property("categoryId").toInt(), 5);
    QCOMPARE(top()->property("tagId").toInt(), 0);
    QVERIFY(navigator->pop());
    QTRY_COMPARE(navigator->depth(), 1);
    QTRY_VERIFY(card->isVisible());
    // The card can be visible again before the page is at rest, and the next click is aimed at
    // coordinates mapped from the card's current position.
    QTest::qWait(400);

    // Anywhere else on the card opens the article.
    const QPoint title = card->mapToScene(QPointF(card->width() / 2, card->height() * 0.75)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, title);
    QTRY_COMPARE(navigator->depth(), 2);
    QCOMPARE(top()->objectName(), QStringLiteral("articleScreen"));
    QCOMPARE(top()->property("article").value<Article>().id, 901);
}

void TestScreenshotsLook::themeSwitchKeepsTheStack()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QQuickWindow *window = loadApp(900, 640);
    QVERIFY(window);
    Navigator *navigator = AppScope::instance()->navigator();
    QVERIFY(Nav::author(3, QStringLiteral("سارة")));
    QTRY_COMPARE(navigator->depth(), 2);
    QTest::qWait(500);

    AppScope::instance()->theme()->set(ThemeProvider::Dark);
    // The spy counts only what is emitted after it is created, so this relies on the switch ending
    // later, from the event loop.
    QSignalSpy finished(AppTheme::instance(), &AppTheme::switchFinished);
    QVERIFY(finished.wait(2000));
    QTest::qWait(100);
    QCOMPARE(navigator->depth(), 2);
    // The pushed page itself has turned dark.
    const QImage shot = window->grabWindow();
    // Depth alone would not show that a page already on the stack was repainted; the pixel does.
    QCOMPARE(shot.pixelColor(10, 200), AppTheme::dark()[AppTheme::PageBackground]);
    QVERIFY(navigator->pop());
    QTRY_COMPARE(navigator->depth(), 1);
}

void TestScreenshotsLook::hoverStaysInsideTheTile()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QQuickWindow *window = loadGallery(900, 980);
    QVERIFY(window);
    auto *tile = window->findChild<QQuickItem *>(QStringLiteral("tile"));
    QVERIFY(tile);
    QTRY_VERIFY(tile->height() > 0);
    QTest::qWait(300);

    // Points in the empty margin of the tile, and of the rows above and below it.
    const QRectF box = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
    // A tile at left 0, top 100, 900 wide and 80 high gives x = 405, with inside at y 104, below
    // at y 186 and above at y 92.
    const int x = int(box.left() + box.width() * 0.45);
    const QPoint inside(x, int(box.top()) + 4);
    const QPoint below(x, int(box.bottom()) + 6);
    const QPoint above(x, int(box.top()) - 8);
    // Taken before the pointer moves onto the tile, as the reference for all three points.
    const QImage before = window->grabWindow();

    QTest::mouseMove(window, box.center().toPoint());
    // Each retry grabs a new frame. Seeing the colour change first proves that hover took effect;
    // without it the unchanged points outside would prove nothing.
    QTRY_VERIFY(window->grabWindow().pixelColor(inside) != before.pixelColor(inside));
    QTest::qWait(800); // the hover wave has grown to its full size
    const QImage hovered = window->grabWindow();
    QCOMPARE(hovered.pixelColor(below), before.pixelColor(below));
    QCOMPARE(hovered.pixelColor(above), before.pixelColor(above));
    QTest::mouseMove(window, QPoint(2, 2));
}

// Supplies main() with a GUI application. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestScreenshotsLook)
#include "tst_screenshots_look.moc"
