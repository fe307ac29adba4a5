// Which picture addresses the app fetches (http and https with a host, and
// nothing else), and which of an article's two pictures a card, a list row
// or the radio's queue shows when one of them may not be fetched.

#include "models/article.h"
#include "utils/picture_address.h"
#include "widgets/article_card.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestPictureAddress : public QObject
{
    Q_OBJECT

private slots:
    void allowed_data();
    void allowed();
    void refusedPictureGivesWay_data();
    void refusedPictureGivesWay();
};

void TestPictureAddress::allowed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("https") << u"https://news.example/wp-content/a.jpg"_s << true;
    QTest::newRow("http with a port and a query") << u"http://127.0.0.1:8642/a.png?ver=2"_s << true;
    QTest::newRow("scheme in capitals") << u"HTTPS://NEWS.EXAMPLE/A.JPG"_s << true;
    QTest::newRow("local file") << u"file:///home/reader/.config/Kivora/Kivora.conf"_s << false;
    QTest::newRow("local path") << u"/etc/passwd"_s << false;
    QTest::newRow("packaged resource") << u"qrc:/assets/sounds/chime.wav"_s << false;
    QTest::newRow("packaged resource, short") << u":/assets/sounds/chime.wav"_s << false;
    QTest::newRow("inline data") << u"data:image/png;base64,iVBORw0KGgo="_s << false;
    QTest::newRow("relative") << u"images/a.png"_s << false;
    QTest::newRow("without a scheme") << u"//news.example/a.png"_s << false;
    QTest::newRow("ftp") << u"ftp://news.example/a.png"_s << false;
    QTest::newRow("image provider") << u"image://theme/a"_s << false;
    QTest::newRow("script") << u"javascript:alert(1)"_s << false;
    QTest::newRow("no host") << u"http:///a.png"_s << false;
    QTest::newRow("not an address") << u"http://news example/a b.png"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPictureAddress::allowed()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    // A refused address is dropped quietly for the reader, but said in the
    // developers' log when asked for.
    QLoggingCategory::setFilterRules(u"kivora.pictures.debug=true"_s);
    if (!allowed && !address.isEmpty())
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(u"^refused picture address: \"\\Q"_s + address + u"\\E\""_s));
    QCOMPARE(PictureAddress::isAllowed(address), allowed);
    QLoggingCategory::setFilterRules(QString());
}

void TestPictureAddress::refusedPictureGivesWay_data()
{
    QTest::addColumn<QString>("lead"); // "-": none
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("large");     // a card's picture, the article header's
    QTest::addColumn<QString>("thumbnail"); // a list row's, the banner's, the radio queue's

    const QString lead = u"https://news.example/lead.jpg"_s;
    const QString card = u"https://news.example/card.jpg"_s;
    const QString file = u"file:///home/reader/secret.png"_s;
    QTest::newRow("both") << lead << card << lead << card;
    QTest::newRow("lead refused") << file << card << card << card;
    QTest::newRow("card refused") << lead << file << lead << lead;
    QTest::newRow("lead missing") << u"-"_s << card << card << card;
    QTest::newRow("lead empty") << QString() << card << card << card;
    QTest::newRow("both refused") << file << u"data:image/png;base64,AAAA"_s << QString() << QString();
    QTest::newRow("neither") << u"-"_s << u"-"_s << QString() << QString();
}

void TestPictureAddress::refusedPictureGivesWay()
{
    QFETCH(QString, lead);
    QFETCH(QString, card);
    Article article;
    article.id = 5;
    if (lead != u"-")
        article.leadImageUrl = lead;
    if (card != u"-")
        article.cardImageUrl = card;
    ArticleFacts facts;
    facts.setArticle(article);
    QTEST(facts.pictureUrl(), "large");
    QTEST(facts.thumbnailUrl(), "thumbnail");
}

QTEST_GUILESS_MAIN(TestPictureAddress)
#include "tst_picture_address.moc"
