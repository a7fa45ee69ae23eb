#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace ov::app {

/// The picture work of the clipboard adapter, free of the clipboard itself so that it runs off
/// the main thread. Nothing here decodes a picture whose declared size `PictureBound` refuses:
/// a JPEG larger than the drawing bound is decoded straight at the bound where the decoder can,
/// anything else must fit the decoding cap whole.
struct PictureConversion {
    PictureConversion() = delete;

    /// The picture in `bytes`, at most `PictureBound::longestSide` on its longest side when
    /// `withinBound`; none when it cannot be decoded or declares more than the cap allows.
    static std::optional<QImage> decode(const QByteArray& bytes, bool withinBound);
    /// The picture drawn at `PictureBound::drawn` of its size, as 8-bit RGBA: never enlarged, and
    /// redrawn even when it keeps its size.
    static std::optional<QImage> drawnWithinBound(const QImage& picture);
    /// The picture encoded as `format` ("PNG", "JPEG"); `quality` 0 to 100 for JPEG, -1 for the
    /// encoder's default. None when the encoder fails.
    static std::optional<QByteArray> encoded(const QImage& picture, const char* format, int quality);
};

} // namespace ov::app
