/*
 * Holds the limits and declares the rules by which a smoothness check is run and judged, plus the
 * values that carry a check from start to outcome. A recorder is built with the start of motion
 * and the stream, is fed display report windows and closed frame tallies, and can then be asked
 * for a measurement. The policy functions take that measurement with the stream and the options on
 * offer, and give a verdict, an optional shortfall and optional advice. The progress and state
 * types describe the same check to whoever shows it.
 */
#pragma once

#include "computer/core/stream/ComputerStatistics.h"
#include "computer/core/stream/FrameTally.h"
#include "core/common/EnumTokens.h"
#include "core/link/CableState.h"
#include "core/link/LinkCandidates.h"
#include "core/statistics/StatisticsFormat.h"
#include "core/stream/SmoothnessValues.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/ProgressFraction.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// The state of a Thunderbolt cable towards the display, as far as it matters for advice.
enum class SmoothnessCable {
    notConnected,
    bridgeTurnedOff,
    bridgeMissing,
    accessoryNotAllowed,
    portWithoutThunderbolt,
    notPreferred,
    otherConnectionPreferred,
    unavailable,
};
template <>
struct EnumTokens<SmoothnessCable> {
    // Tokens stand in the same order as the enumerators above, so a new enumerator needs its token
    // at the matching place and a larger array size.
    static constexpr std::array<std::string_view, 8> tokens{
        "notConnected",          "bridgeTurnedOff", "bridgeMissing",            "accessoryNotAllowed",
        "portWithoutThunderbolt", "notPreferred",   "otherConnectionPreferred", "unavailable"};
};

SmoothnessCable smoothnessCable(const CableState& cable, bool reachesDisplay, bool reachesAnotherDisplay,
                                const LinkPreferences& preferences);

struct SmoothnessOptions {
    bool offersHighest = false;
    bool offersLowerLevel = false;
    // Set explicitly, because a value-initialized SmoothnessCable would be notConnected, the
    // enumerator with value zero.
    SmoothnessCable cable = SmoothnessCable::unavailable;

    static SmoothnessOptions nothingOnOffer() noexcept { return {}; }
    friend bool operator==(const SmoothnessOptions&, const SmoothnessOptions&) = default;
};

/// The constants and verdict rules of the smoothness check.
struct SmoothnessPolicy {
    SmoothnessPolicy() = delete;

    static constexpr TimeSpan motionSpan = TimeSpan::seconds(std::int64_t{10});
    static constexpr TimeSpan settleSpan = TimeSpan::milliseconds(std::int64_t{500});
    // Comes to 10.5 s. The two constants it adds must stay declared above it, as a constant
    // expression can use them only once they are initialized.
    static constexpr TimeSpan settledMotion = motionSpan + settleSpan;
    static constexpr TimeSpan reportPollInterval = TimeSpan::milliseconds(std::int64_t{250});
    static constexpr TimeSpan patternDeadline = TimeSpan::seconds(std::int64_t{4});
    // Tied to the reporting interval: a longer interval moves this and longestMotion along with
    // it.
    static constexpr TimeSpan reportGrace = StatisticsReporting::interval + TimeSpan::seconds(std::int64_t{1});
    // Equals the reporting interval plus 11 s, as reportGrace already adds one second. It
    // therefore stays above the 10.5 s of settledMotion for any interval that is not negative.
    static constexpr TimeSpan longestMotion = reportGrace + TimeSpan::seconds(std::int64_t{10});
    static constexpr std::int64_t frameRateCountingSlack = 1;
    static constexpr TimeSpan rawLatencyBudget = TimeSpan::milliseconds(std::int64_t{15});
    static constexpr std::int64_t allowedDrops = 0;
    static constexpr FrameRate fullColourFrameRate{41};
    static constexpr PixelSize fullColourMeasuredRaster{4480, 2520};

