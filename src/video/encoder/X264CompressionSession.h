#pragma once

#include "video/encoder/CompressionSession.h"
#include "video/encoder/CompressionSessionFactory.h"
#include "video/encoder/EncodedFramePackager.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

struct x264_t;

namespace ov::video {

/// A compression session on libx264: H.264 from NV12 pictures, 4-byte length-prefixed output with
/// the parameter sets on every key frame, an IDR wherever a frame must stand alone.
///
/// A creation attempt opens the library once with the encoder specification (the veryfast preset,
/// and the zerolatency tune for low-latency rate control) at the settings' raster, to learn whether
/// it takes them; the session properties then go into the library's parameters (frame reordering
/// off is no B-frames, no frame delay is no lookahead and threads that work within one frame, the
/// colour tags go into the VUI), and preparing opens the encoder with all of them. Once prepared,
/// only the average bit rate changes on the fly; libx264 keeps the frame rate it was opened with.
///
/// Output reaches its receiver on the thread that submits or completes frames; the picture's bytes
/// are valid only during that call.
class X264CompressionSession final : public CompressionSession {
public:
    /// The router-side receiver of a session: every frame's token and encoded picture.
    using Output = std::function<void(std::uint64_t token, const EncodedPicture& picture)>;

    /// The status of a property libx264 cannot take, or cannot change on an open encoder.
    static constexpr std::int32_t propertyNotSupportedStatus = -12900;
    /// The status of frames and settings given to an invalidated session.
    static constexpr std::int32_t invalidSessionStatus = EncoderStatus::replacedSession;

    /// One attempt: a session for `output` (none: one that takes output handlers). HEVC gives the
    /// no-encoder status; a specification or raster the library refuses to open with gives -12902.
    static CompressionSessionFactory::Attempt create(const CompressionSettings& settings,
                                                     const EncoderSpecification& specification, Output output);
    /// The attempts of the factory's creation for these settings and this output.
    static CompressionSessionFactory::CreationAttempt attempts(const CompressionSettings& settings, Output output);
    /// The receiver that hands every frame to the router's `finish`.
    static Output routerOutput(CompressionOutputRouter& router);

    ~X264CompressionSession() override;
    X264CompressionSession(const X264CompressionSession&) = delete;
    X264CompressionSession& operator=(const X264CompressionSession&) = delete;

    std::int32_t setProperty(const SessionProperty& property) override;
    std::int32_t prepareToEncodeFrames() override;
    std::optional<std::int64_t> referenceFrameCount() const override;
    void invalidate() override;
    std::int32_t submit(const PixelBuffer& picture, std::int64_t presentationNanoseconds, bool standsAlone,
                        std::uint64_t token) override;
    std::int32_t submitWithOutputHandler(const PixelBuffer& picture, std::int64_t presentationNanoseconds,
                                         bool standsAlone, FrameOutputHandler handler) override;
    void completeFrames() override;

    /// Frames submitted and not yet delivered.
    std::int64_t delayedFrames() const noexcept;

private:
    struct Parameters;
    X264CompressionSession(const CompressionSettings& settings, Output output);

    std::int32_t setBeforePreparing(const SessionProperty& property);
    std::int32_t setWhilePrepared(const SessionProperty& property);
    std::int32_t encode(const PixelBuffer& picture, std::int64_t presentationNanoseconds, bool standsAlone,
                        std::uint64_t tag);
    void deliver(std::uint64_t tag, const EncodedPicture& picture);
    void describeStream();

    CompressionSettings settings_;
    Output output_;
    std::unique_ptr<Parameters> parameters_;
    x264_t* encoder_ = nullptr;
    bool prepared_ = false;
    bool invalidated_ = false;
    int presetBFrames_ = 0;
    std::optional<std::int64_t> keyFrameIntervalFrames_;
    std::optional<std::int64_t> keyFrameIntervalSeconds_;
    /// The handlers of frames submitted with one and not yet delivered, in submission order.
    std::deque<std::pair<std::uint64_t, FrameOutputHandler>> handlers_;
    std::uint64_t nextHandlerTag_ = 1;
    std::shared_ptr<const CompressedFormatDescription> format_;
};

} // namespace ov::video
