#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "ports/encoding/FrameEncoder.h"
#include "video/encoder/CompressionSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct x264_t;

namespace ov::video {

/// The encoder's own statuses, kept from the display's historical status space.
struct EncoderStatus {
    static constexpr std::int32_t invalidSettings = invalidSettingsStatus;
    static constexpr std::int32_t replacedSession = -12903;
    static constexpr std::int32_t notContiguous = -12704;
    static constexpr std::int32_t injectedFailure = -12912;
    static constexpr std::int32_t overdue = -12915;
};

/// One encoded picture from the library: NAL units each behind a 4-byte big-endian length.
struct EncodedPicture {
    std::span<const std::uint8_t> lengthPrefixedUnits;
    bool isKeyFrame = false;
};

/// Turns one encoded picture into the wire's outbound frame: the header (compressed H.264 content,
/// the parameter sets on key frames, the settings' colour with chroma location left) and a lease over
/// the parameter-set section and the access unit, which the lease owns.
namespace EncodedFramePackager {
struct Packaged {
    std::optional<OutboundFrame> frame;
    std::int32_t status = 0; // when no frame
};
Packaged package(const EncodedPicture& picture, const CompressionSettings& settings, const CapturedFrame& frame,
                 const EncodeRequest& request, MonotonicInstant packedAt);
} // namespace EncodedFramePackager

/// The camera's H.264 encoder on libx264: zero latency, no B-frames, NV12 input, length-prefixed
/// output, High profile, parameter sets on every key frame, an IDR wherever a frame must stand alone,
/// and the colour tags of the target in the stream's VUI. Each encode is answered at once.
///
/// Promises: a picture that does not match the prepared raster or is not NV12 is dropped with its
/// reason, never encoded; a failed encode is answered at once as a drop with its status. The
/// library encodes on the caller's thread, so no frame can stay unanswered and no session needs
/// recreating: the gate and output router, which serve an encoder whose session answers on threads
/// of its own, are not in this path.
class X264FrameEncoder final : public FrameEncoder {
public:
    X264FrameEncoder(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log, std::int64_t keyFrameIntervalSeconds = 60);
    ~X264FrameEncoder() override;

    bool framesDependOnEarlierFrames() const override { return true; }
    void prepare(const CompressionTarget& target, asio::any_io_executor deliveringOn,
                 std::shared_ptr<FrameEncoderOutput> output) override;
    bool changeAverageBitRate(BitRate rate) override;
    EncodeOutcome encode(const CapturedFrame& frame, const EncodeRequest& request) override;
    void invalidate() override;

    std::optional<CompressionSettings> settings() const;

private:
    struct Session;
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    std::int64_t keyFrameIntervalSeconds_;
    std::unique_ptr<Session> session_;
};

} // namespace ov::video
