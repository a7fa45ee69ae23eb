#pragma once

#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/sound/SoundLatenessWindow.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace ov {

/// Where a link's microphone margin starts and how low its jitter rule may take it.
struct MicrophoneMarginProfile {
    TimeSpan start;
    TimeSpan steadyFloor;

    static constexpr TimeSpan ceiling = TimeSpan::milliseconds(150L);
    static const MicrophoneMarginProfile cable;
    static const MicrophoneMarginProfile ethernet;
    static const MicrophoneMarginProfile wireless;

    /// A cable kind never falls to the Ethernet or wireless profile.
    static MicrophoneMarginProfile forLink(LinkKind link) noexcept;

    friend constexpr bool operator==(const MicrophoneMarginProfile&, const MicrophoneMarginProfile&) = default;
};

/// The safety margin at which the display's microphone sound is written behind its capture: it
/// starts by link class, jumps up when the device ran dry, follows the 99th percentile of the
/// measured jitter and otherwise shrinks slowly. Never above 150 ms.
class MicrophoneMargin {
public:
    static constexpr TimeSpan underrunRaise = TimeSpan::milliseconds(10L);
    static constexpr TimeSpan decayPerSecond = TimeSpan(250'000);
    static constexpr TimeSpan updateInterval = TimeSpan::milliseconds(250L);
    static constexpr double steadyPercentile = 0.99;

    explicit MicrophoneMargin(LinkKind link) noexcept;

    /// Starts over for a link of another class; the same class keeps the state.
    void adopt(LinkKind link) noexcept;
    void forgetJitter() noexcept;
    void recordJitter(TimeSpan lateness, MonotonicInstant at) noexcept { jitter_.record(lateness, at); }
    void update(MonotonicInstant now, bool underran) noexcept;

    const MicrophoneMarginProfile& profile() const noexcept { return profile_; }
    TimeSpan margin() const noexcept { return margin_; }
    const SoundLatenessWindow& jitter() const noexcept { return jitter_; }
    const std::optional<MonotonicInstant>& lastUpdate() const noexcept { return lastUpdate_; }

    friend bool operator==(const MicrophoneMargin&, const MicrophoneMargin&) = default;

private:
    MicrophoneMarginProfile profile_;
    TimeSpan margin_;
    SoundLatenessWindow jitter_;
    std::optional<MonotonicInstant> lastUpdate_;
};

/// The smallest transit of a microphone packet per second over the last ten seconds.
class MicrophoneTransitFloor {
public:
    static constexpr int slotCount = 10;

    MicrophoneTransitFloor() noexcept;

    /// Arrival minus capture, each limited to the signed range; negative for a capture after the arrival.
    static TimeSpan transit(std::uint64_t capture, MonotonicInstant arrival) noexcept;
    void record(TimeSpan transit, MonotonicInstant at) noexcept;
    std::optional<TimeSpan> floor(MonotonicInstant at) const noexcept;

    friend bool operator==(const MicrophoneTransitFloor&, const MicrophoneTransitFloor&) = default;

private:
    std::array<std::int64_t, slotCount> least_;
    std::array<std::uint64_t, slotCount> sliceSeconds_;
};

} // namespace ov

template <>
struct std::hash<ov::MicrophoneMarginProfile> {
    std::size_t operator()(const ov::MicrophoneMarginProfile& p) const noexcept {
        return ov::hashValues(p.start, p.steadyFloor);
    }
};
template <>
struct std::hash<ov::MicrophoneMargin> {
    std::size_t operator()(const ov::MicrophoneMargin& m) const noexcept {
        return ov::hashValues(m.profile(), m.margin(), m.lastUpdate());
    }
};
