// A hostile site and hostile commenters, in the whole app in a real window
// (Xvfb, xcb). The in-process server plays the site: its titles, excerpts,
// author, section and tag names, comments and commenter names hold escaped
// markup (bold, a picture and a link pointing back at the server), and its
// picture addresses name local files, packaged resources, inline data and
// other schemes. The app must show every such text as the characters it
// is, fetch none of the addresses written in it and open no picture that
// is not an http(s) address. Pictures go to $KIVORA_SCREENSHOTS (default
// build/screenshots).

#include "app_window.h"
#include "private_storage.h"
#include "state/app_scope.h"
#include "fake_audio_player.h"
#include "fake_server.h"
#include "state/navigation.h"
#include "services/storage.h"
#include "state/auth_provider.h"
#include "state/radio_provider.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "utils/coro.h"
#include "utils/json.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <functional>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

// QQuickText::TextFormat
constexpr int kPlainText = 0;

void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &found)
{
    if (match(item))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, match, found);
}

bool isText(QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
}

QQuickItem *firstText(QQuickItem *root)
{
    QList<QQuickItem *> found;
    if (root)
        collect(
            root, [](QQuickItem *i) { return isText(i) && i->isVisible(); }, found);
    return found.value(0);
}

// A text of the site with escaped markup in it, as the site sends it and as
// it must be shown.
struct Hostile
{
    QString shown;
    QString sent;
};

} // namespace

class TestScreenshotsHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textShowsAsWritten_data();
    void textShowsAsWritten();
    void noScreenInterpretsMarkup();
    void refusedPictureAddresses_data();
    void refusedPictureAddresses();

private:
    QString planted(const QString &key) const { return m_server->baseUrl().toString() + u"/planted/"_s + key; }
    Hostile hostile(const QString &key, const QString &tag = u"b"_s) const;
    QByteArray postsJson() const;
    QByteArray categoriesJson() const;
    QByteArray commentsJson() const;
    QStringList plantedRequests() const;
    QStringList requestedPaths() const;
    int pictureRequests() const;
    bool sitePicturesAsked() const;

    QQuickWindow *loadApp(int width = 1100, int height = 900) { return m_window = m_app.load(width, height); }
    QQuickItem *root() const { return m_app.root(); }
    QQuickItem *topPage() const { return m_app.topPage(); }
    void showTab(int index) { QVERIFY(m_app.showTab(index)); }
    QQuickItem *openArticle();
    QQuickItem *search(const QString &query);
    void scrollTo(QQuickItem *flickable, QQuickItem *item);
    void expectLiteral(QQuickItem *label, const QString &text);
    void expectNoMarkupShown(const QString &where);
    void save(const QString &name) { QVERIFY(m_app.save(name)); }

    PrivateStorage m_storage;
    AppWindow m_app;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<AuthProvider> m_auth;
    std::unique_ptr<RadioProvider> m_radio;
    QQuickWindow *m_window = nullptr;
    // Every picture address the site gives (featured images, avatars, the
    // body's picture); empty: the server's own pictures.
    QString m_pictureAddress;
};

Hostile TestScreenshotsHostile::hostile(const QString &key, const QString &tag) const
{
    const QString shown = u"<%1>%2</%1> <img src=\"%3.png\"> <a href=\"%3-link\">رابط</a>"_s.arg(
        tag, u"نص %1"_s.arg(key), planted(key));
    return {shown, shown.toHtmlEscaped()};
}

