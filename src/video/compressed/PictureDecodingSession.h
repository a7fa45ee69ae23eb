#pragma once

#include "core/logging/LogSink.h"
#include "ports/frame/CompressedFormatDescription.h"
#include "ports/frame/DisplaySample.h"
#include "ports/frame/FrameRecords.h"
#include "video/surface/DisplaySurface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace ov::video {

/// What the decoder needs of one assembled sample.
struct SampleParts {
    std::shared_ptr<const CompressedFormatDescription> format;
    /// Keeps the access unit's bytes alive.
    std::shared_ptr<FrameLease> lease;
    std::span<const std::uint8_t> accessUnit;
    FrameSequenceNumber sequence;
    CaptureGeneration generation;
    CodecKind codec = CodecKind::h264;
    PixelSize pictureSize;
    bool standsAlone = false;
    bool beginsNewFormat = false;
    FrameStageStamps stamps;

    /// None when the sample has no format or no data.
    static std::optional<SampleParts> copying(const DisplaySample& sample);
};

/// The decoder's answer for one sample.
struct DecodeAnswer {
    struct Picture {
        std::shared_ptr<DisplaySurface> picture;
        SampleParts parts;
    };
    struct AccessUnit {
        SampleParts parts;
        bool beginsNewFormat = false;
    };
    std::variant<Picture, AccessUnit, FrameAssemblyFailure> value;

    /// The result the pipeline receives; `nowNanoseconds` stamps a decoded picture.
    FrameAssemblyResult result(std::uint64_t nowNanoseconds) const;
};

/// Statuses of decode failures, kept from the display's historical status space.
struct DecodeStatus {
    static constexpr std::int32_t badData = -12909;
    static constexpr std::int32_t formatCreationFailed = -12710;
    /// The decoder had more waiting than it may hold; the frame was not decoded.
    static constexpr std::int32_t backlogDropped = -12916;

    /// What a status says, in words: this system's own statuses, else libavcodec's text for its
    /// error number.
    static std::string describe(std::int32_t status);
};

/// Opens libavcodec decoders for a format. `requiresHardware` asks for VA-API; without a device or
/// support for the stream it gives none. Used by the decoder, the decode checks and the H.264 probe.
namespace DecompressionSessions {
/// Whether the display decodes its pictures on the video device. It does not: every picture is
/// decoded by libavcodec on the processor into the display's own surfaces (the session below that
/// a decoder opens never asks for hardware), and decoding into VA-API surfaces is not built. What
/// the display tells a computer follows this, whatever device the machine has.
inline constexpr bool decodesOnDevice = false;
struct Opened {
    AVCodecContext* context = nullptr; // owned by the caller: free with `close`
    std::int32_t status = 0;
};
Opened open(const CompressedFormatDescription& format, bool requiresHardware, int threadCount);
void close(AVCodecContext*& context) noexcept;
/// The render node VA-API would use; none when the machine has none.
std::optional<std::string> hardwareDevicePath();
} // namespace DecompressionSessions

/// The libavcodec decoder of one stream and every decision about it; lives on the decoder thread.
/// Decodes each sample synchronously (low delay, slice threads only) into pooled NV12 surfaces
/// tagged with the format's colour. A stream no decoder opens for, or a stand-alone frame that
/// fails, goes undecoded to the display layer until a new format; a dependent frame that fails
/// breaks the stream until a stand-alone frame decodes.
class PictureDecodingSession {
public:
    /// `log` outlives the session.
    explicit PictureDecodingSession(LogSink& log, int threadCount = 0);
    ~PictureDecodingSession();
    PictureDecodingSession(const PictureDecodingSession&) = delete;
    PictureDecodingSession& operator=(const PictureDecodingSession&) = delete;

    DecodeAnswer decode(std::optional<SampleParts> parts);
    DecodeAnswer handToLayer(SampleParts parts, const std::string& reason);

private:
    /// Makes the session decode the sample's format: the open decoder takes new parameter sets of
    /// its codec and size (`newParameterSets`), any other format opens a decoder of its own. False
    /// when no decoder opens for it.
    bool followFormat(const SampleParts& parts, bool& newParameterSets);
    /// The decoded frame as a pooled surface tagged with the format's colour: its luma decoded in
    /// place or copied, its chroma interleaved.
    DecodeAnswer pictureOfFrame(SampleParts& parts);
    bool sendAndReceive(const SampleParts& parts, bool withParameterSets, std::int32_t& status);
    /// Makes `packetBuffer_` this session's alone and able to hold `length` bytes and the decoder's padding.
    bool packetStorageFor(std::size_t length);
    /// A surface of the pool and, once libavcodec decoded into it, the buffer over its luma plane
    /// that the decoder's references to the plane are taken from. The decoder holds one while it
    /// decodes into the plane and while it keeps the picture as a reference; neither that nor any
    /// other holder of the surface lets the pool hand it out again.
    struct PooledSurface {
        PooledSurface() = default;
        PooledSurface(const PooledSurface&) = delete;
        PooledSurface& operator=(const PooledSurface&) = delete;
        ~PooledSurface();
        std::shared_ptr<DisplaySurface> surface;
        AVBufferRef* luma = nullptr;
        bool isHeldByDecoder() const noexcept;
        bool isFree() const noexcept { return !isHeldByDecoder() && !surface->isInUse(); }
    };
    /// A free surface of the pool for a `width` x `height` picture, made when none is free; with
    /// `lumaBytes`, one whose luma plane has that many bytes to itself at `lumaStride` a row (the
    /// rows and overread a decoder writes and reads beyond the picture), before the chroma plane.
    PooledSurface* pooledSurface(std::int64_t width, std::int64_t height, std::size_t lumaStride = 0,
                                 std::size_t lumaBytes = 0);
    /// libavcodec's picture buffers, with the luma plane in a pooled surface where one fits, so
    /// that a decoded picture's luma needs no copy; the decoder's own buffer otherwise.
    static int pictureBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    void placeLumaInSurface(const AVCodecContext& context, AVFrame& frame);
    /// The pooled surface the decoded picture's luma lies in, if it does.
    PooledSurface* surfaceHoldingLuma(const AVFrame& frame) const;
    void closeSession();

    LogSink& log_;
    int threadCount_;
    AVCodecContext* session_ = nullptr;
    std::shared_ptr<const CompressedFormatDescription> sessionFormat_;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVBufferRef* packetBuffer_ = nullptr;
    std::vector<std::unique_ptr<PooledSurface>> pool_;
    std::optional<std::int32_t> brokenBy_;
    bool leavesToLayer_ = false;
};

} // namespace ov::video
