#pragma once

#include "core/common/HashCombine.h"
#include "core/session/RemoteLinkFacts.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <cstdint>

namespace ov {

/// Steps a media rate over a remote path by what the path reports: a quarter down at once when it
/// struggles, an eighth up after three calm steps, always within the floor and the ceiling.
struct PathRateStepper {
    static constexpr TimeSpan backlogLimit = TimeSpan::milliseconds(150L);
    static constexpr double retransmittedLimit = 0.05;
    static constexpr double resentMinimumShareOfFloor = 0.05;
    static constexpr std::int64_t calmSecondsBeforeRise = 3;

    BitRate rate;
    std::int64_t calmSeconds = 0;

    static constexpr PathRateStepper starting(BitRate start) noexcept { return {start, 0}; }

    /// Exactly 150 ms of backlog, or exactly 5 % retransmitted, does not count.
    static constexpr bool isStruggling(const RemoteLinkFacts& facts, BitRate floor) noexcept {
        if (facts.backlogAge > backlogLimit) {
            return true;
        }
        const double resent = facts.retransmittedShare * static_cast<double>(facts.deliveryRate.bitsPerSecond());
        return facts.retransmittedShare > retransmittedLimit &&
               resent >= resentMinimumShareOfFloor * static_cast<double>(floor.bitsPerSecond());
    }

    constexpr BitRate step(const RemoteLinkFacts& facts, BitRate floor, BitRate ceiling) noexcept {
        std::int64_t bits = rate.bitsPerSecond();
        if (isStruggling(facts, floor)) {
            bits -= bits / 4;
            calmSeconds = 0;
        } else if (++calmSeconds >= calmSecondsBeforeRise) {
            // An eighth more, saturating at the largest rate.
            const std::int64_t rise = bits / 8;
            bits = bits > INT64_MAX - rise ? INT64_MAX : bits + rise;
            calmSeconds = 0;
        }
        rate = std::min(std::max(ceiling, floor), std::max(floor, BitRate(bits)));
        return rate;
    }

    friend constexpr bool operator==(const PathRateStepper&, const PathRateStepper&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PathRateStepper> {
    std::size_t operator()(const ov::PathRateStepper& s) const noexcept { return ov::hashValues(s.rate, s.calmSeconds); }
};