QByteArray TestScreenshotsHostile::postsJson() const
{
    const QString base = m_server->baseUrl().toString();
    QJsonArray list;
    for (int i = 0; i < 3; ++i) {
        const int id = 11 + i;
        const QString lead = m_pictureAddress.isEmpty() ? base + u"/pictures/lead-%1.png"_s.arg(id) : m_pictureAddress;
        const QString card = m_pictureAddress.isEmpty() ? base + u"/pictures/card-%1.png"_s.arg(id) : m_pictureAddress;
        const QJsonObject media{
            {u"source_url"_s, lead},
            {u"media_details"_s,
             QJsonObject{{u"sizes"_s, QJsonObject{{u"kivora-card"_s, QJsonObject{{u"source_url"_s, card}}}}}}}};
        const QJsonObject section{
            {u"id"_s, 5}, {u"name"_s, hostile(u"section"_s).sent}, {u"taxonomy"_s, u"category"_s}};
        const QJsonObject tag{{u"id"_s, 9}, {u"name"_s, hostile(u"tag"_s).sent}, {u"taxonomy"_s, u"post_tag"_s}};
        const QString body = m_pictureAddress.isEmpty()
                                 ? u"<p>نص المقال.</p>"_s
                                 : u"<p>نص المقال.</p><figure><img src=\"%1\"></figure>"_s.arg(m_pictureAddress);
        list.append(QJsonObject{
            {u"id"_s, id},
            {u"date_gmt"_s, u"2026-12-0%1T10:00:00"_s.arg(3 - i)},
            {u"title"_s, QJsonObject{{u"rendered"_s, hostile(u"title-%1"_s.arg(id)).sent}}},
            {u"excerpt"_s, QJsonObject{{u"rendered"_s, u"<p>"_s + hostile(u"excerpt-%1"_s.arg(id)).sent + u"</p>"_s}}},
            {u"content"_s, QJsonObject{{u"rendered"_s, body}}},
            {u"author"_s, 3},
            {u"categories"_s, QJsonArray{5}},
            {u"kivora"_s, QJsonObject{{u"views"_s, 1200}}},
            {u"_embedded"_s, QJsonObject{{u"wp:featuredmedia"_s, QJsonArray{media}},
                                         {u"author"_s, QJsonArray{QJsonObject{{u"name"_s, hostile(u"author"_s).sent}}}},
                                         {u"wp:term"_s, QJsonArray{QJsonArray{section}, QJsonArray{tag}}}}},
        });
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray TestScreenshotsHostile::categoriesJson() const
{
    return QJsonDocument(
               QJsonArray{QJsonObject{{u"id"_s, 5}, {u"name"_s, hostile(u"section"_s).sent}, {u"count"_s, 3}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray TestScreenshotsHostile::commentsJson() const
{
    QJsonObject comment{
        {u"id"_s, 1},
        {u"author_name"_s, hostile(u"commenter"_s).sent},
        {u"date_gmt"_s, u"2026-12-01T10:00:00"_s},
        {u"content"_s, QJsonObject{{u"rendered"_s, u"<p>"_s + hostile(u"comment"_s, u"s"_s).sent + u"</p>"_s}}},
    };
    if (!m_pictureAddress.isEmpty())
        comment.insert(u"author_avatar_urls"_s, QJsonObject{{u"48"_s, m_pictureAddress}});
    return QJsonDocument(QJsonArray{comment}).toJson(QJsonDocument::Compact);
}

QStringList TestScreenshotsHostile::plantedRequests() const
{
    QStringList found;
    for (const FakeServer::Request &request : m_server->requests())
        if (request.url.path().startsWith(u"/planted/"_s))
            found << request.url.path();
    return found;
}

QStringList TestScreenshotsHostile::requestedPaths() const
{
    QStringList paths;
    for (const FakeServer::Request &request : m_server->requests())
        paths << request.url.path() + u'?' + request.queryValue(u"rest_route"_s);
    return paths;
}

int TestScreenshotsHostile::pictureRequests() const
{
    int count = 0;
    for (const FakeServer::Request &request : m_server->requests())
        count += request.url.path().startsWith(u"/pictures/"_s);
    return count;
}

// The pictures the site names for real, on the cards the home tab builds at
// launch: once they are asked for, so would be any address in the texts.
bool TestScreenshotsHostile::sitePicturesAsked() const
{
    QSet<QString> asked;
    for (const FakeServer::Request &request : m_server->requests())
        asked.insert(request.url.path());
    for (const char *path :
         {"/pictures/lead-11.png", "/pictures/card-11.png", "/pictures/card-12.png", "/pictures/card-13.png"})
        if (!asked.contains(QLatin1String(path)))
            return false;
    return true;
}

void TestScreenshotsHostile::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora hostile site tests"_s));
}

void TestScreenshotsHostile::init()
{
    Storage::forgetAllCredentials();
    m_pictureAddress.clear();
    m_server = std::make_unique<FakeServer>();
    m_server->setHandler([this](const FakeServer::Request &request) {
        if (request.url.path().startsWith(u"/pictures/"_s)) {
            FakeServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = FakeServer::png(QColor(0x30, 0x60, 0xC0));
            return reply;
        }
        const QString route = request.queryValue(u"rest_route"_s);
        if (route == u"/wp/v2/posts"_s && !request.queryValue(u"search"_s).isEmpty())
            return FakeServer::json("[]");
        if (route == u"/wp/v2/posts"_s)
            return FakeServer::json(postsJson());
        if (route == u"/wp/v2/categories"_s)
            return FakeServer::json(categoriesJson());
        if (route == u"/wp/v2/comments"_s && request.method == "GET")
            return FakeServer::json(commentsJson());
        if (route.startsWith(u"/kivora/v1/view/"_s))
            return FakeServer::json(R"({"views":1201})");
        // Anything else the app has no business asking for.
        return FakeServer::json(R"({"code":"rest_no_route","message":"لا يوجد."})", 404);
    });
    m_api = std::make_unique<Api>(m_server->baseUrl());
    AppScope::instance()->setApi(m_api.get());
    m_auth = std::make_unique<AuthProvider>(m_api.get());
    AppScope::instance()->setAuth(m_auth.get());

    auto *speech = new FakeAudioPlayer;
    auto *chime = new FakeAudioPlayer;
    chime->setAutoComplete(true);
    RadioProvider::Options options;
    options.speechPlayer = speech;
    options.chimePlayer = chime;
    options.voice = u"ar-EG-SalmaNeural"_s;
    options.prefetch = false;
    m_radio = std::make_unique<RadioProvider>(options);
    AppScope::instance()->setRadio(m_radio.get());
}

void TestScreenshotsHostile::cleanup()
{
    m_app.close();
    m_window = nullptr;
    AppScope::instance()->setRadio(nullptr);
    m_radio.reset();
    AppScope::instance()->setAuth(nullptr);
    m_auth.reset();
    AppScope::instance()->setApi(nullptr);
    m_api.reset();
    m_server.reset();
}

QQuickItem *TestScreenshotsHostile::openArticle()
{
    const QList<Article> articles = [&] {
        QList<Article> list;
        for (const auto &value : Json::parse(postsJson().toStdString()))
            list << Article::fromJson(value);
        return list;
    }();
    if (!Nav::article(articles.first()))
        return nullptr;
    QQuickItem *page = nullptr;
    if (!QTest::qWaitFor([&] { return (page = topPage()) && page->objectName() == u"articleScreen"_s; }))
        return nullptr;
    if (!QTest::qWaitFor([&] { return m_app.shown(u"commentTile"_s, page) != nullptr; }, 10000))
        return nullptr;
    return page;
}

QQuickItem *TestScreenshotsHostile::search(const QString &query)
{
    showTab(3);
    QQuickItem *field = m_app.shown(u"searchField"_s, root());
    if (!field)
        return nullptr;
    field->forceActiveFocus();
    field->setProperty("text", query);
    QTest::keyClick(m_window, Qt::Key_Return);
    QQuickItem *empty = nullptr;
    // Null when it never shows: the caller fails on that.
    (void)QTest::qWaitFor([&] { return (empty = m_app.shown(u"searchNoResults"_s, root())) != nullptr; }, 10000);
    return empty;
}

void TestScreenshotsHostile::scrollTo(QQuickItem *flickable, QQuickItem *item)
{
    const qreal top = flickable->mapFromItem(item, QPointF(0, 0)).y();
    const qreal most = flickable->property("contentHeight").toReal() - flickable->height();
    const qreal y = flickable->property("contentY").toReal() + top - 16;
    flickable->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, most)));
}

// The label holds exactly these characters, as plain text, and lays all of
// them out: markup taken for markup would drop its tags from the line (and
// put a picture or a link in their place), making it far narrower.
void TestScreenshotsHostile::expectLiteral(QQuickItem *label, const QString &text)
{
    QVERIFY(label);
    QVERIFY2(isText(label), label->metaObject()->className());
    QCOMPARE(label->property("text").toString(), text);
    QCOMPARE(label->property("textFormat").toInt(), kPlainText);
    const QFont font = label->property("font").value<QFont>();
    const qreal written = QFontMetricsF(font).horizontalAdvance(text);
    const qreal laidOut
        = label->implicitWidth() - label->property("leftPadding").toReal() - label->property("rightPadding").toReal();
    QVERIFY2(std::abs(laidOut - written) <= 2 + written * 0.03,
             qPrintable(u"%1 laid out %2 px wide, written %3 px"_s.arg(text).arg(laidOut).arg(written)));
}

// Nothing on screen (popups included) that reads markup shows any: every
// text element either takes its text as plain text or holds no tag. The
// article body's renderer is the one sanctioned reader of markup.
void TestScreenshotsHostile::expectNoMarkupShown(const QString &where)
{
    QList<QQuickItem *> texts;
    collect(
        root(), [](QQuickItem *i) { return isText(i); }, texts);
    QVERIFY(!texts.isEmpty());
    for (QQuickItem *text : texts) {
        bool inBody = false;
        for (QQuickItem *up = text; up && !inBody; up = up->parentItem())
            inBody = up->objectName() == u"articleContent"_s;
        if (inBody || text->property("textFormat").toInt() == kPlainText)
            continue;
        const QString shown = text->property("text").toString();
        QVERIFY2(!Qt::mightBeRichText(shown), qPrintable(u"%1: a %2 reads markup in «%3»"_s.arg(
                                                  where, QString::fromLatin1(text->metaObject()->className()), shown)));
    }
}

void TestScreenshotsHostile::textShowsAsWritten_data()
{
    QTest::addColumn<QString>("key");    // the field, and its planted address
    QTest::addColumn<QString>("screen"); // where it shows: home, sections, article, search
    QTest::addColumn<QString>("holder"); // the item that holds the label
    QTest::addColumn<QString>("label");  // the label's name in it; empty: its first text
    QTest::addColumn<QString>("prefix"); // app text before it in the same label
    QTest::addColumn<bool>("isolated");  // set apart from that text by isolates

    QTest::newRow("title") << u"title-11"_s << u"home"_s << u"featuredCard"_s << u"title"_s << QString() << false;
    QTest::newRow("excerpt") << u"excerpt-11"_s << u"home"_s << u"featuredCard"_s << u"excerpt"_s << QString() << false;
    QTest::newRow("section name") << u"section"_s << u"sections"_s << u"categoryTile"_s << u"name"_s << QString()
                                  << false;
    QTest::newRow("author name") << u"author"_s << u"article"_s << u"authorChip"_s << QString() << u"بقلم "_s << true;
    QTest::newRow("tag name") << u"tag"_s << u"article"_s << u"tags"_s << QString() << u"#"_s << false;
    QTest::newRow("commenter name") << u"commenter"_s << u"article"_s << u"commentTile"_s << u"commentAuthor"_s
                                    << QString() << false;
    QTest::newRow("comment") << u"comment"_s << u"article"_s << u"commentTile"_s << u"commentText"_s << QString()
                             << false;
}

void TestScreenshotsHostile::textShowsAsWritten()
{
    QFETCH(QString, key);
    QFETCH(QString, screen);
    QFETCH(QString, holder);
    QFETCH(QString, label);
    QFETCH(QString, prefix);
    QFETCH(bool, isolated);
    QVERIFY(loadApp());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"featuredCard"_s, root()), 10000);

    QQuickItem *within = root();
    if (screen == u"sections"_s) {
        showTab(1);
    } else if (screen == u"article"_s) {
        within = openArticle();
        QVERIFY(within);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(holder, within), 10000);
    QQuickItem *held = m_app.shown(holder, within);
    QQuickItem *shown = label.isEmpty() ? firstText(held) : m_app.shown(label, held);
    // The pictures the site names for real arrive (the views are built and
    // loading); the addresses written in this text are never asked for.
    QTRY_VERIFY2_WITH_TIMEOUT(sitePicturesAsked(), qPrintable(requestedPaths().join(u", "_s)), 10000);
    QStringList asked;
    for (const QString &path : plantedRequests())
        if (path == u"/planted/"_s + key + u".png"_s || path == u"/planted/"_s + key + u"-link"_s)
            asked << path;
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(u", "_s)));

    const Hostile text = hostile(key, key == u"comment"_s ? u"s"_s : u"b"_s);
    expectLiteral(shown, isolated ? prefix + QChar(0x2068) + text.shown + QChar(0x2069) : prefix + text.shown);
}

