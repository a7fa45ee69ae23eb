/*
 * Filters probe samples into a sliding window and, on each request, scans it afresh for the
 * quickest one, whose offset it states as computer minus display whichever side probed.
 */
#include "core/session/ClockOffsetEstimator.h"

namespace ov {

bool ClockOffsetEstimator::accepts(const ClockSample& sample) noexcept {
    const TimeSpan roundTrip = sample.roundTrip();
    // A negative round trip means the four timestamps contradict each other. Zero passes, exactly
    // 2 s does not.
    return roundTrip >= TimeSpan::zero && roundTrip < longestRoundTrip;
}

bool ClockOffsetEstimator::add(const ClockSample& sample) {
    if (!accepts(sample)) {
        return false;
    }
    samples_.push_back(sample);
    if (samples_.size() > windowSize) {
        // Drops from the front, where the oldest samples are; the tie rule in bestSample relies on
        // this arrival order.
        samples_.erase(samples_.begin(), samples_.end() - static_cast<std::ptrdiff_t>(windowSize));
    }
    return true;
}

std::optional<ClockSample> ClockOffsetEstimator::bestSample() const noexcept {
    std::optional<ClockSample> best;
    for (const auto& sample : samples_) {
        if (!best || sample.roundTrip() <= best->roundTrip()) {
            best = sample;
        }
    }
    return best;
}

std::optional<ClockOffsetEstimate> ClockOffsetEstimator::estimate() const noexcept {
    const auto best = bestSample();
    if (!best) {
        return std::nullopt;
    }
    const TimeSpan offset = best->replierMinusProber();
    // A probing display measures computer minus display directly; a probing computer measures the
    // reverse, so +3 ms becomes -3 ms.
    return ClockOffsetEstimate{prober_ == Role::display ? offset : -offset, best->roundTrip()};
}

} // namespace ov

std::size_t std::hash<ov::ClockOffsetEstimator>::operator()(const ov::ClockOffsetEstimator& estimator) const noexcept {
    std::size_t seed = ov::hashValues(ov::toToken(estimator.prober()), estimator.samples().size());
    for (const auto& sample : estimator.samples()) {
        ov::hashCombine(seed, std::hash<ov::ClockSample>{}(sample));
    }
    return seed;
}
