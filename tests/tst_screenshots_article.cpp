// The article screen in a real window (Xvfb, xcb), showing the local demo
// site's rich article, opened by id as the article-opening handler does:
// its header picture, byline, quotation, figure, lists, tags, reactions and
// related strip, checked for their layout facts and saved as PNG files into
// $KIVORA_SCREENSHOTS (default build/screenshots) to be looked at. Also the
// error view of an id the site does not know. Then the bodies real sites
// publish (tests/bodies: tables, galleries, players, lists, inline
// formatting, code, mixed languages, pictures that fail), each opened as an
// article with its pictures taken from the site's media, checked for what
// the reader sees and photographed from top to bottom; and a body nested
// 200,000 levels deep, during whose parsing the screen keeps answering.

#include "app_window.h"
#include "private_storage.h"
#include "state/app_scope.h"
#include "screens/article_screen.h"
#include "utils/url_launcher.h"
#include "state/navigation.h"
#include "services/api.h"
#include "services/storage.h"
#include "site_admin.h"
#include "site_env.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "utils/coro.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <functional>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

class TestScreenshotsArticle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void richArticle_data();
    void richArticle();
    void unknownId();
    void bodies_data();
    void bodies();
    void deepBody();
    void protectedPost();

private:
    QQuickItem *openArticle(QQuickWindow *window, const Article &article);
    QList<QQuickItem *> findAll(QQuickItem *root, const QString &name) const { return m_app.shownAll(name, root); }
    void saveBody(QQuickItem *page, const QString &name);
    QQuickWindow *loadApp(int width, int height) { return m_app.load(width, height); }
    QQuickItem *openById(QQuickWindow *window, qint64 id);
    QQuickItem *find(QQuickItem *root, const QString &name) const { return m_app.find(name, root); }
    void save(const QString &name) { QVERIFY(m_app.save(name)); }

    PrivateStorage m_storage;
    AppWindow m_app;
    std::unique_ptr<Api> m_api;
    std::optional<Article> m_rich;
};

void TestScreenshotsArticle::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
}

void TestScreenshotsArticle::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora article screenshots"_s));
    // The screens reach the site through the shared client, as in the app.
    if (!SiteEnv::siteUrl().isEmpty()) {
        m_api = std::make_unique<Api>(SiteEnv::siteUrl());
        AppScope::instance()->setApi(m_api.get());
    }
}

void TestScreenshotsArticle::cleanup()
{
    m_app.close();
}

QQuickItem *TestScreenshotsArticle::openById(QQuickWindow *window, qint64 id)
{
    // The same page the article-opening handler pushes: the id alone.
    Q_UNUSED(window);
    return Nav::articleById(id) ? m_app.topPage() : nullptr;
}

void TestScreenshotsArticle::richArticle_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<int>("width");
    QTest::newRow("light 720") << ThemeProvider::Light << 720;
    QTest::newRow("dark 1100") << ThemeProvider::Dark << 1100;
}

