/*
 * Measures a recorded sine tone from the left channel of interleaved stereo, and builds such a
 * tone for comparison. The measuring first finds the sounding stretch by a loudness threshold,
 * then collects the rising zero crossings inside it, and takes window frequencies, phase breaks,
 * mean frequency and level from the distances between them. An early return hands back what is
 * filled so far; the other fields keep their zero or empty defaults.
 */
#include "sound/integration/support/ToneMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace ov::sound::testing {

ToneMeasure measureTone(std::span<const std::int16_t> stereo, double amplitude, double rate) {
    ToneMeasure measure;
    // Both thresholds scale with the expected peak: at amplitude 0.5 a sample sounds above about
    // 1638 and is near silent below about 328. A sine passes through the quiet band at its zero
    // crossings, so even an unbroken tone can show a short gap.
    const double loud = 0.1 * amplitude * 32767;
    const double quiet = 0.02 * amplitude * 32767;
    const auto frames = static_cast<std::int64_t>(stereo.size() / 2);
    auto left = [&](std::int64_t i) { return static_cast<double>(stereo[static_cast<std::size_t>(i) * 2]); };
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (std::abs(left(i)) > loud) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    if (first < 0) {
        return measure;
    }
    measure.soundingFrames = last - first + 1;
    measure.framesAfter = frames - 1 - last;

    // Rising zero crossings, placed between samples by linear interpolation.
    std::vector<double> crossings;
    std::int64_t gap = 0;
    for (std::int64_t i = first + 1; i <= last; ++i) {
        const double before = left(i - 1);
        const double now = left(i);
        if (before < 0 && now >= 0) {
            // With -100 at frame 7 and 300 at frame 8 the crossing lies at 7 + 100 / 400 = 7.25.
            // The condition above keeps the divisor positive.
            crossings.push_back(static_cast<double>(i - 1) + (-before) / (now - before));
        }
        gap = std::abs(now) < quiet ? gap + 1 : 0;
        measure.longestGap = std::max(measure.longestGap, gap);
    }
    const auto window = static_cast<std::int64_t>(std::llround(rate / 10));
    // Only whole windows count, so a shorter tail is dropped. A rate below 5 rounds the window to
    // 0, and without the check the loop would never advance.
    for (std::int64_t from = first; window > 0 && from + window <= last + 1; from += window) {
        const auto begin = std::lower_bound(crossings.begin(), crossings.end(), static_cast<double>(from));
        const auto end = std::lower_bound(begin, crossings.end(), static_cast<double>(from + window));
        const auto count = end - begin;
        // Crossings bound one period fewer than their number: at 48000 frames a second, 100
        // crossings 48 frames apart span 99 periods in 4752 frames, which gives 1000 Hz.
        measure.windowFrequencies.push_back(
            count >= 2 ? rate * static_cast<double>(count - 1) / (*(end - 1) - *begin) : 0.0);
    }
    if (crossings.size() < 3) {
        return measure;
    }
    std::vector<double> periods;
    periods.reserve(crossings.size() - 1);
    for (std::size_t k = 1; k < crossings.size(); ++k) {
        periods.push_back(crossings[k] - crossings[k - 1]);
    }
    // The selection reorders its input, so it works on a copy: periods[k] must stay paired with
    // crossings[k]. A few broken periods hardly move the median, as they would a mean.
    std::vector<double> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];

    // A period that holds a gap, a skip or a splice is no period of the tone: it is left out.
    double periodSum = 0;
    std::int64_t periodCount = 0;
    double energy = 0;
    std::int64_t energyFrames = 0;
    for (std::size_t k = 0; k < periods.size(); ++k) {
        // With a median of 48 frames, a period of 50 is reported here but still measured below;
        // one of 60 is reported and left out.
        if (std::abs(periods[k] - median) > 0.02 * median) {
            measure.phaseJumps.push_back(static_cast<std::int64_t>(std::floor(crossings[k])) - first);
        }
        if (std::abs(periods[k] - median) > 0.1 * median) {
            continue;
        }
        periodSum += periods[k];
        ++periodCount;
        // Rounding up at both ends keeps neighbouring periods from sharing a frame: crossings at
        // 7.25 and 55.25 cover frames 8 to 55.
        const auto from = static_cast<std::int64_t>(std::ceil(crossings[k]));
        const auto to = static_cast<std::int64_t>(std::ceil(crossings[k + 1]));
        for (std::int64_t i = from; i < to; ++i) {
            energy += left(i) * left(i);
        }
        energyFrames += to - from;
    }
    if (periodCount == 0 || energyFrames == 0) {
        return measure;
    }
    measure.heardFrames = energyFrames;
    measure.frequency = rate * static_cast<double>(periodCount) / periodSum;
    measure.rmsLevel = std::sqrt(energy / static_cast<double>(energyFrames)) / 32767;
    return measure;
}

std::vector<std::int16_t> stereoTone(double frequency, double amplitude, std::int64_t frames) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        // An amplitude of at most 1 keeps the rounded value within 16 bits.
        const double value =
            amplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / 48'000);
        samples[static_cast<std::size_t>(i) * 2] = static_cast<std::int16_t>(std::lround(value));
        samples[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

} // namespace ov::sound::testing
