#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/Percentile.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ov {

/// The median and 95th percentile of a window of spans: the samples at index
/// min(floor(n × p), n − 1) of the sorted samples.
struct LatencySummary {
    TimeSpan median;
    TimeSpan percentile95;

    /// Sorts a copy; none for no samples.
    static std::optional<LatencySummary> of(std::vector<TimeSpan> samples) {
        std::sort(samples.begin(), samples.end());
        return ofSorted(samples);
    }
    /// For spans already sorted ascending; none when empty.
    template <typename SortedRange>
    static std::optional<LatencySummary> ofSorted(const SortedRange& sorted) {
        const auto median = Percentile::valueOfSorted(Percentile::median, sorted);
        const auto p95 = Percentile::valueOfSorted(Percentile::ninetyFifth, sorted);
        if (!median || !p95) {
            return std::nullopt;
        }
        return LatencySummary{*median, *p95};
    }

    friend constexpr bool operator==(const LatencySummary&, const LatencySummary&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::LatencySummary> {
    std::size_t operator()(const ov::LatencySummary& s) const noexcept { return ov::hashValues(s.median, s.percentile95); }
};