void TestScreenshotsHostile::noScreenInterpretsMarkup()
{
    QVERIFY(loadApp());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"featuredCard"_s, root()), 10000);
    QTRY_COMPARE(m_radio->articleCount(), 3);
    // The ticker's, the banner's and the gallery's titles.
    const QString title = hostile(u"title-11"_s).shown;
    expectLiteral(m_app.shown(u"bannerTitle"_s, m_app.shown(u"breakingBanner"_s, root())), title);
    expectLiteral(m_app.shown(u"slideTitle"_s, m_app.shown(u"galleryCarousel"_s, root())), title);
    // The ticker's first headline: the one the copy at the start edge opens
    // with (headlines outside the lane are hidden, so not "shown").
    expectLiteral(m_app.find(u"tickerTitle"_s, m_app.find(u"tickerSecondCopy"_s, root())), title);
    // The radio card's line keeps the title's punctuation with the title.
    const QString isolated = QChar(0x2068) + title + QChar(0x2069);
    QCOMPARE(m_app.shown(u"nowPlaying"_s, root())->property("text").toString(), u"الآن: "_s + isolated);
    expectNoMarkupShown(u"home"_s);
    save(u"hostile-home"_s);

    // The mini bar, once the radio plays.
    m_radio->play();
    QTRY_VERIFY(m_app.shown(u"miniTitle"_s, root()));
    expectLiteral(m_app.shown(u"miniTitle"_s, root()), title);
    expectNoMarkupShown(u"mini bar"_s);

    showTab(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"categoryTile"_s, root()), 10000);
    expectNoMarkupShown(u"sections"_s);
    save(u"hostile-sections"_s);

    showTab(2);
    // Beyond the current article's tile, which shows the equaliser instead.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shownAll(u"queueTile"_s, root()).size() > 1, 10000);
    expectLiteral(m_app.shown(u"tileTitle"_s, m_app.shown(u"queueTile"_s, root())), title);
    expectNoMarkupShown(u"radio"_s);
    save(u"hostile-radio"_s);

    // A search for markup: the query shows as typed, set apart from the
    // sentence around it.
    const QString query = u"<b>بحث</b> <img src=\"%1.png\">?"_s.arg(planted(u"query"_s));
    QQuickItem *noResults = search(query);
    QVERIFY(noResults);
    expectLiteral(m_app.shown(u"message"_s, noResults),
                  u"لا نتائج لـ «"_s + QChar(0x2068) + query + QChar(0x2069) + u"»."_s);
    expectNoMarkupShown(u"search"_s);
    save(u"hostile-search"_s);

    // The article: title, byline, section, tags, related cards, comments.
    QQuickItem *page = openArticle();
    QVERIFY(page);
    expectLiteral(m_app.shown(u"articleTitle"_s, page), title);
    expectLiteral(m_app.shown(u"appBarTitle"_s, page), hostile(u"section"_s).shown);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"relatedStrip"_s, page), 10000);
    expectNoMarkupShown(u"article"_s);
    save(u"hostile-article"_s);
    scrollTo(m_app.shown(u"articleBody"_s, page), m_app.shown(u"commentsSection"_s, page));
    expectNoMarkupShown(u"comments"_s);
    save(u"hostile-comments"_s);

    // The feed of the hostile section, titled after it.
    const Term section = Term::fromJson(Json::parse(categoriesJson().toStdString()).at(0));
    QVERIFY(Nav::term(section));
    QTRY_VERIFY(topPage() && topPage()->objectName() == u"feedScreen"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"feedList"_s, topPage()), 10000);
    expectLiteral(m_app.shown(u"appBarTitle"_s, topPage()), hostile(u"section"_s).shown);
    expectNoMarkupShown(u"feed"_s);

    // Every picture the site names for real was asked for by now; none
    // written in a text ever is.
    QTRY_VERIFY_WITH_TIMEOUT(sitePicturesAsked(), 10000);
    QVERIFY2(plantedRequests().isEmpty(), qPrintable(plantedRequests().join(u", "_s)));
}

