// The radio tab in the whole app, in a real window (Xvfb, xcb): an
// in-process site gives the sections and the queue, fake players speak.
// Pictures of the tab in light and dark, narrow and wide, saved into
// $KIVORA_SCREENSHOTS (default build/screenshots); along the way the mini
// bar's place and its tap to the radio tab, the current tile, and the space
// key.

#include "app_window.h"
#include "private_storage.h"
#include "screens/radio_screen.h"
#include "state/app_scope.h"
#include "fake_audio_player.h"
#include "fake_server.h"
#include "services/api.h"
#include "services/site_config.h"
#include "services/storage.h"
#include "state/radio_provider.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "utils/coro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

const char *const kTitles[] = {
    "مجلس الوزراء يقرّ خطة وطنية لتطوير النقل العام في المدن الكبرى خلال خمس سنوات مقبلة",
    "المنتخب يتأهل إلى نهائي البطولة بعد فوز مثير بركلات الترجيح",
    "ارتفاع أسعار الذهب مع تراجع الدولار",
    "معرض الكتاب يفتح أبوابه بمشاركة ثلاثمئة دار نشر",
    "افتتاح أكبر محطة للطاقة الشمسية في المنطقة",
};
const char *const kSections[] = {"محليات", "رياضة", "اقتصاد", "ثقافة", "طاقة"};

QByteArray categoriesJson()
{
    QJsonArray list;
    for (int i = 0; i < 5; ++i)
        list.append(QJsonObject{{u"id"_s, i + 1}, {u"name"_s, QString::fromUtf8(kSections[i])}, {u"count"_s, 50 - i}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray postsJson()
{
    QJsonArray list;
    for (int i = 0; i < 5; ++i) {
        const QJsonObject category{
            {u"id"_s, i + 1}, {u"name"_s, QString::fromUtf8(kSections[i])}, {u"taxonomy"_s, u"category"_s}};
        list.append(QJsonObject{
            {u"id"_s, 801 + i},
            {u"title"_s, QJsonObject{{u"rendered"_s, QString::fromUtf8(kTitles[i])}}},
            {u"excerpt"_s, QJsonObject{{u"rendered"_s, u"<p>تفاصيل الخبر.</p>"_s}}},
            {u"categories"_s, QJsonArray{i + 1}},
            {u"_embedded"_s, QJsonObject{{u"wp:term"_s, QJsonArray{QJsonArray{category}}}}},
        });
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

class TestScreenshotsRadio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void radioTab_data();
    void radioTab();
    void spaceKey();
    void errorViewRetryAndPullToRefresh();

private:
    // With failPosts the site refuses every list of posts from the start.
    QQuickWindow *loadApp(int width, bool failPosts = false);
    QQuickItem *find(const QString &name) const { return m_window ? m_app.find(name) : nullptr; }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        m_app.click(item);
    }

    PrivateStorage m_storage;
    AppWindow m_app;
    std::unique_ptr<FakeServer> m_server;
    bool m_failPosts = false;
    int postRequests() const
    {
        int n = 0;
        for (const FakeServer::Request &r : m_server->requests())
            n += r.queryValue(u"rest_route"_s) == u"/wp/v2/posts"_s;
        return n;
    }
    std::unique_ptr<Api> m_api;
    std::unique_ptr<RadioProvider> m_radio;
    QPointer<FakeAudioPlayer> m_speech;
    QPointer<QQuickWindow> m_window;
};

void TestScreenshotsRadio::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
}

void TestScreenshotsRadio::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora radio look tests"_s));
    SiteConfig::setBaseUrl(QUrl(u"http://127.0.0.1:9"_s));
}

void TestScreenshotsRadio::cleanup()
{
    m_app.close();
    AppScope::instance()->setRadio(nullptr);
    m_radio.reset();
    m_api.reset();
    m_server.reset();
}

QQuickWindow *TestScreenshotsRadio::loadApp(int width, bool failPosts)
{
    m_server = std::make_unique<FakeServer>();
    m_failPosts = failPosts;
    m_server->setHandler([this](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) == u"/wp/v2/categories"_s)
            return FakeServer::json(categoriesJson());
        if (request.queryValue(u"rest_route"_s) == u"/wp/v2/posts"_s)
            return m_failPosts ? FakeServer::json(R"({"code":"x","message":"الخدمة متوقفة مؤقتًا."})", 503)
                               : FakeServer::json(postsJson());
        return FakeServer::json("[]");
    });
    m_api = std::make_unique<Api>(m_server->baseUrl());
    AppScope::instance()->setApi(m_api.get());

    m_speech = new FakeAudioPlayer;
    auto *chime = new FakeAudioPlayer;
    chime->setAutoComplete(true);
    RadioProvider::Options options;
    options.speechPlayer = m_speech;
    options.chimePlayer = chime;
    options.voice = u"ar-EG-SalmaNeural"_s;
    options.prefetch = false;
    m_radio = std::make_unique<RadioProvider>(options);
    AppScope::instance()->setRadio(m_radio.get());

    return m_window = m_app.load(width, 760);
}

void TestScreenshotsRadio::radioTab_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<int>("width");
    for (const auto mode : {ThemeProvider::Light, ThemeProvider::Dark})
        for (const int width : {719, 1100})
            QTest::addRow("%s %d", mode == ThemeProvider::Light ? "light" : "dark", width) << mode << width;
}

