#pragma once

#include "core/logging/LogSink.h"
#include "video/encoder/CompressionSession.h"
#include "video/encoder/CompressionSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::video {

/// How libx264 is opened for a session: the preset, and the tune that gives it low latency.
struct EncoderSpecification {
    std::string_view preset;
    std::optional<std::string_view> tune;
    friend bool operator==(const EncoderSpecification&, const EncoderSpecification&) = default;
};

/// Turns settings into a prepared compression session on libx264: it opens the encoder (first
/// with low-latency rate control where the settings ask for it, then without), takes the session
/// settings one by one, prepares the session and logs what it got. Serves the camera encoder (with
/// its output router) and the decode check (without one, encoding with an output handler). Every
/// log line is of the compressed-video category. No state; runs on its caller's thread.
namespace CompressionSessionFactory {

/// What one creation attempt gave: a session, or none and the status of the refusal.
struct Attempt {
    std::unique_ptr<CompressionSession> session;
    std::int32_t status = 0;
};
/// Makes one session, with low-latency rate control or without.
using CreationAttempt = std::function<Attempt(bool lowLatency)>;

/// The status of a codec no encoder of this machine takes.
constexpr std::int32_t noEncoderStatus = -12908;

/// The preset that puts speed before quality, with the zero-latency tune when `lowLatency` is set.
EncoderSpecification encoderSpecification(bool lowLatency) noexcept;

/// Low latency first when it is available and the settings use it, then without it; a regular
/// session alone otherwise. A refusal of both logs the first status at debug level. Throws, with
/// the last status: `hardwareUnavailable` (hardware required or HEVC) or `encoderUnavailable` for
/// the no-encoder status, logged "No encoder for …"; `configurationRejected(status)` for any other,
/// logged "The encoder refused …".
CreatedCompressionSession create(const CompressionSettings& settings, bool lowLatencyAvailable,
                                 LogSink& log, const CreationAttempt& attempt);
/// The same with libx264 sessions delivering to `router`, or to output handlers without one.
/// libx264 is this machine's encoder, so a required hardware encoder is met by it for H.264.
CreatedCompressionSession create(const CompressionSettings& settings, bool requiringHardware,
                                 CompressionOutputRouter* router, LogSink& log);

/// The full build: creates the session, applies `sessionProperties`, prepares it (a refusal
/// invalidates it, logs "The encoder could not prepare …" and throws `configurationRejected`), logs
/// "Compression session for …" with its rate control and reference frames, and the rejected
/// properties, if any. A session that rejected properties is still used.
CreatedCompressionSession make(const CompressionSettings& settings, bool requiringHardware,
                               std::int64_t keyFrameIntervalSeconds, CompressionOutputRouter* router,
                               LogSink& log);
/// The same without a router and with key frames at most 60 s apart (the decode check's session).
CreatedCompressionSession make(const CompressionSettings& settings, bool requiringHardware,
                               LogSink& log);
/// The full build over any creation attempt (tests give their own sessions).
CreatedCompressionSession make(const CompressionSettings& settings, std::int64_t keyFrameIntervalSeconds,
                               bool lowLatencyAvailable, LogSink& log,
                               const CreationAttempt& attempt);

/// Every setting of a new session, in the order applied.
SessionProperties sessionProperties(const CompressionSettings& settings, std::int64_t keyFrameIntervalSeconds);
/// The settings a live change applies: the average bit rate and the expected frame rate.
SessionProperties liveProperties(const CompressionSettings& settings);
/// At most 10 reference frames for H.264; none for HEVC.
SessionProperties referenceProperties(const CompressionSettings& settings);
/// Sets every property, whatever the earlier ones gave; one entry per refused property, its key's
/// text and " (status N)". Empty when every property was taken.
std::vector<std::string> apply(const SessionProperties& properties, CompressionSession& session);

/// "low-latency rate control", "regular rate control" or "regular rate control, the encoder
/// refused low-latency rate control".
std::string_view rateControlText(RateControl rateControl) noexcept;

} // namespace CompressionSessionFactory

} // namespace ov::video