void TestScreenshotsHostile::refusedPictureAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("toServer"); // an address that, if fetched, reaches the server
    // A scheme-relative address in an article body is the site's own form
    // ("//host/..."): the body resolves it against the site's scheme and may
    // show it; every other place refuses it.
    QTest::addColumn<bool>("bodyResolves");

    // A real picture on disk, so that opening it would succeed.
    static QTemporaryDir files;
    const QString onDisk = QDir(files.path()).filePath(u"secret.png"_s);
    QFile file(onDisk);
    if (file.open(QIODevice::WriteOnly))
        file.write(FakeServer::png(Qt::red));
    file.close();

    QTest::newRow("file") << QUrl::fromLocalFile(onDisk).toString() << false << false;
    QTest::newRow("qrc") << u"qrc:/assets/sounds/chime.wav"_s << false << false;
    QTest::newRow("data") << u"data:image/png;base64,"_s + QString::fromLatin1(FakeServer::png(Qt::red).toBase64())
                          << false << false;
    QTest::newRow("relative") << u"secret.png"_s << false << false;
    QTest::newRow("ftp") << u"ftp://127.0.0.1:%1/planted/ftp.png"_s << true << false;
    QTest::newRow("no scheme") << u"//127.0.0.1:%1/planted/no-scheme.png"_s << true << true;
    QTest::newRow("no host") << u"http:///planted/no-host.png"_s << false << false;
}

