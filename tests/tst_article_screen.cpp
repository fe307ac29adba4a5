// The article screen's byline and source link: which chips the reader sees
// with which texts, and which addresses reach the system browser.

#include "screens/article_screen.h"
#include "utils/url_launcher.h"

#include <QThreadPool>
#include <QtTest>

using namespace Qt::StringLiterals;

// Checks what an ArticleScreenState exposes once setArticle() has given it an article. The first
// three tests are table driven: each _data() method fills rows, and the method of the same base
// name runs once per row on a fresh screen, reading labels and addresses straight after
// setArticle(). The last test covers the parsed body, which arrives later through the event loop,
// so it has to wait before reading blocks. Browser launches are caught by an opener set on the
// shared UrlLauncher instance, so no real browser is needed.
class TestArticleScreen : public QObject
{
    Q_OBJECT

private slots:
    void byline_data();
    void byline();
    void headerImage_data();
    void headerImage();
    void readingLabel_data();
    void readingLabel();
    void bodyParsedOffThread();
};

void TestArticleScreen::byline_data()
{
    QTest::addColumn<QByteArray>("post");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("opened");

    // Names sit between U+2068 and U+2069, the Unicode isolate marks, so a name written in the
    // other direction cannot reorder the words or the arrow around it. The fallback text in the
    // next row is fixed wording and carries no marks.
    QTest::newRow("author and named source")
        << QByteArray(R"({"id":1,"author":4,"_embedded":{"author":[{"id":4,"name":"سارة"}]},
                          "kivora":{"source_url":"https://agency.example/n/1","source_name":"وكالة الأنباء"}})")
        << u"بقلم \u2068سارة\u2069"_s << u"المصدر: \u2068وكالة الأنباء\u2069 ↗"_s
        << QStringList{u"https://agency.example/n/1"_s};
    QTest::newRow("source without a name")
        << QByteArray(R"({"id":2,"kivora":{"source_url":"https://agency.example/n/2"}})") << u""_s
        << u"المصدر: الأصل ↗"_s << QStringList{u"https://agency.example/n/2"_s};
    QTest::newRow("no source, no author") << QByteArray(R"({"id":3})") << u""_s << u""_s << QStringList{};
    // A name without a real author id has no feed to open: no chip.
    QTest::newRow("author name without an id")
        << QByteArray(R"({"id":5,"_embedded":{"author":[{"name":"سارة"}]}})") << u""_s << u""_s << QStringList{};
    // An id of 0 counts as no author, even though the embedded entry has a matching id and a name.
    QTest::newRow("author id 0") << QByteArray(R"({"id":6,"author":0,"_embedded":{"author":[{"id":0,"name":"سارة"}]}})")
                                 << u""_s << u""_s << QStringList{};
    // The label still appears here; only opening is refused, so openSource() must return false and
    // the opener must record nothing.
    QTest::newRow("a source address that is not a web page is not opened")
        << QByteArray(R"json({"id":4,"kivora":{"source_url":"javascript:alert(1)","source_name":"مصدر"}})json") << u""_s
        << u"المصدر: \u2068مصدر\u2069 ↗"_s << QStringList{};
}

void TestArticleScreen::byline()
{
    QFETCH(QByteArray, post);
    QStringList launched;
    // Each row installs its own opener, because the instance is shared and the lambda writes to
    // this row's local list.
    UrlLauncher::instance()->setOpener([&launched](const QUrl &url) {
        launched << url.toString();
        return true;
    });
    ArticleScreenState screen;
    screen.setArticle(Article::fromJson(Json::parse(post.constData())));
    QTEST(screen.authorLabel(), "author");
    QTEST(screen.sourceLabel(), "source");
    // Date and reading time are always there.
    QVERIFY(!screen.dateLabel().isEmpty());
    // This is the article's own label, filled even for these posts without content. The screen's
    // readingLabel() differs: it is empty when the body has no words.
    QVERIFY(!screen.article().readingLabel().isEmpty());
    QFETCH(QStringList, opened);
    // openSource() has to run before the list is compared, since it is the call that fills it.
    QCOMPARE(screen.openSource(), !opened.isEmpty());
    QCOMPARE(launched, opened);
}

