/*
 * Decodes, shrinks and encodes clipboard pictures within the limits of PictureBound, returning an
 * empty optional when a step fails.
 */
#include "app/pasteboard/PictureConversion.h"

#include "app/pasteboard/PictureBound.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace ov::app {

std::optional<QImage> PictureConversion::decode(const QByteArray& bytes, bool withinBound) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&buffer);
    // Qt's own allocation guard, in whole MiB, stands behind the check below.
    reader.setAllocationLimit(static_cast<int>(PictureBound::maximumDecodedBytes / (1024 * 1024)));
    // Read from the picture's header where the format allows it, so the size is judged before
    // pixels are decoded; a picture without a declared size is refused.
    const QSize declared = reader.size();
    if (!declared.isValid()) {
        return std::nullopt;
    }
    const PixelSize source{declared.width(), declared.height()};
    const PixelSize drawn = PictureBound::drawn(source);
    const bool needsShrinking = drawn != source;
    // A 12,000 by 6,000 picture needs 288,000,000 bytes, above the limit of 268,435,456. If the
    // reader can scale, it is read at 4,096 by 2,048; otherwise it is refused. A picture that fits
    // is decoded whole and may still exceed the longest side, which drawnWithinBound corrects.
    if (withinBound && needsShrinking && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(QSize(static_cast<int>(drawn.width), static_cast<int>(drawn.height)));
    } else if (!PictureBound::decodes(source)) {
        return std::nullopt;
    }
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) {
        return std::nullopt;
    }
    return picture;
}

std::optional<QImage> PictureConversion::drawnWithinBound(const QImage& picture) {
    if (picture.isNull()) {
        return std::nullopt;
    }
    const PixelSize drawn = PictureBound::drawn({picture.width(), picture.height()});
    const int width = static_cast<int>(drawn.width);
    const int height = static_cast<int>(drawn.height);
    QImage bitmap = picture.convertToFormat(QImage::Format_RGBA8888);
    if (bitmap.isNull()) {
        return std::nullopt;
    }
    if (width == bitmap.width() && height == bitmap.height()) {
        return bitmap;
    }
    // The target already carries the proportions, with each side held to at least 1: 10,000 by 1
    // becomes 4,096 by 1.
    QImage scaled = bitmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return std::nullopt;
    }
    return scaled;
}

std::optional<QByteArray> PictureConversion::encoded(const QImage& picture, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // Also fails when no writer exists for the format.
    if (!writer.write(picture)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace ov::app
