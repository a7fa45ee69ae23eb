#pragma once

#include "video/encoder/CompressionSession.h"
#include "video/encoder/EncodedFramePackager.h"

#include <cstdint>
#include <functional>

struct x264_t;

namespace ov::video {

/// A compression session on libx264: H.264 High profile, zero latency (each picture comes out of
/// the encode call that took it), no B-frames, NV12 input, 4-byte length-prefixed output with the
/// parameter sets on every key frame, an IDR wherever a frame must stand alone, a key frame at least
/// every `keyFrameIntervalSeconds`, and the colour tags in the stream's VUI. Output reaches its
/// handler (the router's `finish`, for the camera encoder) on the submitting thread; the picture's
/// bytes are valid only during that call.
class X264CompressionSession final : public CompressionSession {
public:
    using Output = std::function<void(std::uint64_t token, const EncodedPicture& picture)>;

    /// Throws `FrameEncoderFailure`: `encoderUnavailable` for another codec,
    /// `configurationRejected(-12902)` when the library refuses the settings. Settings that require
    /// hardware are encoded all the same: libx264 is this platform's camera encoder.
    X264CompressionSession(const CompressionSettings& settings, std::int64_t keyFrameIntervalSeconds,
                           Output output);
    ~X264CompressionSession() override;
    X264CompressionSession(const X264CompressionSession&) = delete;
    X264CompressionSession& operator=(const X264CompressionSession&) = delete;

    /// The maker the camera encoder uses by default.
    static CompressionSessionMaker maker(std::int64_t keyFrameIntervalSeconds);

    RateControl rateControl() const noexcept override { return rateControl_; }
    std::vector<std::string> retune(const CompressionSettings& settings) override;
    std::int32_t submit(const PixelBuffer& picture, std::int64_t presentationNanoseconds, bool standsAlone,
                        std::uint64_t token) override;

private:
    struct Parameters;
    Output output_;
    CompressionSettings settings_;
    RateControl rateControl_;
    std::unique_ptr<Parameters> parameters_;
    x264_t* encoder_ = nullptr;
};

} // namespace ov::video
