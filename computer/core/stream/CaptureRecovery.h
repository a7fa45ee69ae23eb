#pragma once

#include "computer/core/session/CaptureInterruption.h"
#include "computer/core/stream/PipelineGenerations.h"
#include "core/common/EnumTokens.h"
#include "core/session/SessionEndCause.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// Whether capture may run at all: somebody is at the console and the displays are awake.
struct CaptureConditions {
    bool isUserAtConsole = true;
    bool areDisplaysAwake = true;
    bool allowsCapture() const noexcept { return isUserAtConsole && areDisplaysAwake; }
    friend bool operator==(const CaptureConditions&, const CaptureConditions&) = default;
};

enum class RecoveryRoundFailure { captureDidNotStart, nothingCapturable };
template <>
struct EnumTokens<RecoveryRoundFailure> {
    static constexpr std::array<std::string_view, 2> tokens{"captureDidNotStart", "nothingCapturable"};
};

struct CaptureRecoveryPhase {
    struct Waiting {
        MonotonicInstant until;
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    enum class Simple { idle, capturing, running, ended };
    std::variant<Simple, Waiting> value{Simple::idle};

    static CaptureRecoveryPhase waiting(MonotonicInstant until) { return {Waiting{until}}; }
    static CaptureRecoveryPhase of(Simple simple) { return {simple}; }
    bool is(Simple simple) const noexcept {
        const auto* s = std::get_if<Simple>(&value);
        return s && *s == simple;
    }
    const Waiting* waitingUntil() const noexcept { return std::get_if<Waiting>(&value); }
    friend bool operator==(const CaptureRecoveryPhase&, const CaptureRecoveryPhase&) = default;
};

struct CaptureRecoveryDecision {
    enum class Kind { scheduleRound, postponeRound, endSession, idle, reattachCapture, recreateDisplay };
    Kind kind = Kind::idle;
    TimeSpan after;                        ///< scheduleRound, postponeRound
    bool logsWait = false;                 ///< postponeRound
    SessionEndCause cause{};               ///< endSession

    static CaptureRecoveryDecision scheduleRound(TimeSpan after) { return {Kind::scheduleRound, after, false, {}}; }
    static CaptureRecoveryDecision postponeRound(TimeSpan after, bool logsWait) {
        return {Kind::postponeRound, after, logsWait, {}};
    }
    static CaptureRecoveryDecision endSession(SessionEndCause cause) { return {Kind::endSession, {}, false, cause}; }
    static CaptureRecoveryDecision idle() { return {}; }
    static CaptureRecoveryDecision reattachCapture() { return {Kind::reattachCapture, {}, false, {}}; }
    static CaptureRecoveryDecision recreateDisplay() { return {Kind::recreateDisplay, {}, false, {}}; }

    friend bool operator==(const CaptureRecoveryDecision&, const CaptureRecoveryDecision&) = default;
};

/// Brings a stopped screen capture back in rounds 3 s apart: each round reattaches capture to the virtual
/// display or recreates it, waits while nobody is at the console or the displays sleep, and the session
/// ends after five rounds in which capture did not start, or at once when the user stopped the capture.
class CaptureRecovery {
public:
    static constexpr TimeSpan roundDelay = TimeSpan::seconds(std::int64_t{3});
    static constexpr std::int64_t failedRoundLimit = 5;
    static constexpr TimeSpan removalSettle = TimeSpan::milliseconds(std::int64_t{300});

    const CaptureRecoveryPhase& phase() const noexcept { return phase_; }
    std::int64_t failedRounds() const noexcept { return failedRounds_; }
    std::optional<CaptureGeneration> stream() const noexcept { return stream_; }
    bool awaitsNewDisplay() const noexcept { return awaitsNewDisplay_; }
    bool lockAwaitsAnnouncement() const noexcept { return lockAwaitsAnnouncement_; }
    bool hasLoggedWait() const noexcept { return hasLoggedWait_; }

    void captureStarted(CaptureGeneration generation) noexcept;
    CaptureRecoveryDecision startReported() noexcept;
    void streamAnnounced() noexcept { lockAwaitsAnnouncement_ = false; }
    void keepLockForUnlock() noexcept { lockAwaitsAnnouncement_ = true; }
    CaptureRecoveryDecision captureStopped(CaptureInterruption interruption, CaptureGeneration generation,
                                           MonotonicInstant now) noexcept;
    CaptureRecoveryDecision roundDue(CaptureConditions conditions, bool displayIsPresent, MonotonicInstant now) noexcept;
    CaptureRecoveryDecision displayRemoved(MonotonicInstant now) noexcept;
    CaptureRecoveryDecision roundFailed(RecoveryRoundFailure failure, MonotonicInstant now) noexcept;
    CaptureRecoveryDecision conditionsChanged(CaptureConditions conditions, MonotonicInstant now) noexcept;
    /// The recreation a round asked for was refused by the recreation budget: recovery stops there and the
    /// session ends, rather than going round again into the same refusal.
    CaptureRecoveryDecision recreationRefused() noexcept;

    friend bool operator==(const CaptureRecovery&, const CaptureRecovery&) = default;

private:
    void store(CaptureConditions conditions) noexcept;
    CaptureRecoveryDecision waitForConditions(MonotonicInstant now) noexcept;

    CaptureRecoveryPhase phase_;
    std::int64_t failedRounds_ = 0;
    std::optional<CaptureGeneration> stream_;
    bool awaitsNewDisplay_ = false;
    bool lockAwaitsAnnouncement_ = false;
    CaptureConditions conditions_;
    bool hasLoggedWait_ = false;
};

/// At most three recreations of the virtual display within 120 s.
struct DisplayRecreationBudget {
    static constexpr std::int64_t limit = 3;
    static constexpr TimeSpan window = TimeSpan::seconds(std::int64_t{120});

    std::vector<MonotonicInstant> recreations;

    bool allows(MonotonicInstant now) const noexcept;
    void record(MonotonicInstant now);

    friend bool operator==(const DisplayRecreationBudget&, const DisplayRecreationBudget&) = default;
};

/// The number of surfaces the capture stream queues.
struct CaptureSurfaceQueue {
    static constexpr std::int64_t depth = 8;
};

} // namespace ov
