// Decoding and converting a page of 100 real posts (with _embed) from the
// local site: microseconds per article, JSON parse and record conversion
// separately. Usage: bench_decode [site-url] (default $KIVORA_SITE_URL).

#include "models/article.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString site = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KIVORA_SITE_URL");
    if (site.isEmpty()) {
        std::fprintf(stderr, "usage: bench_decode SITE_URL (or set KIVORA_SITE_URL)\n");
        return 2;
    }
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(site + QStringLiteral("/?rest_route=%2Fwp%2Fv2%2Fposts&per_page=100&_embed=1")));
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = http.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        std::fprintf(stderr, "fetch failed: %s\n", qPrintable(reply->errorString()));
        return 1;
    }

    const int rounds = 50;
    std::vector<double> parseUs, convertUs;
    qsizetype articles = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const Json page = JsonRead::parse(body);
        const qint64 parsed = timer.nsecsElapsed();
        QList<Article> items;
        for (const Json &post : page)
            items.append(Article::fromJson(post));
        const qint64 converted = timer.nsecsElapsed() - parsed;
        articles = items.size();
        parseUs.push_back(parsed / 1000.0 / items.size());
        convertUs.push_back(converted / 1000.0 / items.size());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("page: %lld articles, %lld bytes, %d rounds\n", static_cast<long long>(articles),
                static_cast<long long>(body.size()), rounds);
    std::printf("%-22s %10s\n", "step", "us/article");
    std::printf("%-22s %10.1f\n", "JSON parse", median(parseUs));
    std::printf("%-22s %10.1f\n", "Article.fromJson", median(convertUs));
    std::printf("%-22s %10.1f\n", "total", median(parseUs) + median(convertUs));
    return 0;
}
