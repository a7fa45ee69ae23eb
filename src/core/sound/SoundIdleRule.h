#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <limits>
#include <optional>

namespace ov {

/// Stops the display's sound output after five quiet seconds and starts it again with the next sound.
struct SoundIdleRule {
    static constexpr TimeSpan stopAfter = TimeSpan::seconds(5L);

    bool isOutputRunning = false;
    std::optional<MonotonicInstant> lastSound;

    /// True when the output was stopped and must be started now.
    constexpr bool soundArrived(MonotonicInstant at) noexcept {
        lastSound = at;
        const bool mustStart = !isOutputRunning;
        isOutputRunning = true;
        return mustStart;
    }
    /// True, once, when the output should stop.
    constexpr bool stopDue(MonotonicInstant now) noexcept {
        const auto due = stopsAt();
        if (!due || now < *due) {
            return false;
        }
        isOutputRunning = false;
        return true;
    }
    constexpr std::optional<MonotonicInstant> stopsAt() const noexcept {
        if (!isOutputRunning || !lastSound) {
            return std::nullopt;
        }
        return *lastSound + stopAfter;
    }

    friend constexpr bool operator==(const SoundIdleRule&, const SoundIdleRule&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundIdleRule> {
    std::size_t operator()(const ov::SoundIdleRule& r) const noexcept { return ov::hashValues(r.isOutputRunning, r.lastSound); }
};