void TestScreenshotsArticle::richArticle()
{
    REQUIRE_SITE();
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(int, width);
    if (!m_rich) {
        ApiArticleQuery query;
        query.search = u"الاستراتيجية الوطنية للذكاء الاصطناعي"_s;
        for (const Article &a : blockingWait(m_api->fetchArticles(query)).items)
            if (a.link.endsWith(u"/national-ai-strategy/"))
                m_rich = a;
        QVERIFY2(m_rich, "the demo site's rich article is missing");
    }
    QVERIFY(AppWindow::setTheme(mode));
    QQuickWindow *window = loadApp(width, 1150);
    QVERIFY(window);
    QQuickItem *page = openById(window, m_rich->id);
    QVERIFY(page);
    QCOMPARE(page->objectName(), u"articleScreen"_s);

    // Fetched, then titled after its section, with the share action.
    QTRY_VERIFY_WITH_TIMEOUT(find(page, u"articleBody"_s), 10000);
    QTest::qWait(200); // the body's delegates
    const QString section = m_rich->primaryCategory()->name;
    QTRY_COMPARE(page->property("title").toString(), section);
    QQuickItem *share = find(page, u"appBarShare"_s);
    QVERIFY(share && share->isVisible());

    auto *body = find(page, u"articleBody"_s);
    auto *content = find(page, u"articleContent"_s);
    QVERIFY(body && content);
    const QRectF bodyRect = AppWindow::sceneRect(body);

    // The header picture at 16:9, the title and the byline at the start edge.
    QQuickItem *header = find(page, u"headerImage"_s);
    QVERIFY(header && header->isVisible());
    QCOMPARE(qRound(header->height()), qRound(header->width() * 9 / 16));
    QQuickItem *title = find(page, u"articleTitle"_s);
    QCOMPARE(title->property("text").toString(), m_rich->title);
    QVERIFY(find(page, u"dateChip"_s)->isVisible());
    QVERIFY(find(page, u"readingChip"_s)->isVisible());
    QCOMPARE(find(page, u"authorChip"_s)->isVisible(), !m_rich->authorName.isEmpty());
    QVERIFY(!find(page, u"sourceChip"_s)->isVisible());

    // The quotation: a 3-px bar in the link colour on the right (start)
    // side, text 14 inside it, 8 of padding above and below.
    QQuickItem *quote = find(content, u"quote"_s);
    QQuickItem *bar = find(content, u"quoteBar"_s);
    QVERIFY(quote && bar);
    const QRectF q = AppWindow::sceneRect(quote), b = AppWindow::sceneRect(bar);
    QCOMPARE(b.width(), 3.0);
    QCOMPARE(b.right(), q.right());
    QCOMPARE(b.height(), q.height());
    QCOMPARE(bar->property("color").value<QColor>(), AppTheme::link());
    QQuickItem *quoted = find(quote, u"paragraph"_s);
    QVERIFY(quoted);
    const QRectF t = AppWindow::sceneRect(quoted);
    QCOMPARE(t.right(), b.left() - 14);
    QCOMPARE(t.top(), q.top() + 8);

    // The figure's picture arrives from the site, with its caption under it.
    QQuickItem *picture = find(content, u"contentPicture"_s);
    QVERIFY(picture);
    QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1 /* Image.Ready */, 10000);
    QVERIFY(picture->height() > 0);
    QVERIFY(AppWindow::sceneRect(picture).width() <= AppWindow::sceneRect(content).width() + 0.5);
    QQuickItem *caption = find(content, u"caption"_s);
    QVERIFY(caption && caption->isVisible());
    QTRY_VERIFY(AppWindow::sceneRect(caption).top()
                >= AppWindow::sceneRect(picture).bottom()); // after the layout settles

    // The two tags as chips, and the reactions bar.
    QQuickItem *tags = find(page, u"tags"_s);
    QVERIFY(tags && tags->isVisible());
    QStringList tagLabels;
    for (QQuickItem *chip : tags->childItems())
        if (chip->property("text").isValid())
            tagLabels << chip->property("text").toString();
    QCOMPARE(tagLabels.size(), m_rich->tags().size());
    for (const QString &label : tagLabels)
        QVERIFY2(label.startsWith(u'#'), qPrintable(label));
    QVERIFY(find(page, u"reactionsBar"_s));

    // Nothing runs past the right or left edge of the body.
    const std::function<void(QQuickItem *)> within = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible() || child->width() <= 0)
                continue;
            const QRectF r = AppWindow::sceneRect(child);
            QVERIFY2(r.left() >= bodyRect.left() - 0.5 && r.right() <= bodyRect.right() + 0.5,
                     qPrintable(child->objectName()));
            within(child);
        }
    };
    within(content);

    const QString name = u"article-%1-%2"_s.arg(mode == ThemeProvider::Light ? "light" : "dark").arg(width);
    save(name + u"-top"_s);
    // Down to the quotation and the figure, then to the foot of the article.
    const auto scrollTo = [&](QQuickItem *item) {
        const qreal y = body->property("contentY").toReal() + AppWindow::sceneRect(item).top() - bodyRect.top() - 16;
        const qreal most = body->property("contentHeight").toReal() - body->height();
        body->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, most)));
    };
    scrollTo(find(content, u"figure"_s));
    save(name + u"-figure"_s);
    // The related strip appears once its request succeeds.
    QQuickItem *related = find(page, u"related"_s);
    QVERIFY(related);
    QTRY_VERIFY_WITH_TIMEOUT(related->isVisible(), 10000);
    scrollTo(tags);
    // The reaction options open under the bar.
    QQuickItem *trigger = find(page, u"reactionTrigger"_s);
    QVERIFY(trigger);
    QTest::qWait(300);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      trigger->mapToScene(QPointF(trigger->width() / 2, trigger->height() / 2)).toPoint());
    QQuickItem *options = find(page, u"options"_s);
    QTRY_VERIFY(options->height() > 40);
    save(name + u"-foot"_s);

    // The bar's share button raises the share sheet over the article.
    QQuickItem *shareButton = find(page, u"shareButton"_s);
    QVERIFY(shareButton);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      shareButton->mapToScene(QPointF(shareButton->width() / 2, shareButton->height() / 2)).toPoint());
    QTRY_VERIFY(find(window->contentItem(), u"shareTitle"_s)
                && find(window->contentItem(), u"shareTitle"_s)->isVisible());
    save(name + u"-share"_s);
}

