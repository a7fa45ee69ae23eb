#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/analytics/EncoderFailureCause.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/SessionEndCause.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>

namespace ov {

// How the computer side of a session (the machine whose screen is extended) reports its sessions:
// a start, an activity record every `ComputerSessionActivity::interval`, an end summary and a
// start failure, each made of buckets so that no exact figure leaves the machine.

struct ComputerSessionStart {
    LinkKind link = LinkKind::unknown;
    QualityLevel quality = QualityLevel::high;
    WaitBucket timeToPicture = WaitBucket::underOneSecond;
    PeerCountBucket connectedDisplays = PeerCountBucket::none;
    bool encrypted = false;
    std::optional<AnalyticsEncoding> encoding;

    static ComputerSessionStart make(LinkKind link, QualityLevel quality, TimeSpan timeToPicture,
                                     std::int64_t connectedDisplays, bool encrypted,
                                     std::optional<AnalyticsEncoding> encoding) noexcept;
    friend bool operator==(const ComputerSessionStart&, const ComputerSessionStart&) = default;
};

struct ComputerSessionActivity {
    static constexpr TimeSpan interval = TimeSpan::seconds(600);

    LinkKind link = LinkKind::unknown;
    QualityLevel quality = QualityLevel::high;
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;
    bool encrypted = false;

    static ComputerSessionActivity make(LinkKind link, QualityLevel quality, TimeSpan length, bool encrypted) noexcept;
    friend bool operator==(const ComputerSessionActivity&, const ComputerSessionActivity&) = default;
};

/// When a session was stopped from the recording indicator: how long ago set-up closed and the
/// machine last slept or locked ("none" for a span not known).
struct RecordingIndicatorStop {
    RecencyBucket sinceSetupClosed = RecencyBucket::none;
    RecencyBucket sinceSleepOrLock = RecencyBucket::none;

    static RecordingIndicatorStop make(std::optional<TimeSpan> sinceSetupClosed,
                                       std::optional<TimeSpan> sinceSleepOrLock) noexcept;
    friend bool operator==(const RecordingIndicatorStop&, const RecordingIndicatorStop&) = default;
};

struct ComputerSessionSummary {
    LinkKind link = LinkKind::unknown;
    QualityLevel quality = QualityLevel::high;
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;
    SessionEndCause endCause{};
    FrameCountBucket framesReplaced = FrameCountBucket::none;
    /// Absent when the session played no sound.
    std::optional<SessionLengthBucket> soundLength;
    /// Only for a session stopped from the recording indicator.
    std::optional<RecordingIndicatorStop> indicatorStop;
    bool encrypted = false;
    std::optional<AnalyticsEncoding> encoding;

    /// The digest gives only whether and how long sound played; a record of the indicator is kept
    /// only when the session was stopped from it.
    static ComputerSessionSummary make(LinkKind link, QualityLevel quality, TimeSpan length, SessionEndCause endCause,
                                       std::int64_t framesReplaced, const SoundSessionDigest& sound,
                                       std::optional<RecordingIndicatorStop> indicatorStop, bool encrypted,
                                       std::optional<AnalyticsEncoding> encoding) noexcept;
    friend bool operator==(const ComputerSessionSummary&, const ComputerSessionSummary&) = default;
};

struct ComputerSessionStartFailure {
    SessionFailure failure{};
    LinkKind link = LinkKind::unknown;
    /// Only for a failure to get an encoder.
    std::optional<EncoderFailureCause> encoderCause;

    static ComputerSessionStartFailure make(SessionFailure failure, LinkKind link,
                                            std::optional<EncoderFailureCause> encoderCause) noexcept;
    friend bool operator==(const ComputerSessionStartFailure&, const ComputerSessionStartFailure&) = default;
};

AnalyticsPackageParameters parametersOf(const ComputerSessionStart& start);
AnalyticsPackageParameters parametersOf(const ComputerSessionSummary& summary);
AnalyticsPackageParameters parametersOf(const ComputerSessionStartFailure& failure);

} // namespace ov
