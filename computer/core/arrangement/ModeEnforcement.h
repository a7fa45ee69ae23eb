#pragma once

#include "core/desktop/CanvasSizing.h"
#include "core/display/PixelSize.h"
#include "core/display/PointSize.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov::computer {

/// The mode the system reports for a display.
struct ObservedDisplayMode {
    PointSize size;
    PixelSize pixelSize;

    friend constexpr bool operator==(const ObservedDisplayMode&, const ObservedDisplayMode&) = default;
};

/// The observed point size equals the mode's, and the pixel size is the point size times the
/// scale's factor (saturating). The refresh rate is not compared.
bool matches(const VirtualDisplayMode& mode, const ObservedDisplayMode& observed) noexcept;

/// One look at the virtual display's mode and mirroring.
struct DisplayModeObservation {
    std::optional<ObservedDisplayMode> currentMode;
    /// The intended mode is among the display's available modes.
    bool listsIntendedMode = false;
    bool isMirrored = false;
    bool mirrorsAnotherDisplay = false;
    /// The mirror set stays as the user set it up.
    bool keepsMirrorSet = false;

    constexpr bool detachesFromMirrorSet() const noexcept { return isMirrored && !keepsMirrorSet; }

    friend constexpr bool operator==(const DisplayModeObservation&, const DisplayModeObservation&) = default;
};

/// A correction the caller carries out: switch to the intended mode (numbered attempt), or apply
/// the display's settings again so that the system lists the intended mode.
struct ModeCorrection {
    enum class Kind : std::uint8_t { selectIntendedMode, reapplySettings };
    Kind kind = Kind::reapplySettings;
    std::int64_t attempt = 0;

    static constexpr ModeCorrection selectIntendedMode(std::int64_t attempt) noexcept {
        return {Kind::selectIntendedMode, attempt};
    }
    static constexpr ModeCorrection reapplySettings() noexcept { return {Kind::reapplySettings, 0}; }

    friend constexpr bool operator==(const ModeCorrection&, const ModeCorrection&) = default;
};

/// The answer to one check.
struct ModeCheck {
    std::optional<ModeCorrection> correction;
    /// Take the display out of its mirror set.
    bool detachesFromMirrorSet = false;
    /// A HiDPI mode the system refused, to be reported.
    std::optional<VirtualDisplayMode> refusedHiDPIMode;
    TimeSpan nextCheckAfter;

    friend bool operator==(const ModeCheck&, const ModeCheck&) = default;
};

/// Keeps the virtual display in the mode agreed with the display. The caller observes the display,
/// hands the observation to `check`, carries out the correction and reports the attempt's outcome.
/// Checks run every 0.2 s until the mode is right once, then every 2 s; five failures in a row back
/// off for 30 s and, for a HiDPI mode, report once that the system refused it.
class ModeEnforcement {
public:
    static constexpr TimeSpan settlingInterval = TimeSpan::milliseconds(200);
    static constexpr TimeSpan steadyInterval = TimeSpan::seconds(2);
    static constexpr std::int64_t failuresBeforeBackOff = 5;
    static constexpr TimeSpan backOffInterval = TimeSpan::seconds(30);
    static constexpr TimeSpan unlistedModeGrace = TimeSpan::seconds(1);

    explicit ModeEnforcement(VirtualDisplayMode intendedMode) : intendedMode_(intendedMode) {}

    TimeSpan checkInterval() const noexcept { return hasSettled_ ? steadyInterval : settlingInterval; }
    bool isBackingOff(MonotonicInstant now) const noexcept { return backOffEndsAt_ && now < *backOffEndsAt_; }

    ModeCheck check(const DisplayModeObservation& observation, MonotonicInstant now);
    /// The attempt's outcome; a refused HiDPI mode to report, or none. A stale attempt number
    /// changes nothing.
    std::optional<VirtualDisplayMode> correctionFinished(std::int64_t attempt, bool succeeded, MonotonicInstant now);
    /// A new intended mode starts over; attempt numbers keep counting so that a late report for
    /// the old mode is ignored.
    void resized(VirtualDisplayMode mode);

    const VirtualDisplayMode& intendedMode() const noexcept { return intendedMode_; }
    std::int64_t consecutiveFailures() const noexcept { return consecutiveFailures_; }
    bool hasSettled() const noexcept { return hasSettled_; }
    const std::optional<MonotonicInstant>& backOffEndsAt() const noexcept { return backOffEndsAt_; }
    bool hasReportedRefusal() const noexcept { return hasReportedRefusal_; }
    const std::optional<std::int64_t>& pendingAttempt() const noexcept { return pendingAttempt_; }
    std::int64_t attempts() const noexcept { return attempts_; }

    friend bool operator==(const ModeEnforcement&, const ModeEnforcement&) = default;
    friend struct std::hash<ModeEnforcement>;

private:
    void settled();
    std::optional<VirtualDisplayMode> startBackOff(MonotonicInstant now);

    VirtualDisplayMode intendedMode_;
    std::int64_t consecutiveFailures_ = 0;
    bool hasSettled_ = false;
    std::optional<MonotonicInstant> backOffEndsAt_;
    bool hasReportedRefusal_ = false;
    std::optional<std::int64_t> pendingAttempt_;
    std::int64_t attempts_ = 0;
    std::optional<MonotonicInstant> settlingSince_;
    std::optional<MonotonicInstant> lastRepublication_;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::ObservedDisplayMode> {
    std::size_t operator()(const ov::computer::ObservedDisplayMode& m) const noexcept {
        return ov::hashValues(m.size, m.pixelSize);
    }
};
template <> struct std::hash<ov::computer::DisplayModeObservation> {
    std::size_t operator()(const ov::computer::DisplayModeObservation& o) const noexcept {
        return ov::hashValues(o.currentMode, o.listsIntendedMode, o.isMirrored, o.mirrorsAnotherDisplay,
                              o.keepsMirrorSet);
    }
};
template <> struct std::hash<ov::computer::ModeCorrection> {
    std::size_t operator()(const ov::computer::ModeCorrection& c) const noexcept {
        return ov::hashValues(c.kind, c.attempt);
    }
};
template <> struct std::hash<ov::computer::ModeCheck> {
    std::size_t operator()(const ov::computer::ModeCheck& c) const noexcept {
        return ov::hashValues(c.correction, c.detachesFromMirrorSet, c.refusedHiDPIMode, c.nextCheckAfter);
    }
};
template <> struct std::hash<ov::computer::ModeEnforcement> {
    std::size_t operator()(const ov::computer::ModeEnforcement& e) const noexcept {
        return ov::hashValues(e.intendedMode_, e.consecutiveFailures_, e.hasSettled_, e.backOffEndsAt_,
                              e.hasReportedRefusal_, e.pendingAttempt_, e.attempts_, e.settlingSince_,
                              e.lastRepublication_);
    }
};
