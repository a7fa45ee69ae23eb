#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ov::camera {

/// Decodes a camera's JPEG frames with libjpeg-turbo into their Y, Cb and Cr planes as they were
/// coded (no colour conversion, no upsampling), written straight into the caller's memory.
///
/// Promises: a steady stream of frames of one layout allocates nothing: the decoder's working
/// memory for a frame comes from an arena kept between frames, grown only when a frame needed more
/// than the last ones. Nothing is printed; any warning of the library (corrupt data it would paper
/// over) makes the frame `corrupt`. Only pictures of three components in YCbCr whose chroma is
/// sampled once per 1x1, 2x1 or 2x2 luma samples (luma factors of at most 2) are taken; the rest are
/// `unsupported` and left to another decoder. One decoder belongs to one thread.
class CameraJpegDecoder {
public:
    enum class Status { ok, corrupt, unsupported };

    struct Header {
        int width = 0;
        int height = 0;
        /// Luma samples per chroma sample across (1 or 2) and down (1 or 2).
        int chromaStepX = 1;
        int chromaStepY = 1;

        int chromaWidth() const noexcept { return (width + chromaStepX - 1) / chromaStepX; }
        int chromaHeight() const noexcept { return (height + chromaStepY - 1) / chromaStepY; }
    };

    /// Where one plane goes: `rows` rows of `stride` bytes. The decoder writes whole 8x8 blocks, so
    /// a row must hold the plane's width rounded up to a multiple of 8; rows of the last blocks
    /// past `rows` are written to a scratch row of the decoder's own.
    struct Plane {
        std::uint8_t* bytes = nullptr;
        std::size_t stride = 0;
        std::size_t rows = 0;
    };

    CameraJpegDecoder();
    ~CameraJpegDecoder();
    CameraJpegDecoder(const CameraJpegDecoder&) = delete;
    CameraJpegDecoder& operator=(const CameraJpegDecoder&) = delete;

    /// Reads the frame's header (the bytes must stay as they are until `readPlanes` returns or the
    /// next `readHeader`). A frame begun and not read is abandoned by the next call.
    Status readHeader(std::span<const std::uint8_t> jpeg, Header& header);
    /// Decodes the frame whose header was read into the luma, Cb and Cr planes.
    Status readPlanes(const Plane& luma, const Plane& cb, const Plane& cr);

private:
    struct Library;
    std::unique_ptr<Library> library_;
};

} // namespace ov::camera
