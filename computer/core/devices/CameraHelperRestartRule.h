#pragma once

#include "computer/core/devices/CameraFactDerivation.h"
#include "core/recovery/EncoderFailureBudget.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

/// Why a camera helper may be needed.
enum class CameraHelperTrigger { helperNeeded, activationCompleted, enabledVersionChanged, extensionLost, sessionCancelled };

/// How a started helper's attempt ended.
enum class CameraHelperAttempt { attached, noExtension, retiredHelperAnswered };

/// What the caller does next about the helper.
struct CameraHelperDecision {
    enum class Kind { restart, failed, joined };

    Kind kind = Kind::joined;
    TimeSpan delay;                    ///< restart: after this; failed: ask again after this
    bool newExtensionInstance = false; ///< restart: the helper will meet a new extension instance

    static constexpr CameraHelperDecision restart(TimeSpan after, bool newExtensionInstance) noexcept {
        return {Kind::restart, after, newExtensionInstance};
    }
    static constexpr CameraHelperDecision failed(TimeSpan retryAfter) noexcept {
        return {Kind::failed, retryAfter, false};
    }
    static constexpr CameraHelperDecision joined() noexcept { return {}; }

    friend constexpr bool operator==(const CameraHelperDecision&, const CameraHelperDecision&) = default;
};

/// When to start the camera helper again, after which delay, and whether it meets a new extension
/// instance. Helpers that find no extension are retried with growing delays; three cancelled
/// sessions within a minute give up, with a growing retry delay, until anything else happens.
class CameraHelperRestartRule {
public:
    static constexpr std::array<TimeSpan, 5> noExtensionDelays{TimeSpan::milliseconds(500), TimeSpan::seconds(1),
                                                               TimeSpan::seconds(2), TimeSpan::seconds(5),
                                                               TimeSpan::seconds(10)};
    static constexpr std::size_t cancellationLimit = 3;
    static constexpr TimeSpan cancellationWindow = TimeSpan::seconds(60);

    CameraHelperRestartRule() = default;

    CameraHelperDecision trigger(CameraHelperTrigger trigger, MonotonicInstant at);
    void attemptStarted() noexcept;
    std::optional<CameraHelperDecision> attemptEnded(CameraHelperAttempt attempt) noexcept;
    /// The delay of a `failed` decision has run out.
    std::optional<CameraHelperDecision> failureRetryDue() noexcept;

    CameraHelperStatus status() const noexcept;
    bool isRestarting() const noexcept { return phase_ != Phase::idle; }
    bool isAttached() const noexcept { return isAttached_; }
    bool isFailed() const noexcept { return isFailed_; }
    /// A helper attached to a new extension instance; stays true.
    bool appsMayNeedReopening() const noexcept { return appsMayNeedReopening_; }

    friend bool operator==(const CameraHelperRestartRule&, const CameraHelperRestartRule&) = default;
    std::size_t hash() const noexcept;

private:
    enum class Phase { idle, waiting, running };

    static TimeSpan noExtensionDelay(std::int64_t failures) noexcept;
    TimeSpan countNoExtension() noexcept;

    Phase phase_ = Phase::idle;
    bool isAttached_ = false;
    bool isFailed_ = false;
    std::int64_t noExtensionFailures_ = 0;
    CaptureRetry failedRetry_;
    std::vector<MonotonicInstant> cancellations_;
    bool currentIsNewInstance_ = false;
    bool appsMayNeedReopening_ = false;
};

} // namespace ov

template <>
struct std::hash<ov::CameraHelperDecision> {
    std::size_t operator()(const ov::CameraHelperDecision& d) const noexcept {
        return ov::hashValues(static_cast<int>(d.kind), d.delay, d.newExtensionInstance);
    }
};
template <>
struct std::hash<ov::CameraHelperRestartRule> {
    std::size_t operator()(const ov::CameraHelperRestartRule& r) const noexcept { return r.hash(); }
};
