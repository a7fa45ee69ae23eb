#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/SoundCorrection.h"
#include "core/sound/SoundFormat.h"
#include "core/sound/SoundRateCorrection.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// Turns an anchored stream's latency error into a varispeed rate: a critically damped
/// proportional-integral loop (0.05 Hz) for errors within ±40 ms, a one-off trim or insert beyond.
/// The loop's own share stays within ±300 ppm; with the feed-forward the answer within ±1300 ppm.
struct SoundDriftLoop {
    static constexpr double bandwidthHertz = 0.05;
    static constexpr double limit = 300;
    static constexpr TimeSpan adjustmentThreshold = TimeSpan::milliseconds(40L);
    static constexpr TimeSpan longestStep = TimeSpan::seconds(1L);

    SoundRateCorrection rate = SoundRateCorrection::none;
    double ownShare = 0;
    double integral = 0;
    std::optional<MonotonicInstant> lastUpdate;

    void restart() noexcept { *this = SoundDriftLoop{}; }
    SoundCorrection correct(TimeSpan error, MonotonicInstant now, double feedForward, const SoundFormat& format) noexcept;

    friend constexpr bool operator==(const SoundDriftLoop&, const SoundDriftLoop&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundDriftLoop> {
    std::size_t operator()(const ov::SoundDriftLoop& l) const noexcept {
        return ov::hashValues(l.rate, ov::hashDouble(l.ownShare), ov::hashDouble(l.integral), l.lastUpdate);
    }
};
