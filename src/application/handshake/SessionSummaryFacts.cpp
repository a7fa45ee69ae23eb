/*
 * Gathers the facts of a running session and turns them into the figures of its summary. Health
 * beats and the first accepted frame write into the record, and `endFigures` reads it without
 * changing it, so it can be called at any time. Facts that never arrived stay absent or at their
 * defaults and come out that way in the summary.
 */
#include "application/handshake/SessionSummaryFacts.h"

#include <limits>

namespace ov {

bool reportsStillScreen(const wire::HealthBeat& beat) noexcept {
    if (!beat.unchangedFrames) {
        return false;
    }
    // A figure the beat leaves out does not count against stillness; one non-zero figure is enough
    // to rule it out.
    for (const auto& figure : {beat.sentFrames, beat.replacedFrames, beat.encoderBusySkips, beat.sendLimitSkips,
                               beat.limiterSkips}) {
        if (figure && *figure != 0) {
            return false;
        }
    }
    return true;
}

LinkKind summaryLink(LinkKind displayView, LinkKind computerView) noexcept {
    // `rank` orders links exactly as the summary wants them.
    return rank(computerView) < rank(displayView) ? computerView : displayView;
}

AnalyticsEncoding analyticsEncoding(const StreamProfile& profile) noexcept {
    const bool tiles = profile.tileLayer.has_value();
    switch (profile.encoding.codec()) {
    case CodecKind::hevc: return tiles ? AnalyticsEncoding::hevcBC7 : AnalyticsEncoding::hevc;
    case CodecKind::h264: return tiles ? AnalyticsEncoding::h264BC7 : AnalyticsEncoding::h264;
    // Raw has no variant with tiles, so a tile layer makes no difference here.
    case CodecKind::raw: break;
    }
    return AnalyticsEncoding::raw;
}

void SessionSummaryFacts::takeHealthBeat(const wire::HealthBeat& beat) noexcept {
    // Replaced by every beat, while the replaced frames add up and the input figures stay until a
    // beat brings new ones.
    computerScreenStill = reportsStillScreen(beat);
    if (beat.replacedFrames) {
        constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
        // Clamped before the cast, since a count above the signed maximum would turn negative.
        // With the clamp `added` is at least 0, so the sum below can only overflow upward and the
        // maximum is the right bound.
        const auto added = static_cast<std::int64_t>(std::min(*beat.replacedFrames, largest));
        if (__builtin_add_overflow(framesReplaced, added, &framesReplaced)) {
            framesReplaced = std::numeric_limits<std::int64_t>::max();
        }
    }
    if (beat.input) {
        inputFigures = beat.input;
    }
}

void SessionSummaryFacts::confirmFirstFrame(MonotonicInstant now, LinkKind displayView,
                                            std::optional<LinkKind> computerView,
                                            const std::optional<StreamProfile>& picture, bool sealed) {
    // Later calls keep the first instant, so the length covers the whole session; link, quality,
    // encoding and sealing are overwritten each time, even with none.
    if (!streamingSince) {
        streamingSince = now;
    }
    link = computerView ? std::optional(summaryLink(displayView, *computerView)) : std::nullopt;
    quality = picture ? std::optional(picture->level) : std::nullopt;
    encoding = picture ? std::optional(analyticsEncoding(*picture)) : std::nullopt;
    encrypted = sealed;
}

SessionEndFigures SessionSummaryFacts::endFigures(DisplaySessionEndCause cause, MonotonicInstant now) const {
    SessionEndFigures figures;
    figures.link = link.value_or(LinkKind::unknown);
    figures.quality = quality;
    // A session that never showed a frame has no start and gets a default span instead of a
    // difference.
    figures.length = streamingSince ? now - *streamingSince : TimeSpan();
    figures.endCause = cause;
    if (lastStatistics) {
        figures.framesPerSecond = lastStatistics->deliveredRate;
        if (lastStatistics->captureToEnqueue) {
            figures.latency = lastStatistics->captureToEnqueue->median;
        }
    }
    figures.sound = sound;
    figures.encrypted = encrypted;
    figures.encoding = encoding;
    return figures;
}

} // namespace ov
