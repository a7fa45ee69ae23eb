#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov::rendering {

/// The verdict of a claimed remake of a silent refresh link.
struct RefreshLinkRemake {
    enum class Warning { backingOff, reachedLongestPatience };
    TimeSpan silence;
    /// None: the remake is not logged.
    std::optional<Warning> warning;
    bool operator==(const RefreshLinkRemake&) const = default;
};

/// Whether a refresh link still ticks, and when a silent one is made again: after more than 1, 2,
/// 4, 8, 16 and 32 s of silence, then every 60 s, warning until the longest patience is reached. A
/// plain value kept by the refresh monitor on the main thread.
class RefreshLinkLiveness {
public:
    static constexpr TimeSpan firstPatience = TimeSpan::seconds(std::int64_t{1});
    static constexpr TimeSpan longestPatience = TimeSpan::seconds(std::int64_t{60});
    static constexpr TimeSpan tickingWithin = TimeSpan::seconds(std::int64_t{1});

    void linkDidStart(MonotonicInstant at) noexcept;
    void linkDidResume(MonotonicInstant at) noexcept;
    void suspensionDidEnd(MonotonicInstant at) noexcept;
    void tickDidArrive(MonotonicInstant at) noexcept;
    bool isTicking(MonotonicInstant at) const noexcept;
    bool needsRemakeAtWake(bool isPaused, MonotonicInstant at) const noexcept;
    std::optional<RefreshLinkRemake> claimRemake(MonotonicInstant at) noexcept;

    const std::optional<MonotonicInstant>& lastTick() const noexcept { return lastTick_; }
    const std::optional<MonotonicInstant>& lastSign() const noexcept { return lastSign_; }
    TimeSpan patience() const noexcept { return patience_; }
    bool isSilenceWarnedForGood() const noexcept { return isSilenceWarnedForGood_; }

private:
    std::optional<MonotonicInstant> lastTick_;
    std::optional<MonotonicInstant> lastSign_;
    TimeSpan patience_ = firstPatience;
    bool isSilenceWarnedForGood_ = false;
};

} // namespace ov::rendering
