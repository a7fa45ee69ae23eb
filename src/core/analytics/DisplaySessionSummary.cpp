/*
 * Condenses one display session into coarse analytics buckets and then into a list of named
 * parameters. The factory fills the summary in one pass, first asking whether sound played and
 * then reducing the latency samples to a single median. The parameter builder reads only that
 * summary, so exact lengths, rates and counts are gone by the time names are attached.
 */
#include "core/analytics/DisplaySessionSummary.h"

#include "core/analytics/BlockVideoAnalytics.h"

#include <algorithm>
#include <vector>

namespace ov {

bool hasSound(const SoundSessionDigest& digest) noexcept {
    return digest.soundLength.nanoseconds() > 0;
}

std::optional<TimeSpan> typicalLatency(const SoundSessionDigest& digest) {
    if (digest.latencies.empty()) {
        return std::nullopt;
    }
    std::vector<TimeSpan> sorted = digest.latencies;
    // The empty check above keeps size() - 1 from wrapping. Four samples give min(2, 3) = 2, the
    // third smallest; one sample gives 0.
    const std::size_t middle = std::min(sorted.size() / 2, sorted.size() - 1);
    // Only the middle element is guaranteed to land in its sorted place, which is all the median
    // needs.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle), sorted.end());
    return sorted[middle];
}

DisplaySessionSummary DisplaySessionSummary::make(LinkKind link, std::optional<QualityLevel> quality, TimeSpan length,
                                                  DisplaySessionEndCause endCause, std::int64_t framesPerSecond,
                                                  std::optional<TimeSpan> latency, std::int64_t connectedComputers,
                                                  const SoundSessionDigest& sound, bool encrypted,
                                                  std::optional<AnalyticsEncoding> encoding) {
    DisplaySessionSummary summary;
    summary.link = link;
    summary.quality = quality;
    summary.length = sessionLengthBucket(length);
    summary.endCause = endCause;
    summary.frameRate = frameRateBucket(framesPerSecond);
    if (latency) {
        summary.latency = latencyBucket(*latency);
    }
    summary.connectedComputers = peerCountBucket(connectedComputers);
    // Underruns or trims recorded with a zero sound length are dropped here. With sound but no
    // latency samples, soundLatency alone stays empty.
    if (hasSound(sound)) {
        summary.soundLength = sessionLengthBucket(sound.soundLength);
        summary.soundUnderruns = frameCountBucket(sound.underruns);
        summary.soundTrims = frameCountBucket(sound.trims);
        if (const auto typical = typicalLatency(sound)) {
            summary.soundLatency = latencyBucket(*typical);
        }
    }
    summary.encrypted = encrypted;
    summary.encoding = encoding;
    return summary;
}

AnalyticsPackageParameters parametersOf(const DisplaySessionSummary& summary) {
    AnalyticsPackageParameters parameters;
    // Six fixed entries, six optional ones and room for one from the encoding.
    parameters.reserve(13);
    parameters.emplace_back("link", summary.link);
    appendIfPresent(parameters, "quality", summary.quality);
    parameters.emplace_back("length", summary.length);
    parameters.emplace_back("end_cause", summary.endCause);
    parameters.emplace_back("frame_rate", summary.frameRate);
    appendIfPresent(parameters, "latency", summary.latency);
    parameters.emplace_back("connected_computers", summary.connectedComputers);
    parameters.emplace_back("encrypted", summary.encrypted);
    for (auto& codec : encodingParameters(summary.encoding)) {
        parameters.push_back(std::move(codec));
    }
    appendIfPresent(parameters, "sound_length", summary.soundLength);
    appendIfPresent(parameters, "sound_underruns", summary.soundUnderruns);
    appendIfPresent(parameters, "sound_trims", summary.soundTrims);
    appendIfPresent(parameters, "sound_latency", summary.soundLatency);
    return parameters;
}

} // namespace ov
