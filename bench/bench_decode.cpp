// Decoding and converting a page of 100 real posts (with _embed) from the
// local site: microseconds per article, JSON parse and record conversion
// separately. Then the article body's parse into blocks (what the article
// screen does on a worker before it shows the body): the demo site's rich
// article, and bodies built to be hard: nested 200,000 levels deep, over the
// size limit, formatting left open in every paragraph.
// Usage: bench_decode [site-url] (default $KIVORA_SITE_URL); without a site
// only the built bodies are timed.

#include "models/article.h"
#include "utils/json.h"
#include "widgets/article_content.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds for ArticleContent::parseBody (bounding, gumbo, conversion),
// the median of `rounds`.
void timeBody(const char *name, const QString &html, int rounds)
{
    std::vector<double> ms;
    qsizetype blocks = 0;
    bool cut = false;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const ArticleContent::Body body = ArticleContent::parseBody(html);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        blocks = body.blocks.size();
        cut = body.truncated;
    }
    std::printf("%-34s %9lld %7lld %5s %10.2f\n", name, static_cast<long long>(html.toUtf8().size()),
                static_cast<long long>(blocks), cut ? "yes" : "no", median(ms));
}

QString repeated(const QString &piece, int times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

void timeBuiltBodies()
{
    const QString text = QStringLiteral("نص في قاع التداخل");
    timeBody("200,000 nested <div>",
             repeated(QStringLiteral("<div>"), 200000) + text + repeated(QStringLiteral("</div>"), 200000), 5);
    timeBody("200,000 nested <em>",
             repeated(QStringLiteral("<em>"), 200000) + text + repeated(QStringLiteral("</em>"), 200000), 5);
    timeBody("200,000 unclosed <li>", QStringLiteral("<ul>") + repeated(QStringLiteral("<li>بند"), 200000), 5);
    timeBody("2.5 MB of paragraphs", repeated(QStringLiteral("<p>فقرة من مقال طويل جدًا، بكلمات كثيرة.</p>\n"), 40000),
             5);
    // Each left-open <b> differs from the others, so the parser would carry
    // them all into every later paragraph.
    QString open;
    for (int i = 0; i < 20000; ++i)
        open += QStringLiteral("<p><b id=b%1>كلمة</p>").arg(i);
    timeBody("20,000 paragraphs, <b> left open", open, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("%-34s %9s %7s %5s %10s\n", "body", "bytes", "blocks", "cut", "parse ms");
    timeBuiltBodies();
    const QString site = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KIVORA_SITE_URL");
    if (site.isEmpty()) {
        std::fprintf(stderr, "no site: give SITE_URL (or set KIVORA_SITE_URL) for the real articles\n");
        return 0;
    }
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(site + QStringLiteral("/?rest_route=%2Fwp%2Fv2%2Fposts&per_page=100&_embed=1")));
    request.setRawHeader("Accept", "application/json");
    QString error;
    const QByteArray body = fetchNow(http, request, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "fetch failed: %s\n", qPrintable(error));
        return 1;
    }

    const int rounds = 50;
    std::vector<double> parseUs, convertUs;
    qsizetype articles = 0;
    std::optional<Article> rich;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const Json page = JsonRead::parse(body);
        const qint64 parsed = timer.nsecsElapsed();
        QList<Article> items;
        for (const Json &post : page)
            items.append(Article::fromJson(post));
        for (const Article &item : items)
            if (item.link.endsWith(QStringLiteral("/national-ai-strategy/")))
                rich = item;
        const qint64 converted = timer.nsecsElapsed() - parsed;
        articles = items.size();
        parseUs.push_back(parsed / 1000.0 / items.size());
        convertUs.push_back(converted / 1000.0 / items.size());
    }
    std::printf("page: %lld articles, %lld bytes, %d rounds\n", static_cast<long long>(articles),
                static_cast<long long>(body.size()), rounds);
    std::printf("%-22s %10s\n", "step", "us/article");
    std::printf("%-22s %10.1f\n", "JSON parse", median(parseUs));
    std::printf("%-22s %10.1f\n", "Article.fromJson", median(convertUs));
    std::printf("%-22s %10.1f\n", "total", median(parseUs) + median(convertUs));
    if (rich) {
        std::printf("\n%-34s %9s %7s %5s %10s\n", "body", "bytes", "blocks", "cut", "parse ms");
        timeBody("national-ai-strategy (demo site)", rich->content, 200);
    }
    return 0;
}
