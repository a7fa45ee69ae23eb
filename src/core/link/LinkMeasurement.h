#pragma once

#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"
#include "core/time/WallClockDate.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace ov {

/// Measured one-way delays of a speed test's pictures.
struct DelaySummary {
    TimeSpan median;
    TimeSpan percentile95;
    TimeSpan worst;

    friend bool operator==(const DelaySummary&, const DelaySummary&) = default;
};

/// What one speed test measured on a link.
struct LinkMeasurement {
    /// The age below which a stored measurement may be reused.
    static constexpr TimeSpan reuseWindow = TimeSpan::hours(24);

    LinkKind link = LinkKind::unknown;
    /// Absent when the test did not measure a sustained rate.
    std::optional<BitRate> sustainedRate;
    BitRate burstRate;
    DelaySummary delay;
    std::int64_t stallCount = 0;
    bool hasPeriodicStalls = false;
    TimeSpan duration;
    WallClockDate measuredAt;
    std::optional<TimeSpan> encoderFrameTime;
    std::optional<BitRate> negotiatedSpeed;

    friend bool operator==(const LinkMeasurement&, const LinkMeasurement&) = default;
};

/// Keys "median", "percentile95", "worst".
void to_json(nlohmann::json& json, const DelaySummary& value);
void from_json(const nlohmann::json& json, DelaySummary& value);

/// Readers that expect every record to carry "sustainedRate" always find one: without a measured
/// sustained rate the burst rate stands in, flagged by "sustainedRateMeasured": false.
void to_json(nlohmann::json& json, const LinkMeasurement& value);
void from_json(const nlohmann::json& json, LinkMeasurement& value);

} // namespace ov

template <>
struct std::hash<ov::DelaySummary> {
    std::size_t operator()(const ov::DelaySummary& d) const noexcept {
        return ov::hashValues(d.median, d.percentile95, d.worst);
    }
};

template <>
struct std::hash<ov::LinkMeasurement> {
    std::size_t operator()(const ov::LinkMeasurement& m) const noexcept {
        std::size_t seed = ov::hashValues(m.link, m.burstRate, m.delay, m.stallCount, m.hasPeriodicStalls, m.duration,
                                          m.measuredAt);
        ov::hashCombine(seed, m.sustainedRate ? std::hash<ov::BitRate>{}(*m.sustainedRate) : 0);
        ov::hashCombine(seed, m.encoderFrameTime ? std::hash<ov::TimeSpan>{}(*m.encoderFrameTime) : 0);
        ov::hashCombine(seed, m.negotiatedSpeed ? std::hash<ov::BitRate>{}(*m.negotiatedSpeed) : 0);
        return seed;
    }
};
