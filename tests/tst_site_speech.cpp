// The site speaks exactly what the radio asks for: every segment the radio
// cuts from the site's published articles, and its closing line, is one the
// site's speech action accepts; a text the site never published is refused
// before anything is spoken.

#include "services/api.h"
#include "services/site_config.h"
#include "services/tts.h"
#include "site_env.h"
#include "state/radio_provider.h"
#include "utils/coro.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kVoice = u"ar-EG-SalmaNeural"_s;

struct Answer
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Every address at once (the network access manager sends a few at a time).
QList<Answer> fetchAll(const QList<QUrl> &urls)
{
    QNetworkAccessManager network;
    QList<QNetworkReply *> replies;
    for (const QUrl &url : urls)
        replies.append(network.get(QNetworkRequest(url)));
    QList<Answer> answers;
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished()) {
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(120000);
        }
        answers.append({reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                        reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()});
        reply->deleteLater();
    }
    return answers;
}

} // namespace

class TestSiteSpeech : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everySegmentOfEveryArticleIsSpoken();
    void otherTextsAreRefused_data();
    void otherTextsAreRefused();
};

void TestSiteSpeech::initTestCase()
{
    REQUIRE_SITE();
    SiteConfig::setBaseUrl(SiteEnv::siteUrl());
}

void TestSiteSpeech::everySegmentOfEveryArticleIsSpoken()
{
    Api api(SiteEnv::siteUrl());
    QList<Article> articles;
    ApiArticleQuery query;
    query.perPage = 100;
    for (query.page = 1;; ++query.page) {
        const Paged<Article> page = blockingWait(api.fetchArticles(query));
        articles.append(page.items);
        if (query.page >= page.totalPages)
            break;
    }
    QVERIFY2(articles.size() >= 40, "the seeded articles");

    const QList<RadioSegment> segments = RadioProvider::segmentsFor(articles);
    QVERIFY(segments.size() > articles.size()); // some articles are read in several segments
    QList<QUrl> urls;
    for (const RadioSegment &segment : segments)
        urls.append(TtsService::url(segment.text, kVoice));
    urls.append(TtsService::url(RadioProvider::closingLine, kVoice));

    const QList<Answer> answers = fetchAll(urls);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const Answer &answer = answers.at(i);
        const QString text = i < segments.size() ? segments.at(i).text : RadioProvider::closingLine;
        // 503: accepted, but every synthesis slot was taken at that moment.
        QVERIFY2(answer.status == 200 || answer.status == 503,
                 qPrintable(u"%1: %2 %3"_s.arg(text).arg(answer.status).arg(QString::fromUtf8(answer.body.left(200)))));
        if (answer.status == 200)
            QCOMPARE(answer.contentType, "audio/mpeg");
    }
}

void TestSiteSpeech::otherTextsAreRefused_data()
{
    QTest::addColumn<QString>("text");
    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    QTest::newRow("random words") << u"نص لم ينشره الموقع قط "_s + unique;
    QTest::newRow("a seeded title with a word more")
        << u"إطلاق الاستراتيجية الوطنية للذكاء الاصطناعي حتى عام 2030 "_s + unique;
    QTest::newRow("the closing line and more") << RadioProvider::closingLine + u" "_s + unique;
}

void TestSiteSpeech::otherTextsAreRefused()
{
    QFETCH(QString, text);
    const QList<Answer> answers = fetchAll({TtsService::url(text, kVoice)});
    const Answer &answer = answers.first();
    QCOMPARE(answer.status, 403);
    QVERIFY(answer.contentType.startsWith("application/json"));
    QVERIFY(!answer.body.startsWith("ID3"));
    const QString message = Api::errorMessage(Json::parse(answer.body.toStdString(), nullptr, false));
    QVERIFY2(message.contains(QChar(0x0627)), qPrintable(message)); // an Arabic sentence
}

QTEST_GUILESS_MAIN(TestSiteSpeech)
#include "tst_site_speech.moc"
