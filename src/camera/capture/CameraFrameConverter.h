#pragma once

#include "camera/capture/CameraJpegDecoder.h"
#include "camera/capture/CameraPicture.h"
#include "core/display/PixelSize.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ov::camera {

/// One filled capture buffer as the device delivered it.
struct CameraBufferView {
    std::uint32_t pixelFormat = 0; ///< V4L2_PIX_FMT_MJPEG, _YUYV or _NV12
    PixelSize size;                ///< the negotiated frame size (a JPEG carries its own)
    std::size_t bytesPerLine = 0;  ///< of the raw formats
    bool fullRange = false;        ///< of the raw formats: luma 0 to 255 rather than 16 to 235
    std::span<std::uint8_t> bytes; ///< the used part of the buffer
    /// Writable bytes of the mapped buffer after the used part: a JPEG is decoded and a raw frame
    /// scaled in place when they hold the decoder's padding (the scaler reads a little past the last
    /// line); otherwise the JPEG is copied, and of a raw frame only its last few lines.
    std::size_t spareBytes = 0;
};

/// Turns camera buffers into NV12 pictures of the requested raster: MJPEG is decoded with
/// libjpeg-turbo into its planes (libavcodec takes the layouts it does not), and every picture is
/// scaled by libswscale to fill the raster (the centre of a picture of another shape is kept), its
/// range made video range. A JPEG of the raster's own size with chroma of half its width is decoded
/// straight into the picture and needs no scaler: steady capture of it allocates nothing. A large
/// JPEG with restart markers is decoded in bands on the decoder's few threads, each band's rows put
/// into the picture by the thread that decoded them. One converter belongs to one capture thread.
///
/// Promises: nothing is read outside the buffer's used part and its spare bytes; a buffer too
/// short for its format, a JPEG without its start or end marker, and a JPEG the decoder rejects give
/// no picture and leave the converter ready for the next buffer; a raw frame of an odd side loses
/// its last column or line; a JPEG declaring more than `mostPixels` is refused before it is
/// decoded; at most the pool's pictures exist at once.
class CameraFrameConverter {
public:
    enum class Outcome { converted, truncated, corrupt, unsupported, noPictureFree };
    struct Result {
        Outcome outcome = Outcome::unsupported;
        std::shared_ptr<CameraPicture> picture;
    };

    static constexpr std::int64_t mostPixels = 4096 * 4096;

    /// Which decoder takes the MJPEG layouts both can decode: libjpeg-turbo, or libavcodec (the one
    /// of the other layouts, chosen for all to hold the two side by side).
    enum class JpegDecoding { libjpegTurbo, libavcodec };

    explicit CameraFrameConverter(std::size_t pictures = 4, JpegDecoding decoding = JpegDecoding::libjpegTurbo);
    ~CameraFrameConverter();
    CameraFrameConverter(const CameraFrameConverter&) = delete;
    CameraFrameConverter& operator=(const CameraFrameConverter&) = delete;

    Result convert(const CameraBufferView& buffer, PixelSize raster);

    /// Whether a JPEG's bytes begin with its start marker and end with its end marker (cameras
    /// may pad a few bytes after it).
    static bool isWholeJpeg(std::span<const std::uint8_t> bytes) noexcept;

    /// The bytes held for copies of buffers without room after them (a JPEG, a raw frame's last lines).
    std::size_t copyBytes() const noexcept { return padded_.size(); }

private:
    Result convertJpeg(const CameraJpegDecoder::Header& header, PixelSize raster);
    /// Where the scaler reads a frame: its planes and their strides, its layout and range, its size.
    struct Source;
    /// A JPEG decoded by libavcodec (the layouts libjpeg-turbo does not take).
    Outcome decodedSource(const CameraBufferView& buffer, Source& source);
    /// A raw frame read where it lies (or from a padded copy where the scaler would read past it).
    Outcome rawSource(const CameraBufferView& buffer, Source& source);
    Result scaled(const Source& source, PixelSize raster);

    struct Codec;
    std::unique_ptr<Codec> codec_;
    JpegDecoding decoding_;
    CameraPicturePool pool_;
    std::vector<std::uint8_t> padded_;
};

} // namespace ov::camera
