// What the picture provider's decoding step costs, per picture, for the
// shapes the views ask for: the carousel's shaded banner, a card's picture
// with its top corners rounded, a list tile's thumbnail. The pictures are
// the local site's own (the posts' lead and card pictures), fetched once.
// Milliseconds of one thread, the median of the rounds.
//
//   build/bench/bench_pictures [site-url]   (default $KIVORA_SITE_URL)

#include "utils/picture_provider.h"

#include "bench_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrl>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Shape
{
    const char *name;
    QSize size;
    qreal radius;
    PictureProvider::Corners corners;
    PictureProvider::Shade shade;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString site = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KIVORA_SITE_URL");
    if (site.isEmpty()) {
        std::fprintf(stderr, "no site: give its address or set KIVORA_SITE_URL\n");
        return 2;
    }
    QNetworkAccessManager network;
    const QJsonArray media
        = QJsonDocument::fromJson(
              fetchNow(network, QNetworkRequest(QUrl(site + u"/?rest_route=/wp/v2/media&per_page=20"_s))))
              .array();
    // Each upload at the two sizes the views use: the lead (1200 wide) and
    // the card (640 wide) picture.
    QList<QByteArray> leads, cards;
    for (const QJsonValue &item : media) {
        const QJsonObject sizes = item[u"media_details"_s][u"sizes"_s].toObject();
        for (const QJsonValue &size : sizes) {
            const int width = size[u"width"_s].toInt();
            const QUrl url(size[u"source_url"_s].toString());
            if (width == 1200)
                leads << fetchNow(network, QNetworkRequest(url));
            else if (width == 640)
                cards << fetchNow(network, QNetworkRequest(url));
        }
    }
    leads.removeAll(QByteArray());
    cards.removeAll(QByteArray());
    if (leads.isEmpty() || cards.isEmpty()) {
        std::fprintf(stderr, "the site's media has no 1200 and 640 px pictures\n");
        return 1;
    }

    const Shape shapes[] = {
        {"carousel banner 1168x250, r18, shaded",
         {1168, 250},
         18,
         PictureProvider::Corners::All,
         PictureProvider::Shade::Bottom},
        {"card picture 1168x657, top r16",
         {1168, 657},
         16,
         PictureProvider::Corners::Top,
         PictureProvider::Shade::None},
        {"list tile 104x104, r12 (card picture)",
         {104, 104},
         12,
         PictureProvider::Corners::All,
         PictureProvider::Shade::None},
    };
    std::printf("Picture decoding, %lld lead and %lld card pictures from %s\n\n", qlonglong(leads.size()),
                qlonglong(cards.size()), qPrintable(site));
    std::printf("| %-40s | %10s |\n", "shape", "ms, median");
    std::printf("|%s|%s|\n", QByteArray(42, '-').constData(), QByteArray(12, '-').constData());
    for (const Shape &shape : shapes) {
        const QList<QByteArray> &sources = shape.size.width() > 200 ? leads : cards;
        std::vector<double> ms;
        for (int round = 0; round < 5; ++round)
            for (const QByteArray &bytes : sources) {
                QElapsedTimer clock;
                clock.start();
                const QImage image
                    = PictureProvider::decode(bytes, shape.size, shape.radius, shape.corners, shape.shade);
                ms.push_back(double(clock.nsecsElapsed()) / 1e6);
                if (image.size() != shape.size) {
                    std::fprintf(stderr, "%s: decoded at %dx%d\n", shape.name, image.width(), image.height());
                    return 1;
                }
            }
        std::printf("| %-40s | %10.2f |\n", shape.name, median(ms));
    }
    return 0;
}