void TestScreenshotsRadio::radioTab()
{
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(int, width);
    QVERIFY(AppWindow::setTheme(mode));
    QVERIFY(loadApp(width));
    QTRY_COMPARE(m_window->width(), width);

    QTRY_COMPARE(m_radio->articleCount(), 5);
    auto *bar = find(u"miniRadioBar"_s);
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());
    // Both the home tab and the radio tab load at launch; the radio keeps
    // the home's programme, which its card on the home tab offers, whichever
    // answers last.
    auto *screen = find(u"radioScreen"_s);
    QVERIFY(screen);
    auto *queueState = screen->findChild<RadioScreenState *>();
    QVERIFY(queueState);
    QTRY_VERIFY(!queueState->loading() && queueState->property("queue").toList().size() == 5);
    QTRY_COMPARE(m_radio->label(), u"أخبار اليوم"_s);

    // Started from elsewhere: the mini bar shows and opens the radio tab.
    m_radio->playArticleId(802);
    FakeAudioPlayer::settle();
    m_speech->reportDuration(4000);
    m_speech->reportPosition(1600);
    QTRY_VERIFY(bar->isVisible());
    QTRY_COMPARE(bar->height(), 52.0);
    QVERIFY(!screen->isVisible());
    const QRectF barRect = AppWindow::sceneRect(bar);
    if (width < 720) {
        // Right above the bottom bar, across the window.
        QCOMPARE(barRect.bottom(), AppWindow::sceneRect(find(u"bottomBar"_s)).top());
        QCOMPARE(barRect.width(), qreal(width));
    } else {
        // At the foot of the content, beside the rail.
        QCOMPARE(barRect.bottom(), qreal(m_window->height()));
        QCOMPARE(barRect.right(), AppWindow::sceneRect(find(u"navigationRail"_s)).left() - 1);
    }
    click(find(u"miniTitle"_s));
    QTRY_VERIFY(screen->isVisible());

    // The current tile is the playing article's: equaliser and speaker.
    auto *list = find(u"radioList"_s);
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());
    const auto currentTiles = [this, list] {
        QList<qint64> ids;
        for (QQuickItem *tile : m_app.findAll(u"queueTile"_s, list)) {
            QQuickItem *eq = m_app.findAll(u"equalizerIcon"_s, tile).value(0);
            if (tile->property("current").toBool() && eq && eq->isVisible())
                ids.append(tile->property("modelData").toMap().value(u"id"_s).toLongLong());
        }
        return ids;
    };
    QTRY_COMPARE(currentTiles(), QList<qint64>{802});

    // The card spans the list's content width and sits under the app bar.
    auto *card = find(u"radioCard"_s);
    QVERIFY(card);
    QVERIFY(AppWindow::sceneRect(card).width() <= 760.0);
    QCOMPARE(find(u"counter"_s)->property("text").toString(), u"العنوان 2 من 5"_s);

    m_app.settle();
    const QImage shot = m_window->grabWindow();
    QVERIFY(!shot.isNull());
    // The brand blue stays in the dark theme too: the card's right margin,
    // below its rounded corner.
    const QRectF cardRect = AppWindow::sceneRect(card);
    const QColor corner = shot.pixelColor(QPoint(int(cardRect.right()) - 8, int(cardRect.top()) + 60));
    QVERIFY2(corner.blue() > 150 && corner.red() < 80, qPrintable(u"card corner %1"_s.arg(corner.name())));
    QVERIFY(m_app.save(u"radio-%1-%2"_s.arg(mode == ThemeProvider::Light ? u"light"_s : u"dark"_s).arg(width)));
}

void TestScreenshotsRadio::spaceKey()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QVERIFY(loadApp(1100));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_COMPARE(m_radio->articleCount(), 5);

    // On the home tab the space key is not the radio's.
    QTest::keyClick(m_window, Qt::Key_Space);
    QTest::qWait(50);
    QVERIFY(!m_radio->playing());

    click(find(u"railItem2"_s));
    QTRY_VERIFY(find(u"radioScreen"_s)->isVisible());
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_VERIFY(m_radio->playing());
    FakeAudioPlayer::settle();
    m_speech->reportPosition(500);
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_VERIFY(!m_radio->playing());
    QVERIFY(m_radio->isActive()); // paused, not stopped
}

void TestScreenshotsRadio::errorViewRetryAndPullToRefresh()
{
    QVERIFY(AppWindow::setTheme(ThemeProvider::Light));
    QVERIFY(loadApp(1100, true));
    click(find(u"railItem2"_s));
    QQuickItem *error = find(u"queueError"_s);
    QVERIFY(error);
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->property("message").toString(), u"الخدمة متوقفة مؤقتًا."_s);
    QVERIFY(!find(u"radioList"_s)->isVisible());
    QCOMPARE(m_radio->articleCount(), 0);

    m_failPosts = false;
    click(m_app.findAll(u"retryButton"_s, error).value(0));
    QQuickItem *list = find(u"radioList"_s);
    QTRY_VERIFY(list->isVisible());
    QVERIFY(!error->isVisible());
    QCOMPARE(m_radio->articleCount(), 5);

    // Pulled down far enough and let go: the queue loads again.
    const int before = postRequests();
    const QPoint start = list->mapToScene(QPointF(list->width() / 2, 80)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, {}, start);
    for (int dy = 10; dy <= 300; dy += 10)
        QTest::mouseMove(m_window, start + QPoint(0, dy), 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, 300), 10);
    QTRY_COMPARE(postRequests(), before + 1);
    QTRY_VERIFY(list->isVisible());
}

QTEST_MAIN(TestScreenshotsRadio)
#include "tst_screenshots_radio.moc"
