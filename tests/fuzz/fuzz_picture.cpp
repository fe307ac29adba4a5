// A picture from the network decoded as a view asks for it. The first four
// bytes choose the box (width and height in steps of 4 px, 0 for the
// picture's own size), the corner radius and, in the low two bits of the
// fourth, square bottom corners and the shade; the rest is the file. The
// picture comes out at the box's size or not at all, never beyond the
// largest side.

#include "fuzz_support.h"
#include "utils/picture_provider.h"

#include <QGuiApplication>
#include <QImage>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::quiet();
    // Painting and the image plug-ins, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const QSize box(data[0] * 4, data[1] * 4);
    const qreal radius = data[2] / 4.0;
    const auto corners = (data[3] & 1) ? PictureProvider::Corners::Top : PictureProvider::Corners::All;
    const auto shade = (data[3] & 2) ? PictureProvider::Shade::Bottom : PictureProvider::Shade::None;
    const QImage image = PictureProvider::decode(Fuzz::bytes(data + 4, size - 4), box, radius, corners, shade);
    if (image.isNull())
        return 0;
    constexpr int side = PictureProvider::maximumSide;
    if (box.isValid() && !box.isEmpty())
        FUZZ_CHECK(image.size() == box.boundedTo(QSize(side, side)));
    else
        FUZZ_CHECK(image.width() <= side && image.height() <= side);
    return 0;
}
