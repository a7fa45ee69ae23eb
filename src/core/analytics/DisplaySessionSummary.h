#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/session/SessionEndCause.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/statistics/DisplayStatistics.h"

#include <cstdint>
#include <optional>

namespace ov {

/// True when the session played sound at all; counters and samples without sound length count
/// for nothing.
bool hasSound(const SoundSessionDigest& digest) noexcept;
/// The median of the digest's latency samples (the upper middle one for an even count); none
/// without samples. The digest's own order is left alone.
std::optional<TimeSpan> typicalLatency(const SoundSessionDigest& digest);

/// How one computer's session on this display went, in buckets only: what analytics is told when
/// the session ends. Sound fields are all present or all absent, after whether sound played.
struct DisplaySessionSummary {
    LinkKind link = LinkKind::unknown;
    std::optional<QualityLevel> quality;
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;
    DisplaySessionEndCause endCause = DisplaySessionEndCause::computerDisconnected;
    FrameRateBucket frameRate = FrameRateBucket::under20;
    std::optional<LatencyBucket> latency;
    PeerCountBucket connectedComputers = PeerCountBucket::none;
    std::optional<SessionLengthBucket> soundLength;
    std::optional<FrameCountBucket> soundUnderruns;
    std::optional<FrameCountBucket> soundTrims;
    std::optional<LatencyBucket> soundLatency;
    bool encrypted = false;
    std::optional<AnalyticsEncoding> encoding;

    /// `length` runs from the start of streaming to the end (zero when it never started);
    /// `framesPerSecond` and `latency` come from the last statistics period.
    static DisplaySessionSummary make(LinkKind link, std::optional<QualityLevel> quality, TimeSpan length,
                                      DisplaySessionEndCause endCause, std::int64_t framesPerSecond,
                                      std::optional<TimeSpan> latency, std::int64_t connectedComputers,
                                      const SoundSessionDigest& sound, bool encrypted,
                                      std::optional<AnalyticsEncoding> encoding);

    friend bool operator==(const DisplaySessionSummary&, const DisplaySessionSummary&) = default;
};

/// Six to thirteen parameters: absent fields are left out, the rest keep their order.
AnalyticsPackageParameters parametersOf(const DisplaySessionSummary& summary);

} // namespace ov
