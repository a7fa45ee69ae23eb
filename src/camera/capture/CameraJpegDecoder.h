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
///
/// A large frame whose entropy-coded data carries restart markers (as many cameras' frames do, one
/// per row of blocks) is cut at markers that begin a row of blocks, and its bands are decoded at
/// once by decompressors of their own, on a few threads the decoder starts for the first such frame
/// and keeps: the caller's thread decodes the first band and returns when every band is done, with
/// the same bytes in the planes as one decompressor writes. Each band reads the frame's own headers
/// (its height given as the band's) and then the frame's bytes where they lie. A frame any band of
/// which is damaged is `corrupt` as a whole. Every other frame is decoded by one decompressor.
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

    /// Decodes frames in at most `mostBands` bands at once (1: always by one decompressor, on the
    /// caller's thread).
    explicit CameraJpegDecoder(int mostBands = machineBands());
    ~CameraJpegDecoder();
    CameraJpegDecoder(const CameraJpegDecoder&) = delete;
    CameraJpegDecoder& operator=(const CameraJpegDecoder&) = delete;

    /// Reads the frame's header (the bytes must stay as they are until `readPlanes` returns or the
    /// next `readHeader`). A frame begun and not read is abandoned by the next call.
    Status readHeader(std::span<const std::uint8_t> jpeg, Header& header);
    /// Told of rows as they are decoded, on the thread that decoded them, so that they can be taken
    /// further while they are still in that core's cache: luma rows `first` to `end` (within the
    /// picture) and their chroma rows are in their planes, and no decoder writes them again. Rows
    /// of different bands are told at once on different threads; all are told before `readPlanes`
    /// returns, those of a frame found corrupt as well.
    class RowsDecoded {
    public:
        virtual void rowsDecoded(std::size_t first, std::size_t end) noexcept = 0;

    protected:
        ~RowsDecoded() = default;
    };

    /// Decodes the frame whose header was read into the luma, Cb and Cr planes.
    Status readPlanes(const Plane& luma, const Plane& cb, const Plane& cr, RowsDecoded* decoded = nullptr);

    /// How many bands the last frame read was decoded in (1 when it was decoded whole).
    int lastBands() const noexcept { return lastBands_; }

    /// The bands this machine decodes at once: its processors this process may run on, at most 4.
    static int machineBands() noexcept;

private:
    struct Library;
    struct Band;
    struct Bands;
    /// Cuts the frame whose header was read into bands; false when it is to be decoded whole.
    bool planBands();
    Status readBands(const Plane& luma, const Plane& cb, const Plane& cr, RowsDecoded* decoded);

    std::unique_ptr<Library> library_;
    std::unique_ptr<Bands> bands_;
    std::span<const std::uint8_t> jpeg_;
    int mostBands_ = 1;
    int plannedBands_ = 0;
    int lastBands_ = 0;
};

} // namespace ov::camera
