#pragma once

#include "core/recovery/EncoderFailureBudget.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "ports/encoding/EncodeRecords.h"
#include "ports/encoding/FrameEncoder.h"
#include "ports/frame/CapturedFrame.h"
#include "ports/frame/PixelBuffer.h"
#include "video/encoder/CompressionSettings.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <utility>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ov::video {

/// Where the answers of one preparation go: the executor they run on, the output that hears them
/// and the encoder that admitted the frames (held weakly: answers for a gone encoder are discarded).
struct DeliveryTarget {
    asio::any_io_executor queue;
    std::shared_ptr<FrameEncoderOutput> output;
    std::weak_ptr<FrameEncoder> encoder;
};

/// One admitted frame that has not been answered yet.
struct PendingFrame {
    FrameSequenceNumber sequence;
    CaptureGeneration generation;
    EncodeRequest request;
    bool carriesColourSpace = false;
    CompressionSettings settings;
    DeliveryTarget target;
    std::uint64_t lifetime = 0;
    std::uint64_t epoch = 0;
    MonotonicInstant admittedAt;
    std::uint64_t sessionSerial = 0; // 0 until submitted to a session
};

/// A frame taken under its token, or refused with the reason its answer carries.
struct EncodeAdmission {
    struct Accepted {
        std::uint64_t token = 0;
    };
    std::variant<Accepted, EncodeDropReason> value;

    bool isAccepted() const noexcept { return std::holds_alternative<Accepted>(value); }
};

enum class DeliveryVerdict { deliver, deliverAsDrop, suppress };

/// What the budget decided about one counted failure or dropped frame.
struct GateFailureOutcome {
    EncoderFailureAction action;
    /// The log decision of a counted failure; none for frames skipped by the rate control.
    std::optional<RateLimitedLogLimiter<EncoderFailure>::Decision> log;
};

/// All the camera encoder's state that more than one thread touches: the prepared settings and
/// target, the admitted frames awaiting an answer, the session serials and the failure budget. A
/// plain value: the owner keeps it behind one lock and acts on what its operations answer outside it.
///
/// Promises: a token is never 0 and never reused while its frame is pending; only failures of the
/// live session count against the budget; 30 in a row recreate the session once, and the next 30
/// (or a hung session after a recreation) spend the budget, after which nothing is admitted until a
/// new session is prepared; answers for frames of an earlier preparation turn into `notPrepared`
/// drops, and after `invalidate` they are suppressed. At most `pendingFrameLimit` frames wait for
/// their answers: beyond that a frame is refused as skipped by the rate control, so a caller that
/// outruns a stalled session cannot grow memory without bound.
class EncoderGate {
public:
    /// How long an admitted frame may wait for its answer before the session counts as hung.
    static constexpr TimeSpan answerDeadline = TimeSpan::seconds(1);
    /// Frames admitted and not yet answered, at most; well above what a caller that keeps to
    /// `encodesInFlight` can have outstanding.
    static constexpr std::size_t pendingFrameLimit = 8;

    EncoderGate() { pending_.reserve(pendingFrameLimit); }

    EncodeAdmission admit(const CapturedFrame& frame, const EncodeRequest& request, const PixelBuffer* surface,
                          MonotonicInstant at);

    /// Stores a new preparation that needs a new session; answers that session's serial.
    std::uint64_t beginEpoch(CompressionSettings settings, DeliveryTarget target);
    /// Takes the next session serial (a replacement session made from the same settings).
    std::uint64_t takeSerial() noexcept;
    /// The session thread installed the session of this serial; its failures count from now on.
    void install(std::uint64_t serial) noexcept { currentSerial_ = serial; }
    /// A live change of a prepared session: the new settings and target replace the current ones.
    void retune(CompressionSettings settings, DeliveryTarget target);
    /// A preparation that got no session forgets its settings and target, unless a later
    /// preparation took a serial meanwhile.
    void abandon(std::uint64_t serial);
    /// The session could not be recreated: nothing is admitted until the next new session.
    void spend() noexcept;
    /// Forgets the preparation and every pending frame without answering them: nothing is
    /// admitted, and answers already on their way are suppressed.
    void invalidate();
    /// Records that the frame went to the session of this serial; false, changing nothing, when
    /// the token is no longer pending.
    bool markSubmitted(std::uint64_t token, std::uint64_t serial);

    bool canRetune(const CompressionSettings& to) const;
    struct LiveConfiguration {
        CompressionSettings settings;
        DeliveryTarget target;
        std::uint64_t lifetime = 0;
    };
    std::optional<LiveConfiguration> liveConfiguration() const;

    /// Removes and answers the frame of this token; none when it was answered already.
    std::optional<PendingFrame> claim(std::uint64_t token);
    std::vector<PendingFrame> claimAll(std::uint64_t sessionSerial);
    /// Clears the armed check; removes every frame admitted at least `answerDeadline` before `at`.
    std::vector<PendingFrame> claimOverdue(MonotonicInstant at);
    /// Arms the overdue check when none is armed and frames are pending; answers its deadline then.
    std::optional<MonotonicInstant> armOverdueCheck();

    /// Counts a failure of the frame when it belongs to the live session and the budget is not
    /// spent; none otherwise. A hung session is recreated at once, or spends the budget after a
    /// recreation.
    std::optional<GateFailureOutcome> recordFailure(const PendingFrame& frame, const EncoderFailure& failure,
                                                    bool sessionIsHung, MonotonicInstant now);
    /// Counts a frame the rate control skipped, on the same terms.
    std::optional<GateFailureOutcome> recordDroppedFrame(const PendingFrame& frame);
    /// A packaged frame of the live session ends the run of failures.
    void recordSuccess(const PendingFrame& frame) noexcept;
    /// Called when the failure log's flush timer fires.
    std::optional<LogSummary<EncoderFailure>> flushLog(MonotonicInstant now) { return budget_.flushLog(now); }

    DeliveryVerdict verdict(const PendingFrame& frame) const noexcept;

    const std::optional<CompressionSettings>& settings() const noexcept { return settings_; }
    const std::optional<DeliveryTarget>& target() const noexcept { return target_; }
    bool isSpent() const noexcept { return isSpent_; }
    std::uint64_t lifetime() const noexcept { return lifetime_; }
    std::uint64_t epoch() const noexcept { return epoch_; }
    std::uint64_t currentSerial() const noexcept { return currentSerial_; }
    std::size_t pendingCount() const noexcept { return pending_.size(); }
    const EncoderFailureBudget& budget() const noexcept { return budget_; }
    std::int64_t encodesInFlight() const noexcept { return encodesInFlight_; }
    void setEncodesInFlight(std::int64_t count) noexcept { encodesInFlight_ = count; }
    /// For tests of the token's wrap.
    void setNextToken(std::uint64_t token) noexcept { nextToken_ = token == 0 ? 1 : token; }

private:
    using Pending = std::vector<std::pair<std::uint64_t, PendingFrame>>;
    Pending::iterator find(std::uint64_t token);
    void apply(const EncoderFailureAction& action) noexcept;

    std::optional<CompressionSettings> settings_;
    std::optional<DeliveryTarget> target_;
    bool isSpent_ = false;
    std::int64_t encodesInFlight_ = 1;
    std::uint64_t lifetime_ = 0;
    std::uint64_t epoch_ = 0;
    EncoderFailureBudget budget_;
    std::uint64_t currentSerial_ = 0;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t nextToken_ = 1;
    Pending pending_; // few: searched in place, never reallocated
    bool isOverdueCheckScheduled_ = false;
};

} // namespace ov::video