void TestArticleScreen::headerImage_data()
{
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lead first") << u"https://news.example/l.jpg"_s << u"https://news.example/c.jpg"_s
                                << u"https://news.example/l.jpg"_s;
    // Plain http is accepted as well as https; the file address in the later rows is not.
    QTest::newRow("card when no lead") << u""_s << u"http://news.example/c.jpg"_s << u"http://news.example/c.jpg"_s;
    QTest::newRow("neither") << u""_s << u""_s << u""_s;
    QTest::newRow("not a web address") << u"file:///etc/hosts"_s << u""_s << u""_s;
    QTest::newRow("a refused lead gives way to the card")
        << u"file:///etc/hosts"_s << u"https://news.example/c.jpg"_s << u"https://news.example/c.jpg"_s;
}

void TestArticleScreen::headerImage()
{
    QFETCH(QString, lead);
    QFETCH(QString, card);
    Article article;
    article.id = 9;
    // An empty column leaves the field at its default, so the row stands for an article that never
    // had that image.
    if (!lead.isEmpty())
        article.leadImageUrl = lead;
    if (!card.isEmpty())
        article.cardImageUrl = card;
    ArticleScreenState screen;
    screen.setArticle(article);
    QTEST(screen.headerImageUrl(), "shown");
}

void TestArticleScreen::readingLabel_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("label");
    QString words;
    for (int i = 0; i < 250; ++i)
        words += QStringLiteral("كلمة ");
    // 250 words give 2 minutes and a single word gives 1, so any text at all counts as at least a
    // minute.
    QTest::newRow("words") << u"<p>"_s + words + u"</p>"_s << false << u"2 دقيقتان قراءة"_s;
    QTest::newRow("one word") << u"<p>خبر</p>"_s << false << u"1 دقيقة قراءة"_s;
    QTest::newRow("empty body") << u""_s << false << u""_s;
    QTest::newRow("only a picture") << u"<figure><img src=\"https://a.example/x.jpg\"></figure>"_s << false << u""_s;
    QTest::newRow("protected") << u""_s << true << u""_s;
}

void TestArticleScreen::readingLabel()
{
    QFETCH(QString, content);
    QFETCH(bool, locked);
    Article article;
    article.id = 3;
    article.content = content;
    article.contentProtected = locked;
    ArticleScreenState screen;
    screen.setArticle(article);
    QCOMPARE(screen.locked(), locked);
    // Read without waiting for bodyReady(), so the label must be available as soon as setArticle()
    // returns.
    QTEST(screen.readingLabel(), "label");
}

void TestArticleScreen::bodyParsedOffThread()
{
    // 200,000 nested elements make a body of over two million characters, slow to parse and deep
    // enough to exhaust the stack of a parser that recurses per level.
    QString deep;
    for (int i = 0; i < 200000; ++i)
        deep += u"<div>"_s;
    deep += u"النص العميق"_s;
    for (int i = 0; i < 200000; ++i)
        deep += u"</div>"_s;
    Article article;
    article.id = 4;
    article.content = deep;

    // Setting the article returns before the body is parsed; the blocks
    // arrive later.
    ArticleScreenState screen;
    screen.setArticle(article);
    QVERIFY(!screen.bodyReady());
    // The macro keeps processing events while it polls, which lets the parsed result be delivered.
    QTRY_VERIFY_WITH_TIMEOUT(screen.bodyReady(), 20000);
    const QVariantList blocks = screen.body()->blocks();
    QVERIFY(!blocks.isEmpty());
    QCOMPARE(blocks.first().toMap().value(u"text"_s).toString(), u"النص العميق"_s);

    // A body replaced while it is parsed: only the newer one is shown.
    Article other = article;
    other.id = 5;
    other.content = u"<p>الأحدث</p>"_s;
    ArticleScreenState replaced;
    replaced.setArticle(article);
    replaced.setArticle(other);
    QTRY_VERIFY(replaced.bodyReady());
    // The older, far larger body may still be parsing when the newer one is ready. Draining the
    // pool and then the event queue gives a late result its chance to overwrite the blocks before
    // they are checked.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(replaced.body()->blocks().size(), 1);
    QCOMPARE(replaced.body()->blocks().first().toMap().value(u"text"_s).toString(), u"الأحدث"_s);

    // A screen closed while its body is parsed: the result goes nowhere.
    auto *closed = new ArticleScreenState;
    closed->setArticle(article);
    delete closed;
    // Nothing is compared here: the test passes if finishing the job and delivering its events
    // does not touch the deleted screen.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// A QCoreApplication is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestArticleScreen)
#include "tst_article_screen.moc"
