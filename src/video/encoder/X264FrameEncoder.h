#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/debug/ExperimentSwitches.h"
#include "core/logging/LogSink.h"
#include "core/time/TimeSpan.h"
#include "ports/encoding/FrameEncoder.h"
#include "video/encoder/CompressionOutputRouter.h"
#include "video/encoder/CompressionSession.h"
#include "video/encoder/CompressionSettings.h"
#include "video/encoder/EncodedFramePackager.h"
#include "video/encoder/EncoderGate.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace ov::video {

/// How the camera encoder waits for its sessions and makes them.
struct X264FrameEncoderOptions {
    /// The first wait for a new session, and the second one after a warning.
    TimeSpan creationDeadline = TimeSpan::seconds(2);
    TimeSpan lateCreationDeadline = TimeSpan::seconds(5);
    /// Makes the sessions; none: `X264FrameEncoder::systemSessionMaker` with the experiments'
    /// key-frame interval.
    CompressionSessionMaker makeSession;
    /// Scales pictures whose size differs from the session's raster; none: no scaling.
    EncoderInputScaling::Maker inputScaler;
};

/// The camera's H.264 encoder. `prepare` makes a compression session (libx264 by default: zero
/// latency, no B-frames, High profile, parameter sets on key frames, an IDR wherever a frame must
/// stand alone, the target's colour tags in the VUI) on the encoder's own thread and waits for it;
/// `encode` admits a frame through the gate and hands it to that thread; answers come back through
/// the output router on the queue given to `prepare`, in the order the frames were admitted.
///
/// Promises: `encode`, `changeAverageBitRate` and `invalidate` never wait for the session: they
/// take the gate's lock and post a command. Every admitted frame is answered exactly once (encoded,
/// or dropped with its reason: the session's failure with its status, a replaced session with
/// -12903, a frame unanswered for a second as an empty output) unless `invalidate` or the
/// encoder's end comes first, in which case it is never answered. Failures count against the
/// gate's budget: 30 in a row recreate the session once, the next 30 spend it and the output hears
/// `failedBeyondBudget` once. `prepare` waits at most `creationDeadline` and then
/// `lateCreationDeadline` for the session and throws the session's failure or `encoderUnavailable`.
/// The encoder must be owned by a `shared_ptr` for answers to reach the output.
class X264FrameEncoder final : public FrameEncoder, public std::enable_shared_from_this<X264FrameEncoder> {
public:
    /// Key frames at most this far apart unless the experiments say otherwise.
    static constexpr std::int64_t defaultKeyFrameIntervalSeconds = 60;
    /// The session thread's name.
    static constexpr const char* threadName = "Compression";

    using Options = X264FrameEncoderOptions;

    /// The factory's libx264 sessions for the router, asking for hardware where the settings
    /// require it or the codec is HEVC.
    static CompressionSessionMaker systemSessionMaker(std::int64_t keyFrameIntervalSeconds);

    /// `timers` runs the router's overdue checks and failure-log flushes; `clock` times them and
    /// stamps the frames. Starts the session thread.
    static std::shared_ptr<X264FrameEncoder> make(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                                  asio::any_io_executor timers,
                                                  const ExperimentSwitches& experiments = ExperimentSwitches::none,
                                                  Options options = {});
    /// Ends the session thread (its session is closed and its pending frames answered nowhere)
    /// and waits for it to let the session go.
    ~X264FrameEncoder() override;
    X264FrameEncoder(const X264FrameEncoder&) = delete;
    X264FrameEncoder& operator=(const X264FrameEncoder&) = delete;

    bool framesDependOnEarlierFrames() const override { return true; }
    std::int64_t encodesInFlight() const override;
    void prepare(const CompressionTarget& target, asio::any_io_executor deliveringOn,
                 std::shared_ptr<FrameEncoderOutput> output) override;
    bool changeAverageBitRate(BitRate rate) override;
    EncodeOutcome encode(const CapturedFrame& frame, const EncodeRequest& request) override;
    void invalidate() override;

    std::optional<CompressionSettings> settings() const;
    const std::shared_ptr<CompressionOutputRouter>& router() const noexcept { return router_; }
    /// Waits until the session thread has run every command sent so far (for tests and tools).
    void awaitSessionThread();

    struct Private;
    struct Command;
    X264FrameEncoder(Private, std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                     asio::any_io_executor timers, const ExperimentSwitches& experiments, Options options);

private:
    void post(Command command);

    // Shared with the router, whose timers and answers run on other threads, and the session thread.
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    Options options_;
    std::shared_ptr<CompressionOutputRouter::Gate> gate_;
    struct Thread;
    std::unique_ptr<Thread> thread_;
    std::shared_ptr<CompressionOutputRouter> router_;
};

} // namespace ov::video