void TestScreenshotsArticle::unknownId()
{
    REQUIRE_SITE();
    AppScope::instance()->theme()->set(ThemeProvider::Light);
    QQuickWindow *window = loadApp(720, 700);
    QVERIFY(window);
    QQuickItem *page = openById(window, 987654321);
    QVERIFY(page);
    // The error view, titled "مقال" and without a share action.
    const std::function<bool(QQuickItem *)> showsError = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).startsWith(u"KError") || showsError(child))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsError(page), 10000);
    QCOMPARE(page->property("title").toString(), u"مقال"_s);
    QVERIFY(!find(page, u"appBarShare"_s)->isVisible());
    save(u"article-unknown-id"_s);
}

QQuickItem *TestScreenshotsArticle::openArticle(QQuickWindow *window, const Article &article)
{
    Q_UNUSED(window);
    return AppScope::instance()->navigator()->open(Navigator::Article, {{u"article"_s, QVariant::fromValue(article)}})
               ? m_app.topPage()
               : nullptr;
}

// The article's body from its top to its end, one window at a time.
void TestScreenshotsArticle::saveBody(QQuickItem *page, const QString &name)
{
    QQuickItem *body = find(page, u"articleBody"_s);
    QQuickItem *content = find(page, u"articleContent"_s);
    const qreal step = body->height() - 80;
    const qreal top = body->property("contentY").toReal() + AppWindow::sceneRect(content).top()
                      - AppWindow::sceneRect(body).top() - 16;
    const qreal most = body->property("contentHeight").toReal() - body->height();
    for (int shot = 0; shot < 5; ++shot) {
        const qreal y = std::clamp(top + shot * step, 0.0, std::max(0.0, most));
        body->setProperty("contentY", y);
        save(name + u"-%1"_s.arg(shot + 1));
        if (y >= most || top + (shot + 1) * step > top + content->height())
            break;
    }
}

void TestScreenshotsArticle::bodies_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("table") << u"table"_s << u"أسعار المحروقات الجديدة وترتيب الدوري"_s;
    QTest::newRow("classic gallery") << u"classic-gallery"_s << u"معرض الكتاب يفتح أبوابه"_s;
    QTest::newRow("block gallery") << u"block-gallery"_s << u"مهرجان الزيتون بالصور"_s;
    QTest::newRow("embeds") << u"embeds"_s << u"المؤتمر الصحفي لوزير المالية"_s;
    QTest::newRow("lists") << u"lists"_s << u"كيف تسجّل في ماراثون المدينة"_s;
    QTest::newRow("inline") << u"inline"_s << u"Mark<sup>up</sup> و<b>تنسيق</b> النص"_s;
    QTest::newRow("pre") << u"pre"_s << u"إعداد الخادم خطوة بخطوة"_s;
    QTest::newRow("mixed direction") << u"mixed-direction"_s << u"Budget 2024: what changes for families"_s;
    QTest::newRow("broken picture") << u"broken-picture"_s << u""_s;
}

