#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"
#include "video/encoder/EncoderGate.h"
#include "video/encoder/EncodedBufferPool.h"
#include "video/encoder/EncodedFramePackager.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace ov::video {

/// What the router asks of the thread that owns the compression session. Posted, never run inline.
struct RouterSessionCommand {
    /// Replace the session of this serial with one made from the same settings.
    struct Recreate {
        std::uint64_t serial = 0;
        friend bool operator==(const Recreate&, const Recreate&) = default;
    };
    /// Give the session up: the failure budget is spent.
    struct Retire {
        friend bool operator==(const Retire&, const Retire&) = default;
    };
    std::variant<Recreate, Retire> value;
    friend bool operator==(const RouterSessionCommand&, const RouterSessionCommand&) = default;
};

/// Flags the session hands back with one frame's output.
struct EncodeInfoFlags {
    /// The rate control skipped the frame.
    static constexpr std::uint32_t frameDropped = 2;
};

/// The receiving end of the camera's compression session. For every submitted frame the session
/// calls `finish` once with the frame's token; the router packages good output, turns bad or
/// missing output into dropped answers, counts failures of the live session against the gate's
/// budget, asks the session thread to recreate or retire the session, fails frames the session
/// never answers within a second, keeps the failure log to one line a second and delivers every
/// answer on the delivery executor of the frame's preparation.
///
/// Promises: every admitted frame is answered at most once (the gate hands each pending frame to
/// one claimant); no lock of the gate is held while the output, the log or the session thread is
/// called; answers of an earlier preparation arrive as `notPrepared` drops, answers and the
/// budget's failure after `invalidate` never arrive; answers for an encoder that is gone are
/// discarded with their leases. Callable from any thread. Timers hold the router weakly.
class CompressionOutputRouter : public std::enable_shared_from_this<CompressionOutputRouter> {
public:
    using Gate = LockedValue<EncoderGate>;
    using PostCommand = std::function<void(RouterSessionCommand)>;

    /// The status of a frame the session left unanswered past the deadline.
    static constexpr std::int32_t overdueStatus = EncoderStatus::overdue;

    /// `timers` runs the overdue check and the failure-log flush; `clock` times them.
    static std::shared_ptr<CompressionOutputRouter> make(std::shared_ptr<Gate> gate, PostCommand post,
                                                         std::shared_ptr<LogSink> log, std::shared_ptr<ClockService> clock,
                                                         asio::any_io_executor timers);
    ~CompressionOutputRouter();
    CompressionOutputRouter(const CompressionOutputRouter&) = delete;
    CompressionOutputRouter& operator=(const CompressionOutputRouter&) = delete;

    /// The session's output for one frame: a non-zero status, the flags and the encoded picture
    /// (none when the session produced no data). Output for a token no longer pending is ignored.
    void finish(std::uint64_t token, std::int32_t status, std::uint32_t flags, const EncodedPicture* sample);
    /// The session refused the frame's submission: takes its pending record, when still pending.
    std::optional<PendingFrame> rejectSubmission(std::uint64_t token);
    /// Counts one failure of a claimed frame and answers it.
    void fail(const PendingFrame& frame, const EncoderFailure& failure, bool sessionIsHung);
    /// Delivers an answer for a claimed frame on its target's executor.
    void deliver(EncodeAnswer answer, const PendingFrame& frame);
    /// Arms the one overdue timer when none is armed and frames are pending.
    void scheduleOverdueCheck();
    /// Fails every frame unanswered for the answer deadline as a hung session, then re-arms.
    void expireOverdueFrames(MonotonicInstant at);
    /// Retires the session and tells the output, once, that the encoder failed beyond its budget.
    void reportBudgetSpent(const DeliveryTarget& target, std::uint64_t lifetime);

    const std::shared_ptr<Gate>& gate() const noexcept { return gate_; }
    const std::shared_ptr<EncodedBufferPool>& pool() const noexcept { return pool_; }

private:
    CompressionOutputRouter(std::shared_ptr<Gate> gate, PostCommand post, std::shared_ptr<LogSink> log,
                            std::shared_ptr<ClockService> clock, asio::any_io_executor timers);

    void writeLog(const RateLimitedLogLimiter<EncoderFailure>::Decision& decision);
    void write(const LogSummary<EncoderFailure>& summary);
    void recreateAfter(const PendingFrame& frame, std::string reason);
    void remember(Task<void> task);

    std::shared_ptr<Gate> gate_;
    PostCommand post_;
    std::shared_ptr<LogSink> log_;
    std::shared_ptr<ClockService> clock_;
    asio::any_io_executor timers_;
    std::shared_ptr<EncodedBufferPool> pool_ = EncodedBufferPool::make(); // the encoded frames' bytes
    std::mutex timersMutex_;
    std::vector<TaskHandle<void>> armed_; // cancelled when the router goes
};

} // namespace ov::video
