/*
 * Estimates a trimmed recording's size from sample times and sizes gathered once at construction.
 * Each track is sorted and given running byte totals, so a query finds index ranges and subtracts
 * two totals instead of adding up samples. What the file holds beyond its samples is then shared
 * out by the fraction kept.
 */
#include "computer/core/capture/RecordingSizeEstimate.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <limits>

namespace ov::computer {

RecordingSizeEstimate::Track::Track(std::span<const Sample> samples) {
    std::vector<Sample> sorted(samples.begin(), samples.end());
    // The searches need ascending times, and the sync indices recorded below refer to this sorted
    // order, not to the caller's.
    std::ranges::stable_sort(sorted, {}, &Sample::time);
    times.reserve(sorted.size());
    bytesBefore.reserve(sorted.size() + 1);
    bytesBefore.push_back(0);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        times.push_back(sorted[i].time);
        // Sizes 5 and 7 give the totals 0, 5, 12. Negative sizes count as 0, so the totals never
        // fall.
        bytesBefore.push_back(addingSaturating(bytesBefore.back(), std::max<std::int64_t>(sorted[i].bytes, 0)));
        if (sorted[i].isSync) {
            syncIndices.push_back(i);
        }
    }
}

// Gives the sample count when every sample is earlier, which is still a valid index into
// `bytesBefore`, as that has one entry more.
std::size_t RecordingSizeEstimate::Track::firstAtOrAfter(TimeSpan time) const noexcept {
    return static_cast<std::size_t>(std::ranges::lower_bound(times, time) - times.begin());
}

RecordingSizeEstimate::RecordingSizeEstimate(std::span<const Sample> video, std::span<const Sample> audio,
                                             std::int64_t fileBytes, TimeSpan length)
    : video_(video), audio_(audio), fileBytes_(fileBytes), length_(length) {}

std::int64_t RecordingSizeEstimate::bytes(TimeSpan lower, TimeSpan upper) const noexcept {
    if (lower <= TimeSpan::zero && upper >= length_) {
        return fileBytes_;
    }
    if (lower >= upper) {
        return 0;
    }
    // A sample exactly at `upper` is left out, but an `upper` at or past the length keeps even
    // samples timed beyond the length.
    const auto videoEnd = upper < length_ ? video_.firstAtOrAfter(upper) : video_.times.size();
    std::size_t videoStart = 0;
    if (lower > TimeSpan::zero) {
        // Searches from the latest sync sample back: with syncs at 0, 2 and 4 seconds, a start at
        // 3 keeps video from 2. If none is early enough, video is counted from its first sample.
        for (auto it = video_.syncIndices.rbegin(); it != video_.syncIndices.rend(); ++it) {
            if (video_.times[*it] <= lower) {
                videoStart = std::min(*it, videoEnd);
                break;
            }
        }
    }
    const auto audioEnd = upper < length_ ? audio_.firstAtOrAfter(upper) : audio_.times.size();
    const auto audioStart = lower > TimeSpan::zero ? std::min(audio_.firstAtOrAfter(lower), audioEnd) : 0;
    const auto media =
        addingSaturating(subtractingSaturating(video_.bytesBefore[videoEnd], video_.bytesBefore[videoStart]),
                         subtractingSaturating(audio_.bytesBefore[audioEnd], audio_.bytesBefore[audioStart]));
    const auto samples = video_.times.size() + audio_.times.size();
    double fraction = 0;
    if (samples > 0) {
        // Keeping 100 of 400 samples with 8000 bytes of overhead adds 2000.
        fraction = static_cast<double>(videoEnd - videoStart + audioEnd - audioStart) / static_cast<double>(samples);
    } else {
        const double seconds = static_cast<double>((upper - lower).nanoseconds()) / 1e9;
        const double whole = static_cast<double>(length_.nanoseconds()) / 1e9;
        // Without samples the share of time is used; the tiny floor avoids dividing by zero, and
        // the cap of 1 below tames the result.
        fraction = seconds / std::max(whole, std::numeric_limits<double>::denorm_min());
    }
    // Sample sizes may add up to more than the file size, in which case the overhead is 0.
    const auto overhead = std::max<std::int64_t>(
        0, subtractingSaturating(subtractingSaturating(fileBytes_, video_.total()), audio_.total()));
    return addingSaturating(media, saturatingInt64(std::min(fraction, 1.0) * static_cast<double>(overhead)));
}

} // namespace ov::computer