void TestScreenshotsHostile::refusedPictureAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, toServer);
    QFETCH(bool, bodyResolves);
    m_pictureAddress = toServer ? address.arg(m_server->baseUrl().port()) : address;
    const QString resolved = u"http:"_s + m_pictureAddress;
    // Signed in as a user whose avatar is at that address too.
    WpUser user;
    user.id = 3;
    user.name = u"سارة"_s;
    user.username = u"sara"_s;
    user.roles = {u"author"_s};
    user.avatarUrl = m_pictureAddress;
    m_auth->apply(AuthResult{user, Credentials{u"sara"_s, u"pw"_s}});

    // Each place shows the placeholder of no picture at all: nothing was
    // opened, so nothing failed either.
    const auto expectPlaceholders = [&](QQuickItem *within, const QString &holderName, const QString &pictureName) {
        QList<QQuickItem *> pictures;
        for (QQuickItem *holder : m_app.shownAll(holderName, within))
            collect(
                holder,
                [&](QQuickItem *i) {
                    return i->objectName() == pictureName && i->isVisible()
                           && QString::fromLatin1(i->metaObject()->className()).startsWith(u"KImage"_s);
                },
                pictures);
        const QString where = holderName + u'/' + pictureName;
        QVERIFY2(!pictures.isEmpty(), qPrintable(where));
        for (QQuickItem *picture : pictures) {
            QVERIFY2(!picture->property("hasUrl").toBool(), qPrintable(where));
            QQuickItem *icon = m_app.shown(u"fallbackIcon"_s, picture);
            QVERIFY2(icon, qPrintable(where));
            QCOMPARE(icon->property("name").toString(), u"image_outlined"_s);
        }
    };

    QVERIFY(loadApp());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"featuredCard"_s, root()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"topTile"_s, root()) && m_app.shown(u"breakingBanner"_s, root()), 10000);
    expectPlaceholders(root(), u"featuredCard"_s, u"picture"_s);
    expectPlaceholders(root(), u"topTile"_s, u"thumbnail"_s);
    expectPlaceholders(root(), u"breakingBanner"_s, u"bannerPicture"_s);
    expectPlaceholders(root(), u"galleryCarousel"_s, u"slidePicture"_s);
    save(u"hostile-pictures-home"_s);

    showTab(2);
    // Beyond the current article's tile, which shows the equaliser instead.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shownAll(u"queueTile"_s, root()).size() > 1, 10000);
    expectPlaceholders(root(), u"queueTile"_s, u"queuePicture"_s);

    // The profile's avatar gives way to the name's first letter.
    showTab(4);
    QTRY_VERIFY(m_app.shown(u"profileCard"_s, root()));
    QVERIFY(m_app.shown(u"avatarLetter"_s, root()));

    // The article: no header picture (it takes no space without one), the
    // related cards' and the commenter's placeholders, no body picture.
    QQuickItem *article = openArticle();
    QVERIFY(article);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.shown(u"relatedStrip"_s, article), 10000);
    QVERIFY(!m_app.shown(u"headerImage"_s, article));
    expectPlaceholders(article, u"relatedStrip"_s, u"picture"_s);
    expectPlaceholders(article, u"commentTile"_s, u"commentAvatar"_s);
    if (!bodyResolves)
        QVERIFY(!m_app.shown(u"contentPicture"_s, article));

    // No picture element anywhere was handed the address.
    QList<QQuickItem *> images;
    collect(
        root(), [](QQuickItem *i) { return i->inherits("QQuickImageBase"); }, images);
    for (QQuickItem *image : images) {
        const QString source = image->property("source").toUrl().toString();
        if (bodyResolves && source == resolved)
            continue;
        QVERIFY2(!source.contains(u"secret.png"_s) && !source.contains(u"chime.wav"_s) && !source.startsWith(u"data:"_s)
                     && !source.contains(u"planted"_s),
                 qPrintable(source));
    }
    // Nor did any of them reach the server, but for the body's own picture.
    QStringList planted = plantedRequests();
    if (bodyResolves)
        planted.removeAll(QUrl(resolved).path());
    QVERIFY2(planted.isEmpty(), qPrintable(planted.join(u", "_s)));
    if (!bodyResolves)
        QCOMPARE(pictureRequests(), 0);
}

QTEST_MAIN(TestScreenshotsHostile)
#include "tst_screenshots_hostile.moc"
