#pragma once

#include "core/logging/LogSink.h"
#include "ports/frame/CompressedFormatDescription.h"
#include "ports/frame/PixelBuffer.h"
#include "video/encoder/CompressionSettings.h"
#include "video/encoder/EncodedFramePackager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ov::video {

class CompressionOutputRouter;

/// The rate control a session got.
enum class RateControl {
    lowLatency,
    regular,
    /// Low latency was asked for, every attempt with it failed, and a session without it was made.
    regularAfterLowLatencyRefused,
};

/// A setting of a compression session, under this system's own name for it.
enum class SessionPropertyKey : std::uint8_t {
    realTime,
    allowFrameReordering,
    profileLevel,
    maxKeyFrameInterval,
    maxKeyFrameIntervalDuration,
    maxFrameDelayCount,
    averageBitRate,
    expectedFrameRate,
    referenceBufferCount,
    colourPrimaries,
    transferFunction,
    yCbCrMatrix,
};

/// The key as log lines name it: "RealTime", "AverageBitRate", "ColorPrimaries", …
std::string_view keyText(SessionPropertyKey key) noexcept;

/// The values of `SessionPropertyKey::profileLevel`.
enum class ProfileLevel : std::int64_t { h264HighAutoLevel, hevcMainAutoLevel };

/// One setting and its value: a flag (0 or 1), a count of frames, seconds, bits or frames per
/// second, a `ProfileLevel`, or a colour code (ITU-T H.273).
struct SessionProperty {
    SessionPropertyKey key = SessionPropertyKey::realTime;
    std::int64_t value = 0;
    friend bool operator==(const SessionProperty&, const SessionProperty&) = default;
};
/// Properties are applied in their order.
using SessionProperties = std::vector<SessionProperty>;

/// One frame's output as an output handler receives it: the encoded picture and the session's
/// format description (none when the session cannot describe its stream).
struct EncodedSample {
    EncodedPicture picture;
    std::shared_ptr<const CompressedFormatDescription> format;
};
/// Receives one submitted frame's output: a non-zero status for a failed frame, the info flags
/// (`EncodeInfoFlags`) and the sample (none when the frame produced no data). The sample's bytes
/// are valid only during the call.
using FrameOutputHandler = std::function<void(std::int32_t status, std::uint32_t infoFlags, const EncodedSample* sample)>;

/// One compression session. Made, set up, fed and ended by one thread at a time.
///
/// A session made with an output router delivers every frame `submit` accepts to the router's
/// `finish`, exactly once, with its token; one made without a router has no output of its own and
/// takes frames only through `submitWithOutputHandler`, whose handler hears each accepted frame
/// exactly once. A refused frame answers its non-zero status and is never delivered.
class CompressionSession {
public:
    virtual ~CompressionSession() = default;

    /// 0 when the session took the setting, else its status. Settings are taken before
    /// `prepareToEncodeFrames`; afterwards only those the encoder can change on the fly.
    virtual std::int32_t setProperty(const SessionProperty& property) = 0;
    /// Makes the session ready for its first frame with every setting taken; 0 or the status.
    virtual std::int32_t prepareToEncodeFrames() = 0;
    /// How many reference frames the prepared session uses at most; none when it does not say.
    virtual std::optional<std::int64_t> referenceFrameCount() const = 0;
    /// Ends the session: frames it still holds are never delivered and later submissions fail.
    virtual void invalidate() = 0;

    /// Encodes one picture of the session's raster (a larger one is read from its top-left corner)
    /// for the router. `presentationNanoseconds` increases from call to call; `standsAlone` asks for
    /// an IDR.
    virtual std::int32_t submit(const PixelBuffer& picture, std::int64_t presentationNanoseconds, bool standsAlone,
                                std::uint64_t token) = 0;
    /// The same for a session without a router, with the frame's output going to `handler`.
    virtual std::int32_t submitWithOutputHandler(const PixelBuffer& picture, std::int64_t presentationNanoseconds,
                                                 bool standsAlone, FrameOutputHandler handler) = 0;
    /// Delivers every frame the session still holds.
    virtual void completeFrames() = 0;
};

/// A prepared session and the rate control it got.
struct CreatedCompressionSession {
    std::unique_ptr<CompressionSession> session;
    RateControl rateControl = RateControl::regular;
};

/// Makes a session delivering to `router`; throws `FrameEncoderFailure` when it cannot.
using CompressionSessionMaker = std::function<CreatedCompressionSession(
    const CompressionSettings& settings, CompressionOutputRouter& router, LogSink& log)>;

} // namespace ov::video
