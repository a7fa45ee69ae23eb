#pragma once

#include "core/link/LinkKind.h"
#include "core/session/SessionEndCause.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/stream/StreamProfile.h"
#include "core/time/MonotonicInstant.h"
#include "wire/control/HealthBeat.h"

#include <cstdint>
#include <optional>

// This header reaches the display statistics, whose frame-stage vocabulary another core header
// repeats; a file that needs both the handshake and this record includes them in separate files.

namespace ov {

/// The computer's screen stood still over the beat: it counted unchanged frames and every
/// frame count it gave (sent, replaced, skipped) is 0.
bool reportsStillScreen(const wire::HealthBeat& beat) noexcept;

/// The link a session summary names: the poorer of the display's and the computer's view, in the
/// order unknown, remote, device cable, USB network, Wi-Fi, Ethernet, Thunderbolt; the display's
/// view on a tie.
LinkKind summaryLink(LinkKind displayView, LinkKind computerView) noexcept;

/// How analytics names a picture's encoding.
AnalyticsEncoding analyticsEncoding(const StreamProfile& profile) noexcept;

/// What the session summary of an ended session holds.
struct SessionEndFigures {
    LinkKind link = LinkKind::unknown;
    std::optional<QualityLevel> quality;
    TimeSpan length;
    DisplaySessionEndCause endCause = DisplaySessionEndCause::linkLost;
    std::int64_t framesPerSecond = 0;
    std::optional<TimeSpan> latency;
    SoundSessionDigest sound;
    bool encrypted = false;
    std::optional<AnalyticsEncoding> encoding;
    friend bool operator==(const SessionEndFigures&, const SessionEndFigures&) = default;
};

/// The record a session keeps for analytics while it runs.
struct SessionSummaryFacts {
    std::optional<MonotonicInstant> streamingSince;
    std::optional<LinkKind> link;
    std::optional<QualityLevel> quality;
    bool encrypted = false;
    std::optional<DisplayStatistics> lastStatistics;
    std::int64_t framesReplaced = 0;
    std::optional<wire::InputPostFigures> inputFigures;
    bool computerScreenStill = false;
    SoundSessionDigest sound;
    std::optional<AnalyticsEncoding> encoding;

    /// A health beat from the live connection: the still screen, the replaced frames (saturating)
    /// and the input figures when the beat carries them.
    void takeHealthBeat(const wire::HealthBeat& beat) noexcept;
    /// The first frame was accepted: streaming starts (once), and link, quality, encoding and
    /// sealing are taken from the connection and its picture. `computerView` is the link the
    /// computer said it sees, none while its facts are unknown.
    void confirmFirstFrame(MonotonicInstant now, LinkKind displayView, std::optional<LinkKind> computerView,
                           const std::optional<StreamProfile>& picture, bool sealed);
    SessionEndFigures endFigures(DisplaySessionEndCause cause, MonotonicInstant now) const;

    friend bool operator==(const SessionSummaryFacts&, const SessionSummaryFacts&) = default;
};

} // namespace ov
