#pragma once

#include "core/account/DisplayAccountRecord.h"
#include "core/common/EnumTokens.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace ov {

enum class LaunchMode { normal, safe };
template <>
struct EnumTokens<LaunchMode> {
    static constexpr std::array<std::string_view, 2> tokens{"normal", "safe"};
};

/// A display in the Display account starts unattended at every log-in; after three unclean
/// launches within five minutes it starts in safe mode instead of crashing again at once.
struct CrashLoopPolicy {
    static constexpr std::size_t uncleanLaunchLimit = 3;
    static constexpr double window = 300.0;

    /// `recent` oldest first; only the last three count. A clock that moved backwards gives normal.
    static LaunchMode mode(std::span<const LaunchRecord> recent, WallClockDate now) noexcept {
        if (recent.size() < uncleanLaunchLimit) {
            return LaunchMode::normal;
        }
        const auto last = recent.last(uncleanLaunchLimit);
        for (const auto& launch : last) {
            if (launch.endedCleanly) {
                return LaunchMode::normal;
            }
        }
        const double elapsed = now.secondsSince(last.front().startedAt);
        return elapsed >= 0.0 && elapsed <= window ? LaunchMode::safe : LaunchMode::normal;
    }
};

} // namespace ov
