#pragma once

#include "core/peer/Role.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/session/ClockSample.h"

#include <optional>
#include <vector>

namespace ov {

/// Estimates a computer's clock offset from the newest probe round trips, trusting the one with the
/// shortest round trip (ties go to the newest). Holds at most `windowSize` samples; ages nothing.
class ClockOffsetEstimator {
public:
    static constexpr std::size_t windowSize = 15;
    static constexpr TimeSpan longestRoundTrip = TimeSpan::seconds(2L);

    explicit ClockOffsetEstimator(Role prober) : prober_(prober) { samples_.reserve(windowSize + 1); }

    static bool accepts(const ClockSample& sample) noexcept;
    /// True when the sample was taken; an unusable sample leaves the estimator unchanged.
    bool add(const ClockSample& sample);
    void reset() noexcept { samples_.clear(); }

    std::optional<ClockSample> bestSample() const noexcept;
    std::optional<ClockOffsetEstimate> estimate() const noexcept;

    Role prober() const noexcept { return prober_; }
    const std::vector<ClockSample>& samples() const noexcept { return samples_; }

    friend bool operator==(const ClockOffsetEstimator&, const ClockOffsetEstimator&) = default;

private:
    Role prober_;
    std::vector<ClockSample> samples_;
};

} // namespace ov

template <>
struct std::hash<ov::ClockOffsetEstimator> {
    std::size_t operator()(const ov::ClockOffsetEstimator& estimator) const noexcept;
};
