#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>

// Remote pictures as the views show them: fetched through the engine's
// network access (the on-disk cache and the stall watchdog), decoded off the
// UI thread at the size of their box, cropped to fill it, and with their
// corners rounded into the picture itself. Views then draw a plain image:
// no layer, no shader, the same on every scene-graph backend.
//
// The address is "image://pictures/<radius>/<corners>/<shade>/<address>"
// (see key());
// the size is the Image's sourceSize, in device pixels.
class PictureProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *name = "pictures";

    enum class Corners { All, Top };
    // A picture under text may carry its own dark shade toward the bottom
    // (black, clear down to 45 % of its height, 87 % at the bottom edge), so
    // that a view draws no gradient over it at each frame.
    enum class Shade { None, Bottom };

    // The provider's address for a picture. `radius` is in device pixels.
    // An address that may not be fetched gives an empty text.
    static QString key(const QString &address, qreal radius, Corners corners, Shade shade = Shade::None);

    // Registers the provider on the engine unless it has one.
    static void installOn(QQmlEngine *engine);

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The decoding step, for tests: `bytes` decoded to fill `size` (cropped
    // about the centre), shaded, corners rounded. A null image when `bytes` are not
    // a picture or one beyond the bounds. An invalid `size` keeps the
    // picture's own size, up to `maximumSide`.
    static QImage decode(const QByteArray &bytes, QSize size, qreal radius, Corners corners,
                         Shade shade = Shade::None);

    static constexpr int maximumSide = 2400;
    static constexpr qint64 maximumBytes = 20 * 1024 * 1024;
    // A picture larger than this (in pixels, before scaling) is refused.
    static constexpr qint64 maximumPixels = 40'000'000;

private:
    explicit PictureProvider(QQmlEngine *engine);

    QQmlEngine *m_engine;
};
