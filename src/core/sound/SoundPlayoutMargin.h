#pragma once

#include "core/link/LinkKind.h"
#include "core/sound/SoundLatenessWindow.h"
#include "core/sound/SoundMarginProfile.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// How much of a computer's sound is kept queued ahead of the speaker. It rises at once on an
/// underrun, follows the 99th percentile of packet lateness (a stall counted once, by its peak) and
/// decays slowly otherwise, all within the link's profile. Pure value: instants come in as arguments;
/// recording and updating never allocate.
struct SoundPlayoutMargin {
    static constexpr TimeSpan underrunRaise = TimeSpan::milliseconds(15L);
    static constexpr double decayPerSecond = 0.001;
    static constexpr TimeSpan returnTime = TimeSpan::seconds(5L);
    static constexpr double steadyPercentile = 0.99;
    static constexpr TimeSpan pictureLead = TimeSpan::milliseconds(15L);
    static constexpr TimeSpan linkAllowance = TimeSpan::milliseconds(40L);
    static constexpr TimeSpan linkCeiling = TimeSpan::milliseconds(250L);
    /// Headroom above a recurring stall, and how far below it lateness begins to count as a stall.
    static constexpr TimeSpan stallHeadroom = TimeSpan::milliseconds(15L);

    SoundMarginProfile profile;
    TimeSpan margin;
    SoundLatenessWindow lateness;
    SoundLatenessWindow stalls;
    std::optional<TimeSpan> previousLateness;
    std::optional<TimeSpan> backlogPeak;
    std::optional<TimeSpan> recurringStall;
    std::optional<MonotonicInstant> lastUpdate;
    bool hasSettled = false;

    explicit SoundPlayoutMargin(LinkKind link) noexcept;

    /// Keeps everything while the link's profile is unchanged; otherwise starts afresh.
    void adopt(LinkKind link) noexcept;
    void recordLateness(TimeSpan packetLateness, MonotonicInstant at) noexcept;
    /// Ends a run of sound after idleness without losing the windows.
    void startRun() noexcept;
    void update(MonotonicInstant now, bool underran) noexcept;

    TimeSpan target(TimeSpan outputLatency, std::optional<TimeSpan> pictureLatency,
                    std::optional<TimeSpan> linkMargin) const noexcept;
    std::optional<TimeSpan> excess(TimeSpan queued, std::optional<TimeSpan> linkMargin) const noexcept;
    static std::optional<TimeSpan> linkMargin(std::optional<TimeSpan> roundTripVariance) noexcept;

    friend bool operator==(const SoundPlayoutMargin&, const SoundPlayoutMargin&) = default;

private:
    TimeSpan stallThreshold() const noexcept;
};

} // namespace ov

template <>
struct std::hash<ov::SoundPlayoutMargin> {
    std::size_t operator()(const ov::SoundPlayoutMargin& margin) const noexcept;
};
