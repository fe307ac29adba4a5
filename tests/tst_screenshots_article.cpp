// The article screen in a real window (Xvfb, xcb), showing the local demo
// site's rich article, opened by id as the article-opening handler does:
// its header picture, byline, quotation, figure, lists, tags, reactions and
// related strip, checked for their layout facts and saved as PNG files into
// $KIVORA_SCREENSHOTS (default build/screenshots) to be looked at. Also the
// error view of an id the site does not know.

#include "app.h"
#include "navigation.h"
#include "services/api.h"
#include "services/storage.h"
#include "site_env.h"
#include "state/theme_provider.h"
#include "theme.h"
#include "utils/coro.h"

#include <QDir>
#include <functional>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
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

private:
    QQuickWindow *loadApp(int width, int height);
    QQuickItem *openById(QQuickWindow *window, qint64 id);
    QQuickItem *find(QQuickItem *root, const QString &name);
    void save(QQuickWindow *window, const QString &name);
    static QRectF sceneRect(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    QTemporaryDir m_config;
    std::unique_ptr<Api> m_api;
    QString m_outDir;
    std::optional<Article> m_rich;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

void TestScreenshotsArticle::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
}

void TestScreenshotsArticle::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() != QLatin1String("offscreen"),
             "pictures need a real window: run under Xvfb with the xcb platform");
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    Storage::setKeychainService(u"Kivora article screenshots"_s);
    blockingWait(Storage::init());
    QQuickStyle::setStyle(u"Material"_s);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QVERIFY(AppTheme::loadFonts());
    m_outDir = qEnvironmentVariable("KIVORA_SCREENSHOTS",
                                    QDir(QCoreApplication::applicationDirPath()).filePath(u"../screenshots"_s));
    QVERIFY(QDir().mkpath(m_outDir));
    // The screens reach the site through the shared client, as in the app.
    if (!SiteEnv::siteUrl().isEmpty()) {
        m_api = std::make_unique<Api>(SiteEnv::siteUrl());
        AppScope::instance()->setApi(m_api.get());
    }
}

void TestScreenshotsArticle::cleanup()
{
    m_engine.reset();
}

QQuickWindow *TestScreenshotsArticle::loadApp(int width, int height)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->load(QUrl(u"qrc:/Kivora/Main.qml"_s));
    if (m_engine->rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    window->resize(width, height);
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

QQuickItem *TestScreenshotsArticle::openById(QQuickWindow *window, qint64 id)
{
    // The same page the article-opening handler pushes: the id alone.
    if (!AppScope::instance()->navigator()->push(QUrl(u"qrc:/Kivora/screens/ArticleScreen.qml"_s),
                                                 {{u"articleId"_s, id}}))
        return nullptr;
    auto *stack = window->findChild<QObject *>(u"rootNavigator"_s);
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

// Through the visual tree: items made by loaders and repeaters are not
// always QObject children of the item that shows them.
QQuickItem *TestScreenshotsArticle::find(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return root->findChild<QQuickItem *>(name);
}

void TestScreenshotsArticle::save(QQuickWindow *window, const QString &name)
{
    // Let pictures, fades and layouts settle before the picture is taken.
    QTest::qWait(1300);
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QDir(m_outDir).filePath(name + u".png"_s)));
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
    AppScope::instance()->theme()->set(mode);
    if (AppTheme::instance()->isSwitching()) {
        QSignalSpy finished(AppTheme::instance(), &AppTheme::switchFinished);
        QVERIFY(finished.wait(2000));
    }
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
    const QRectF bodyRect = sceneRect(body);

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
    const QRectF q = sceneRect(quote), b = sceneRect(bar);
    QCOMPARE(b.width(), 3.0);
    QCOMPARE(b.right(), q.right());
    QCOMPARE(b.height(), q.height());
    QCOMPARE(bar->property("color").value<QColor>(), QColor(u"#1d4ed8"_s));
    QQuickItem *quoted = find(quote, u"paragraph"_s);
    QVERIFY(quoted);
    const QRectF t = sceneRect(quoted);
    QCOMPARE(t.right(), b.left() - 14);
    QCOMPARE(t.top(), q.top() + 8);

    // The figure's picture arrives from the site, with its caption under it.
    QQuickItem *picture = find(content, u"contentPicture"_s);
    QVERIFY(picture);
    QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1 /* Image.Ready */, 10000);
    QVERIFY(picture->height() > 0);
    QVERIFY(sceneRect(picture).width() <= sceneRect(content).width() + 0.5);
    QQuickItem *caption = find(content, u"caption"_s);
    QVERIFY(caption && caption->isVisible());
    QTRY_VERIFY(sceneRect(caption).top() >= sceneRect(picture).bottom()); // after the layout settles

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
            const QRectF r = sceneRect(child);
            QVERIFY2(r.left() >= bodyRect.left() - 0.5 && r.right() <= bodyRect.right() + 0.5,
                     qPrintable(child->objectName()));
            within(child);
        }
    };
    within(content);

    const QString name = u"article-%1-%2"_s.arg(mode == ThemeProvider::Light ? "light" : "dark").arg(width);
    save(window, name + u"-top"_s);
    // Down to the quotation and the figure, then to the foot of the article.
    const auto scrollTo = [&](QQuickItem *item) {
        const qreal y = body->property("contentY").toReal() + sceneRect(item).top() - bodyRect.top() - 16;
        const qreal most = body->property("contentHeight").toReal() - body->height();
        body->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, most)));
    };
    scrollTo(find(content, u"figure"_s));
    save(window, name + u"-figure"_s);
    // The related strip appears once its request succeeds.
    QQuickItem *related = find(page, u"related"_s);
    QVERIFY(related);
    QTRY_VERIFY_WITH_TIMEOUT(related->isVisible(), 10000);
    scrollTo(tags);
    // The reaction options open under the bar.
    QQuickItem *trigger = find(page, u"reactionTrigger"_s);
    QVERIFY(trigger);
    QTest::qWait(300);
    QTest::mouseClick(window, Qt::LeftButton, {}, trigger->mapToScene(QPointF(trigger->width() / 2, trigger->height() / 2)).toPoint());
    QQuickItem *options = find(page, u"options"_s);
    QTRY_VERIFY(options->height() > 40);
    save(window, name + u"-foot"_s);

    // The bar's share button raises the share sheet over the article.
    QQuickItem *shareButton = find(page, u"shareButton"_s);
    QVERIFY(shareButton);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      shareButton->mapToScene(QPointF(shareButton->width() / 2, shareButton->height() / 2)).toPoint());
    QTRY_VERIFY(find(window->contentItem(), u"shareTitle"_s) && find(window->contentItem(), u"shareTitle"_s)->isVisible());
    save(window, name + u"-share"_s);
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
    save(window, u"article-unknown-id"_s);
}

QTEST_MAIN(TestScreenshotsArticle)
#include "tst_screenshots_article.moc"