    static FrameRate targetFrameRate(const SmoothnessStream& stream) noexcept;
    static std::optional<TimeSpan> latencyBudget(const SmoothnessStream& stream) noexcept;
    static bool countsReplacedFrames(const SmoothnessStream& stream) noexcept;
    static std::int64_t wholeFramesPerSecond(const SmoothnessMeasurement& measurement) noexcept;
    static std::optional<SmoothnessShortfall> shortfall(const SmoothnessMeasurement& measurement,
                                                        const SmoothnessStream& stream) noexcept;
    static SmoothnessVerdict verdict(const SmoothnessMeasurement& measurement, const SmoothnessStream& stream) noexcept;
    static std::optional<SmoothnessAdvice> advice(SmoothnessVerdict verdict, const SmoothnessStream& stream,
                                                  const SmoothnessOptions& options) noexcept;
    static SmoothnessResult result(const SmoothnessMeasurement& measurement, const SmoothnessStream& stream,
                                   const SmoothnessOptions& options, WallClockDate checkedAt);
};

/// Accumulates one smoothness check: the computer's frame tallies and the display's report windows.
class SmoothnessRecorder {
public:
    // No member holds the stream, so whatever the recorder needs from it has to be taken here. A
    // check of another stream needs a new recorder.
    SmoothnessRecorder(MonotonicInstant motionStartedAt, const SmoothnessStream& stream);

    MonotonicInstant motionStartedAt() const noexcept { return motionStartedAt_; }
    const std::vector<DisplayReportWindow>& displayWindows() const noexcept { return displayWindows_; }
    std::int64_t displayLost() const noexcept { return displayLost_; }
    std::int64_t framesSent() const noexcept { return framesSent_; }
    std::int64_t framesReplaced() const noexcept { return framesReplaced_; }
    // Derived from the start on each call, so there is no second instant to keep in step. Motion
    // that starts at 20 s counts from 20.5 s.
    MonotonicInstant countsFrom() const noexcept { return motionStartedAt_ + SmoothnessPolicy::settleSpan; }

    void displayReported(const DisplayReportWindow& window, MonotonicInstant arrivedAt);
    void tallyClosed(const FrameTally& tally, MonotonicInstant openedAt, MonotonicInstant closedAt) noexcept;
    bool reportedMotionEnd() const noexcept;
    std::optional<SmoothnessMeasurement> measurement() const;

    friend bool operator==(const SmoothnessRecorder&, const SmoothnessRecorder&) = default;

private:
    MonotonicInstant motionStartedAt_;
    std::vector<DisplayReportWindow> displayWindows_;
    std::int64_t displayLost_ = 0;
    std::optional<MonotonicInstant> lastReportAt_;
    bool countsReplacedFrames_ = true;
    TimeSpan tallySpan_;
    std::int64_t framesSent_ = 0;
    std::int64_t framesReplaced_ = 0;
};

struct SmoothnessCheckProgress {
    enum class Kind { moving, awaitingReport };
    Kind kind = Kind::awaitingReport;
    ProgressFraction fraction;
    TimeSpan timeLeft;

    static SmoothnessCheckProgress after(TimeSpan elapsed, TimeSpan total) noexcept;
    friend bool operator==(const SmoothnessCheckProgress&, const SmoothnessCheckProgress&) = default;
};

// The kind says which optional to read: progress for running, result for finished, interruption
// for interrupted, none for notChecked. The factories below keep that pairing, whereas setting the
// public fields by hand can break it.
struct SmoothnessCheckState {
    enum class Kind { notChecked, running, finished, interrupted };
    Kind kind = Kind::notChecked;
    std::optional<SmoothnessCheckProgress> progress;
    std::optional<SmoothnessResult> result;
    std::optional<SmoothnessInterruption> interruption;

    static SmoothnessCheckState notChecked() { return {}; }
    // The braces fill the fields by position, so the factories depend on the order kind, progress,
    // result, interruption.
    static SmoothnessCheckState running(SmoothnessCheckProgress p) { return {Kind::running, p, {}, {}}; }
    static SmoothnessCheckState finished(SmoothnessResult r) { return {Kind::finished, {}, std::move(r), {}}; }
    static SmoothnessCheckState interrupted(SmoothnessInterruption i) { return {Kind::interrupted, {}, {}, i}; }
    bool isRunning() const noexcept { return kind == Kind::running; }
    friend bool operator==(const SmoothnessCheckState&, const SmoothnessCheckState&) = default;
};

} // namespace ov