void TestScreenshotsArticle::bodies()
{
    REQUIRE_SITE();
    QFETCH(QString, file);
    QFETCH(QString, title);

    // The fixtures' pictures, replaced by the site's own.
    ApiRequestOptions options;
    options.query = {{u"per_page"_s, u"20"_s}};
    const ApiResponse media = blockingWait(m_api->requestTask("GET", u"/wp/v2/media"_s, options));
    QStringList pictures;
    for (const Json &item : media.body)
        if (item.value("mime_type", std::string()).starts_with("image/"))
            pictures << QString::fromStdString(item.value("source_url", std::string()));
    QVERIFY(!pictures.isEmpty());
    QFile source(QStringLiteral(KIVORA_TESTS_DIR "/bodies/") + file + u".html"_s);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(source.readAll());
    static const QRegularExpression fixturePicture(
        u"https://news\\.example/wp-content/uploads/[^\"'\\s<>]+\\.(jpg|png)"_s);
    int next = 0;
    for (QRegularExpressionMatch m = fixturePicture.match(html); m.hasMatch();
         m = fixturePicture.match(html, m.capturedStart()))
        html.replace(m.capturedStart(), m.capturedLength(), pictures[next++ % pictures.size()]);

    Json post = Json::object();
    static int made = 0;
    post["id"] = 990000 + ++made; // an id the site does not have
    post["title"] = {{"rendered", title.toStdString()}};
    post["content"] = {{"rendered", html.toStdString()}, {"protected", false}};
    post["link"] = "https://news.example/" + file.toStdString() + "/";
    const Article article = Article::fromJson(post);

    QStringList opened;
    UrlLauncher::instance()->setOpener([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    AppScope::instance()->theme()->set(ThemeProvider::Light);
    QQuickWindow *window = loadApp(720, 1000);
    QVERIFY(window);
    QQuickItem *page = openArticle(window, article);
    QVERIFY(page);
    QTRY_VERIFY(!window->findChild<QObject *>(u"rootNavigator"_s)->property("busy").toBool()); // in place
    QTRY_VERIFY_WITH_TIMEOUT(
        find(page, u"articleContent"_s) && find(page, u"articleContent"_s)->property("ready").toBool(), 10000);
    QQuickItem *content = find(page, u"articleContent"_s);
    QQuickItem *titleItem = find(page, u"articleTitle"_s);
    QCOMPARE(titleItem->property("text").toString(), article.displayTitle());
    // Nothing keeps spinning once the pictures have had their time.
    QTRY_VERIFY_WITH_TIMEOUT(findAll(content, u"pictureSpinner"_s).isEmpty(), 25000);
    const QRectF column = AppWindow::sceneRect(content);

    if (file == u"table") {
        const QList<QQuickItem *> tables = findAll(content, u"table"_s);
        QCOMPARE(tables.size(), 2);
        for (QQuickItem *table : tables) {
            // Cells of a column line up from row to row; header cells are
            // tinted and bold; every cell is inside the table's own strip.
            QMap<int, QRectF> columnRects;
            const QList<QQuickItem *> cells = findAll(table, u"tableCell"_s) + findAll(table, u"tableHeaderCell"_s);
            for (QQuickItem *cell : cells) {
                if (cell->property("span").toInt() != 1)
                    continue;
                const QRectF r = AppWindow::sceneRect(cell);
                const int c = cell->property("column").toInt();
                if (columnRects.contains(c)) {
                    QCOMPARE(r.left(), columnRects[c].left());
                    QCOMPARE(r.width(), columnRects[c].width());
                } else {
                    columnRects[c] = r;
                }
            }
            QVERIFY(columnRects.size() >= 4);
            for (QQuickItem *header : findAll(table, u"tableHeaderCell"_s))
                QVERIFY(header->childItems().constFirst()->property("text").toString().contains(u"<b>"_s));
        }
        // The Arabic table runs from the right and fills the column; the
        // wide English one runs from the left and scrolls sideways.
        QQuickItem *arabic = tables[0], *english = tables[1];
        const auto columnLeft = [&](QQuickItem *table, int c) {
            for (QQuickItem *cell : findAll(table, u"tableHeaderCell"_s))
                if (cell->property("column").toInt() == c)
                    return AppWindow::sceneRect(cell).left();
            return -1.0;
        };
        QVERIFY(columnLeft(arabic, 0) > columnLeft(arabic, 1));
        QVERIFY(columnLeft(english, 0) < columnLeft(english, 1));
        QQuickItem *arabicScroll = find(arabic, u"tableScroll"_s), *englishScroll = find(english, u"tableScroll"_s);
        // Columns are measured once their cells are laid out, a moment later.
        QTRY_VERIFY(englishScroll->property("interactive").toBool());
        QTRY_VERIFY(std::abs(arabicScroll->property("contentWidth").toReal() - arabicScroll->width()) < 1);
        QVERIFY(!arabicScroll->property("interactive").toBool());
        QVERIFY(englishScroll->property("contentWidth").toReal() > englishScroll->width());
        QVERIFY(AppWindow::sceneRect(englishScroll).right() <= column.right() + 0.5);
        // A link in a cell opens in the browser.
        bool linked = false;
        for (QQuickItem *cell : findAll(arabic, u"tableCell"_s))
            linked = linked
                     || cell->childItems().constFirst()->property("text").toString().contains(
                         u"href=\"https://energy.example/prices\""_s);
        QVERIFY(linked);
    } else if (file.endsWith(u"gallery"_s)) {
        const QList<QQuickItem *> items = findAll(content, u"galleryItem"_s);
        QCOMPARE(items.size(), file == u"classic-gallery" ? 5 : 7);
        // Three to a row at this width, the first at the right; a caption
        // under its own picture.
        QCOMPARE(AppWindow::sceneRect(items[1]).top(), AppWindow::sceneRect(items[0]).top());
        QCOMPARE(AppWindow::sceneRect(items[2]).top(), AppWindow::sceneRect(items[0]).top());
        QVERIFY(AppWindow::sceneRect(items[3]).top() > AppWindow::sceneRect(items[0]).bottom());
        QVERIFY(AppWindow::sceneRect(items[0]).left() > AppWindow::sceneRect(items[1]).left());
        QQuickItem *firstPicture = find(items[0], u"contentPicture"_s);
        QTRY_COMPARE_WITH_TIMEOUT(firstPicture->property("status").toInt(), 1 /* Image.Ready */, 10000);
        QQuickItem *caption = find(items[0], u"caption"_s);
        QVERIFY(caption && caption->isVisible());
        QVERIFY(AppWindow::sceneRect(caption).top() >= AppWindow::sceneRect(firstPicture).bottom());

        // A tap opens the picture large; the arrows go through them; Escape leaves.
        QQuickItem *body = find(page, u"articleBody"_s);
        body->setProperty("contentY", body->property("contentY").toReal() + AppWindow::sceneRect(items[0]).top()
                                          - AppWindow::sceneRect(body).top() - 40);
        QTest::qWait(200);
        QTest::mouseClick(window, Qt::LeftButton, {}, AppWindow::sceneRect(firstPicture).center().toPoint());
        QObject *viewer = content->findChild<QObject *>(u"pictureViewer"_s);
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->property("opened").toBool());
        QQuickItem *counter = find(window->contentItem(), u"viewerCounter"_s);
        QVERIFY(counter);
        QCOMPARE(counter->property("text").toString(), u"1 / %1"_s.arg(file == u"classic-gallery" ? 5 : 4));
        QTest::keyClick(window, Qt::Key_Left);
        QTRY_COMPARE(counter->property("text").toString(), u"2 / %1"_s.arg(file == u"classic-gallery" ? 5 : 4));
        QQuickItem *large = find(window->contentItem(), u"viewerPicture"_s);
        QTRY_COMPARE_WITH_TIMEOUT(large->property("status").toInt(), 1, 10000);
        save(u"body-"_s + file + u"-viewer"_s);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!viewer->property("opened").toBool());
    } else if (file == u"embeds") {
        const QList<QQuickItem *> cards = findAll(content, u"embedCard"_s);
        QCOMPARE(cards.size(), 6);
        // Its kind and the player's own title, so that several are told apart.
        QCOMPARE(find(cards[0], u"embedKind"_s)->property("text").toString(),
                 u"فيديو — المؤتمر الصحفي لوزير المالية"_s);
        QCOMPARE(find(cards[0], u"embedHost"_s)->property("text").toString(), u"youtube.com"_s);
        QCOMPARE(find(cards[2], u"embedKind"_s)->property("text").toString(), u"صوت"_s);
        QCOMPARE(find(cards[5], u"embedKind"_s)->property("text").toString(), u"محتوى مضمّن"_s);
        QQuickItem *body = find(page, u"articleBody"_s);
        QQuickItem *button = find(cards[0], u"embedOpen"_s);
        body->setProperty("contentY", body->property("contentY").toReal() + AppWindow::sceneRect(button).top()
                                          - AppWindow::sceneRect(body).top() - 100);
        QTest::qWait(200);
        QTest::mouseClick(window, Qt::LeftButton, {}, AppWindow::sceneRect(button).center().toPoint());
        QTRY_COMPARE(opened, QStringList{u"https://www.youtube.com/watch?v=Q8TXgCzxEnw"_s});
        // The bare address on its own line is a link.
        bool bare = false;
        for (QQuickItem *paragraph : findAll(content, u"paragraph"_s))
            bare = bare
                   || paragraph->property("text").toString().contains(
                       u"<a href=\"https://www.youtube.com/watch?v=J---aiyznGQ\""_s);
        QVERIFY(bare);
    } else if (file == u"lists") {
        // Every marker on one line in its gutter, beside its item's text.
        const QList<QQuickItem *> markers = findAll(content, u"listMarker"_s);
        const QList<QQuickItem *> texts = findAll(content, u"listItem"_s);
        QCOMPARE(markers.size(), texts.size());
        QVERIFY(markers.size() >= 30);
        QStringList shown;
        for (qsizetype i = 0; i < markers.size(); ++i) {
            QQuickItem *marker = markers[i];
            shown << marker->property("text").toString().mid(1);
            QVERIFY(marker->height() <= marker->property("lineHeight").toReal() + 0.5); // one line
            QVERIFY2(marker->property("contentWidth").toReal() <= marker->width() + 0.5, qPrintable(shown.constLast()));
            const QRectF m = AppWindow::sceneRect(marker), t = AppWindow::sceneRect(texts[i]);
            QCOMPARE(m.top(), t.top());
            QVERIFY(m.right() <= t.left() + 0.5 || m.left() >= t.right() - 0.5);
        }
        QVERIFY(shown.contains(u"13."_s));
        QVERIFY(shown.contains(u"b."_s));
        QVERIFY(shown.join(u' ').contains(u"3. 2. 1. 10. 9. 8. VII. VIII. XII. XIII."_s));
        // The English list runs from the left.
        QVERIFY(AppWindow::sceneRect(markers.constLast()).left() < AppWindow::sceneRect(texts.constLast()).left());
        QVERIFY(AppWindow::sceneRect(markers.constFirst()).left() > AppWindow::sceneRect(texts.constFirst()).left());
    } else if (file == u"pre") {
        const QList<QQuickItem *> blocks = findAll(content, u"preformatted"_s);
        QCOMPARE(blocks.size(), 2);
        QQuickItem *code = blocks[0]->childItems().constFirst();
        QVERIFY(code->property("interactive").toBool()); // the long line scrolls sideways
        QQuickItem *codeText = code->property("contentItem").value<QQuickItem *>()->childItems().constFirst();
        // Seven lines, none wrapped.
        QCOMPARE(qRound(codeText->height()), 7 * codeText->property("lineHeight").toInt());
        QCOMPARE(codeText->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
    } else if (file == u"mixed-direction") {
        QCOMPARE(titleItem->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
        QStringList aligns;
        for (QQuickItem *paragraph : findAll(content, u"paragraph"_s) + findAll(content, u"heading"_s)) {
            const int a = paragraph->property("effectiveHorizontalAlignment").toInt();
            aligns << (a == Qt::AlignLeft      ? u"left"_s
                       : a == Qt::AlignRight   ? u"right"_s
                       : a == Qt::AlignHCenter ? u"center"_s
                                               : u"?"_s);
        }
        // English left, Arabic right, as the site centres or aligns them;
        // the quotation's English too; the heading last.
        QCOMPARE(aligns, (QStringList{u"left"_s, u"right"_s, u"right"_s, u"left"_s, u"center"_s, u"center"_s, u"left"_s,
                                      u"left"_s, u"left"_s, u"left"_s, u"left"_s}));
    } else if (file == u"broken-picture") {
        // In place of each failed picture: a box of its laid-out size with
        // its description; the caption stays under it.
        QCOMPARE(titleItem->property("text").toString(), u"(بدون عنوان)"_s);
        QTRY_COMPARE_WITH_TIMEOUT(findAll(content, u"picturePlaceholder"_s).size(), 2, 10000);
        const QList<QQuickItem *> boxes = findAll(content, u"picturePlaceholder"_s);
        QCOMPARE(qRound(boxes[0]->height()), qRound(boxes[0]->width() * 576 / 1024));
        QCOMPARE(find(boxes[0], u"pictureAlt"_s)->property("text").toString(), u"قاعة المؤتمر ممتلئة بالحضور"_s);
        QCOMPARE(find(boxes[1], u"pictureAlt"_s)->property("text").toString(), u"شعار الوزارة"_s);
        QVERIFY(AppWindow::sceneRect(find(content, u"caption"_s)).top() >= AppWindow::sceneRect(boxes[0]).bottom());
    }
    // Nothing runs past the column, but for what scrolls inside it.
    for (QQuickItem *item : findAll(content, u"paragraph"_s) + findAll(content, u"embedCard"_s)
                                + findAll(content, u"table"_s) + findAll(content, u"figure"_s))
        QVERIFY2(AppWindow::sceneRect(item).left() >= column.left() - 0.5
                     && AppWindow::sceneRect(item).right() <= column.right() + 0.5,
                 qPrintable(item->objectName()));
    saveBody(page, u"body-"_s + file);
    UrlLauncher::instance()->setOpener({});
}

void TestScreenshotsArticle::deepBody()
{
    REQUIRE_SITE();
    QString html;
    for (int i = 0; i < 200000; ++i)
        html += u"<div>"_s;
    html += u"هذا النص في قاع مئتي ألف مستوى من التداخل."_s;
    for (int i = 0; i < 200000; ++i)
        html += u"</div>"_s;
    Json post = Json::object();
    post["id"] = 990100;
    post["title"] = {{"rendered", "مقال متداخل بعمق"}};
    post["content"] = {{"rendered", html.toStdString()}};
    post["link"] = "https://news.example/deep/";
    const Article article = Article::fromJson(post);

    AppScope::instance()->theme()->set(ThemeProvider::Light);
    QQuickWindow *window = loadApp(720, 900);
    QVERIFY(window);
    auto *stack = window->findChild<QObject *>(u"rootNavigator"_s);
    const int depth = stack->property("depth").toInt();

    // The screen opens at once with its loading view and its back button
    // answers while the body is parsed.
    QQuickItem *page = openArticle(window, article);
    QVERIFY(page);
    auto *state = page->findChild<ArticleScreenState *>();
    QVERIFY(state);
    QVERIFY(!state->bodyReady());
    QQuickItem *back = find(page, u"backButton"_s);
    QVERIFY(back);
    QTRY_VERIFY(!stack->property("busy").toBool()); // the page has slid into place
    QTest::mouseClick(window, Qt::LeftButton, {}, AppWindow::sceneRect(back).center().toPoint());
    QTRY_COMPARE(stack->property("depth").toInt(), depth);

    // Opened again and left open: the text, flattened, then the line that
    // says the body was cut, with the way to the site.
    page = openArticle(window, article);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(
        find(page, u"articleContent"_s) && find(page, u"articleContent"_s)->property("ready").toBool(), 20000);
    QQuickItem *content = find(page, u"articleContent"_s);
    const QList<QQuickItem *> paragraphs = findAll(content, u"paragraph"_s);
    QCOMPARE(paragraphs.size(), 1);
    QVERIFY(paragraphs[0]->property("text").toString().contains(u"هذا النص في قاع مئتي ألف مستوى من التداخل."_s));
    QVERIFY(find(content, u"notice"_s));
    QVERIFY(find(content, u"noticeOpen"_s)->isVisible());
    save(u"body-deep"_s);
}

void TestScreenshotsArticle::protectedPost()
{
    REQUIRE_SITE();
    const QString password = u"Kivora-Secret-9"_s;
    const ApiResponse made
        = SiteAdmin::request("POST", u"/wp/v2/posts"_s,
                             {{u"title"_s, u"تقرير داخلي محمي"_s},
                              {u"content"_s, u"<p>نص التقرير الذي لا يظهر إلا لمن يعرف كلمة المرور.</p>"_s},
                              {u"status"_s, u"publish"_s},
                              {u"password"_s, password}});
    const qint64 id = made.body.value("id", 0LL);
    QVERIFY(id);
    // A site that refuses to delete it leaves a post behind, not a crashed run.
    const auto cleanup = qScopeGuard([id] {
        try {
            SiteAdmin::deletePost(id);
        } catch (const std::exception &e) {
            qWarning("the test post %lld was not deleted: %s", id, e.what());
        }
    });

    AppScope::instance()->theme()->set(ThemeProvider::Light);
    QQuickWindow *window = loadApp(720, 1000);
    QVERIFY(window);
    QQuickItem *page = openById(window, id);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(find(page, u"lockedBody"_s), 10000);
    QTRY_VERIFY(!window->findChild<QObject *>(u"rootNavigator"_s)->property("busy").toBool());

    // The message, the password field, the way to the site; no reading
    // time; the comments area says they are unavailable.
    QCOMPARE(find(page, u"lockedMessage"_s)->property("text").toString(), u"هذا المقال محمي بكلمة مرور"_s);
    // Laid out from the right, as the page reads: the message, the field
    // and the buttons all at the column's right edge.
    const qreal columnRight = AppWindow::sceneRect(find(page, u"lockedBody"_s)).right();
    for (const QString &name : {u"lockedMessage"_s, u"passwordField"_s, u"unlockButton"_s})
        QVERIFY2(columnRight - AppWindow::sceneRect(find(page, name)).right() < 40,
                 qPrintable(name
                            + u" ends at %1, the column at %2"_s.arg(AppWindow::sceneRect(find(page, name)).right())
                                  .arg(columnRight)));
    QPointer<QQuickItem> reactions = find(page, u"reactionsBar"_s);
    QVERIFY(!find(page, u"readingChip"_s)->isVisible());
    QQuickItem *comments = find(page, u"noComments"_s);
    QVERIFY(comments && comments->isVisible());
    QCOMPARE(comments->property("text").toString(), u"التعليقات غير متاحة لهذا المقال."_s);
    QVERIFY(!find(page, u"commentsError"_s)->isVisible());
    save(u"article-protected"_s);

    // A wrong password: the site's refusal under the field.
    QQuickItem *field = find(page, u"passwordField"_s);
    field->forceActiveFocus();
    const auto type = [window](const QString &text) {
        for (QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    };
    type(u"wrong"_s);
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem *error = find(page, u"unlockError"_s);
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
    QCOMPARE(error->property("text").toString(), u"كلمة المرور غير صحيحة."_s);
    save(u"article-protected-wrong"_s);

    // The right one opens the body.
    field->setProperty("text", QString());
    field->forceActiveFocus();
    type(password);
    QQuickItem *unlock = find(page, u"unlockButton"_s);
    QTest::mouseClick(window, Qt::LeftButton, {}, AppWindow::sceneRect(unlock).center().toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(find(page, u"articleContent"_s) && find(page, u"articleContent"_s)->isVisible()
                                 && !find(page, u"lockedBody"_s),
                             10000);
    QQuickItem *content = find(page, u"articleContent"_s);
    QTRY_VERIFY(find(content, u"paragraph"_s));
    QVERIFY(find(content, u"paragraph"_s)->property("text").toString().contains(u"لمن يعرف كلمة المرور"_s));
    QTRY_VERIFY(find(page, u"readingChip"_s)->isVisible());
    // No blank space is left where the form was.
    QQuickItem *slot = find(page, u"lockedSlot"_s);
    QVERIFY(!slot || !slot->isVisible() || slot->height() < 1);
    // Opened in place: the page around the body stays, and counts no
    // second view.
    QVERIFY(reactions);
    QCOMPARE(find(page, u"reactionsBar"_s), reactions.data());
    save(u"article-protected-open"_s);
}

QTEST_MAIN(TestScreenshotsArticle)
#include "tst_screenshots_article.moc"
