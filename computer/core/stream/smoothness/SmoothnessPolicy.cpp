/*
 * Judges whether a stream's motion ran smoothly and what advice would help. A recorder gathers
 * display reports and the computer's frame tallies during a motion and condenses them into one
 * measurement. The policy compares that with the stream's target to find a shortfall, grades it as
 * a verdict, and derives advice from the verdict, the stream and the state of the cable. The
 * policy functions keep no state, so equal inputs give equal answers; the recorder alone
 * accumulates. Losses are counted from the start of the motion, but frame rates only from windows
 * that begin late enough.
 */
#include "computer/core/stream/smoothness/SmoothnessPolicy.h"

#include "core/sound/Percentile.h"
#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov {

// The order of the tests matters. Hardware that rules out Thunderbolt is settled first, then a
// cable that reaches this display, and only then the faults of a cable that does not.
SmoothnessCable smoothnessCable(const CableState& cable, bool reachesDisplay, bool reachesAnotherDisplay,
                                const LinkPreferences& preferences) {
    if (cable.as<CableState::NoThunderboltHardware>()) {
        return SmoothnessCable::unavailable;
    }
    if (const auto* plugged = cable.as<CableState::PluggedNotThunderbolt>();
        plugged && plugged->cause == PluggedCableCause::macWithoutThunderbolt) {
        return SmoothnessCable::unavailable;
    }
    if (reachesDisplay) {
        // If Thunderbolt already leads the candidate order, a change of preference has nothing to
        // offer. The check for an empty order must precede front().
        const auto order = preferences.candidateOrder();
        if (!order.empty() && order.front() == LinkKind::thunderbolt) {
            return SmoothnessCable::unavailable;
        }
        switch (preferences.preferredClass) {
        case PreferredLinkClass::automatic:
        case PreferredLinkClass::thunderbolt: return SmoothnessCable::notPreferred;
        case PreferredLinkClass::ethernet:
        case PreferredLinkClass::wifi:
        case PreferredLinkClass::network: return SmoothnessCable::otherConnectionPreferred;
        }
        return SmoothnessCable::otherConnectionPreferred;
    }
    // A working link that does not reach this display counts as not connected only if it reaches
    // another one; otherwise there is no cable step to suggest.
    const auto linkedLike = [&] {
        return reachesAnotherDisplay ? SmoothnessCable::notConnected : SmoothnessCable::unavailable;
    };
    if (cable.as<CableState::Linked>()) {
        return linkedLike();
    }
    if (const auto* notReady = cable.as<CableState::LinkedNotReady>()) {
        switch (notReady->reason) {
        case LinkNotReadyReason::serviceMissing: return SmoothnessCable::bridgeMissing;
        case LinkNotReadyReason::serviceDisabled: return SmoothnessCable::bridgeTurnedOff;
        // A link still being configured has no setting to turn on or add, so it is treated like a
        // finished one.
        case LinkNotReadyReason::configuring: return linkedLike();
        }
    }
    // A Mac without Thunderbolt has already returned above, so this choice concerns only the
    // remaining causes.
    if (const auto* plugged = cable.as<CableState::PluggedNotThunderbolt>()) {
        return plugged->cause == PluggedCableCause::portWithoutThunderbolt ? SmoothnessCable::portWithoutThunderbolt
                                                                            : SmoothnessCable::notConnected;
    }
    if (cable.as<CableState::AwaitingAccessoryApproval>()) {
        return SmoothnessCable::accessoryNotAllowed;
    }
    return SmoothnessCable::notConnected; // none and unknown
}

// Compressed streams aim for their encoder's limit, and raw ones for 60. Raw full colour scales
// the measured rate by raster size instead: a raster with twice the measured pixels gets half the
// measured rate, rounded down.
FrameRate SmoothnessPolicy::targetFrameRate(const SmoothnessStream& stream) noexcept {
    if (const auto* encoding = stream.profile.encoding.compressedEncoding()) {
        return encoding->frameRateLimit;
    }
    constexpr std::int64_t rawRate = 60;
    const PixelSize raster = stream.profile.raster;
    // An empty raster must leave here, as its pixel count is the divisor below.
    if (!stream.isFullColour() || raster.width <= 0 || raster.height <= 0) {
        return FrameRate(rawRate);
    }
    const std::int64_t pixels = raster.pixelCount();
    const std::int64_t numerator = fullColourFrameRate.framesPerSecond() * fullColourMeasuredRaster.width *
                                   fullColourMeasuredRaster.height;
    // Multiplying before dividing keeps the precision. The clamp stops small rasters from asking
    // for more than 60 and huge ones from reaching a target of 0.
    return FrameRate(std::clamp<std::int64_t>(numerator / pixels, 1, rawRate));
}

std::optional<TimeSpan> SmoothnessPolicy::latencyBudget(const SmoothnessStream& stream) noexcept {
    // Only raw streams without full colour have a latency limit; for the others the empty result
    // makes shortfall skip latency.
    if (stream.profile.encoding.isRaw() && !stream.isFullColour()) {
        return rawLatencyBudget;
    }
    return std::nullopt;
}

// The recorder reads this once when it is built. In full colour, frames replaced on the computer
// are left out, while losses reported by the display still count.
bool SmoothnessPolicy::countsReplacedFrames(const SmoothnessStream& stream) noexcept { return !stream.isFullColour(); }

std::int64_t SmoothnessPolicy::wholeFramesPerSecond(const SmoothnessMeasurement& measurement) noexcept {
    // Halves round away from zero, so 59.5 counts as 60. NaN, infinity and results of zero or less
    // become 0 before the integer conversion.
    const double rounded = std::round(measurement.framesPerSecond);
    if (!std::isfinite(rounded) || rounded <= 0.0) {
        return 0;
    }
    return saturatingInt64(rounded);
}

// Reports only the first failing test, in the order frame rate, dropped frames, latency. A stream
// that is both slow and dropping frames is therefore reported as slow.
std::optional<SmoothnessShortfall> SmoothnessPolicy::shortfall(const SmoothnessMeasurement& measurement,
                                                               const SmoothnessStream& stream) noexcept {
    const std::int64_t target = std::max<std::int64_t>(targetFrameRate(stream).framesPerSecond(), 1);
    if (wholeFramesPerSecond(measurement) < target - frameRateCountingSlack) {
        return SmoothnessShortfall::frameRate;
    }
    if (measurement.framesDropped > allowedDrops) {
        return SmoothnessShortfall::dropped;
    }
    const auto budget = latencyBudget(stream);
    // A measurement without latency passes this test, so missing figures alone do not cause a
    // shortfall.
    if (budget && measurement.latency && measurement.latency->median > *budget) {
        return SmoothnessShortfall::latency;
    }
    return std::nullopt;
}

SmoothnessVerdict SmoothnessPolicy::verdict(const SmoothnessMeasurement& measurement,
                                            const SmoothnessStream& stream) noexcept {
    if (!shortfall(measurement, stream)) {
        return SmoothnessVerdict::smooth;
    }
    const double target = static_cast<double>(std::max<std::int64_t>(targetFrameRate(stream).framesPerSecond(), 1));
    const double whole = static_cast<double>(wholeFramesPerSecond(measurement));
    // Once there is a shortfall, five sixths of the target separates the grades: for a target of
    // 60, 50 is mostly smooth (50 x 60 = 60 x 50) and 49 is choppy. Drops or latency at a full
    // frame rate thus never give choppy.
    return whole * 60.0 >= target * 50.0 ? SmoothnessVerdict::mostlySmooth : SmoothnessVerdict::choppy;
}

std::optional<SmoothnessAdvice> SmoothnessPolicy::advice(SmoothnessVerdict verdict, const SmoothnessStream& stream,
                                                         const SmoothnessOptions& options) noexcept {
    if (verdict != SmoothnessVerdict::choppy) {
        return std::nullopt;
    }
    // The steps go from the most specific remedy to the most general, and the first that applies
    // wins. A compressed stream is pointed to the highest quality before colour or cable is
    // considered.
    if (!stream.profile.encoding.isRaw() && options.offersHighest) {
        return SmoothnessAdvice::highestQuality;
    }
    if (stream.isFullColour()) {
        return SmoothnessAdvice::standardColour;
    }
    const LinkKind link = stream.link;
    // Cable advice is limited to these links; other kinds go straight on to the question of lower
    // quality.
    if (link == LinkKind::unknown || link == LinkKind::usbNetwork || link == LinkKind::wifi ||
        link == LinkKind::ethernet) {
        switch (options.cable) {
        case SmoothnessCable::notConnected:
            return options.offersLowerLevel ? SmoothnessAdvice::thunderboltCableOrLowerQuality
                                            : SmoothnessAdvice::thunderboltCable;
        case SmoothnessCable::bridgeTurnedOff: return SmoothnessAdvice::turnOnBridge;
        case SmoothnessCable::bridgeMissing: return SmoothnessAdvice::addBridge;
        case SmoothnessCable::accessoryNotAllowed: return SmoothnessAdvice::allowAccessory;
        case SmoothnessCable::portWithoutThunderbolt: return SmoothnessAdvice::thunderboltPort;
        case SmoothnessCable::notPreferred: return SmoothnessAdvice::preferThunderbolt;
        case SmoothnessCable::otherConnectionPreferred: return SmoothnessAdvice::preferredConnection;
        // Leaves the switch without advice about the cable, so a lower level can still be
        // suggested below.
        case SmoothnessCable::unavailable: break;
        }
    }
    return options.offersLowerLevel ? std::optional(SmoothnessAdvice::lowerQuality) : std::nullopt;
}

SmoothnessResult SmoothnessPolicy::result(const SmoothnessMeasurement& measurement, const SmoothnessStream& stream,
                                          const SmoothnessOptions& options, WallClockDate checkedAt) {
    // The verdict is worked out once and handed to advice, so the stored verdict and advice cannot
    // disagree.
    const SmoothnessVerdict judged = verdict(measurement, stream);
    return SmoothnessResult{stream,     targetFrameRate(stream),         measurement, judged,
                            shortfall(measurement, stream), advice(judged, stream, options), checkedAt};
}

SmoothnessRecorder::SmoothnessRecorder(MonotonicInstant motionStartedAt, const SmoothnessStream& stream)
    : motionStartedAt_(motionStartedAt), countsReplacedFrames_(SmoothnessPolicy::countsReplacedFrames(stream)) {}

void SmoothnessRecorder::displayReported(const DisplayReportWindow& window, MonotonicInstant arrivedAt) {
    if (window.length <= TimeSpan::zero || arrivedAt <= motionStartedAt_) {
        return;
    }
    // Noted even for windows that are too early for the frame rate, because measurement needs to
    // know how far the reports have come.
    lastReportAt_ = arrivedAt;
    // Losses count from every report accepted since the motion began. Negative counts are skipped
    // one by one, so a bad figure does not discard the other.
    for (const std::int64_t lost : {window.framesRefused, window.framesUnshown}) {
        if (lost >= 0) {
            displayLost_ = addingSaturating(displayLost_, lost);
        }
    }
    // The window's start is taken as its arrival minus its length, and windows that begin before
    // the counting point stay out of the rate.
    if (arrivedAt - window.length >= countsFrom()) {
        displayWindows_.push_back(window);
    }
}

void SmoothnessRecorder::tallyClosed(const FrameTally& tally, MonotonicInstant openedAt,
                                     MonotonicInstant closedAt) noexcept {
    if (closedAt <= openedAt || closedAt <= motionStartedAt_) {
        return;
    }
    // Lost frames are added even when the tally opened too early for the rate, just as with the
    // display's reports.
    if (countsReplacedFrames_ && tally.lost >= 0) {
        framesReplaced_ = addingSaturating(framesReplaced_, tally.lost);
    }
    // Span and admitted frames are gathered under the same condition, so the fallback rate divides
    // frames by the time in which they were counted.
    if (openedAt >= countsFrom()) {
        tallySpan_ += closedAt - openedAt;
        const std::int64_t admitted = tally.framesAdmitted();
        if (admitted >= 0) {
            framesSent_ = addingSaturating(framesSent_, admitted);
        }
    }
}

bool SmoothnessRecorder::reportedMotionEnd() const noexcept {
    return lastReportAt_ && *lastReportAt_ >= motionStartedAt_ + SmoothnessPolicy::settledMotion;
}

std::optional<SmoothnessMeasurement> SmoothnessRecorder::measurement() const {
    // If the display has reported, but not yet up to the settled part of the motion, the answer is
    // still pending. If it has never reported, the computer's own tallies may serve instead.
    if (lastReportAt_ && !reportedMotionEnd()) {
        return std::nullopt;
    }
    SmoothnessMeasurement measured;
    measured.framesDropped = addingSaturating(framesReplaced_, displayLost_);
    std::int64_t shown = 0;
    TimeSpan length;
    // Frames and lengths are summed before dividing, so longer windows weigh more: 60 frames in 1
    // s and 90 in 2 s give 50 per second, not the 52.5 that averaging both rates would give.
    for (const auto& window : displayWindows_) {
        if (window.framesShown >= 0) {
            shown = addingSaturating(shown, window.framesShown);
        }
        length += window.length;
    }
    // Frames the display showed take precedence over frames the computer sent, which stand in only
    // when no display window was counted.
    if (!displayWindows_.empty() && length > TimeSpan::zero) {
        measured.framesPerSecond = static_cast<double>(shown) / length.seconds();
    } else if (tallySpan_ > TimeSpan::zero) {
        measured.framesPerSecond = static_cast<double>(framesSent_) / tallySpan_.seconds();
    } else {
        return std::nullopt;
    }
    std::vector<TimeSpan> medians;
    std::optional<TimeSpan> worst;
    for (const auto& window : displayWindows_) {
        if (window.latency) {
            medians.push_back(window.latency->median);
            // The summary pairs the median of the window medians with the highest 95th percentile
            // of any window. Both are gathered in the same branch, so worst has a value whenever
            // the list has an entry.
            worst = worst ? std::max(*worst, window.latency->percentile95) : window.latency->percentile95;
        }
    }
    if (const auto median = Percentile::value(Percentile::median, medians)) {
        measured.latency = LatencySummary{*median, *worst};
    }
    // Zero here means that the frame rate came from the computer's tallies.
    measured.displayWindows = static_cast<std::int64_t>(displayWindows_.size());
    return measured;
}

SmoothnessCheckProgress SmoothnessCheckProgress::after(TimeSpan elapsed, TimeSpan total) noexcept {
    // Leaving at the end of the motion also keeps a total of zero from becoming the divisor.
    // Before that, 3 s of 12 s gives a fraction of 0.25 with 9 s remaining.
    if (elapsed >= total) {
        return {Kind::awaitingReport, ProgressFraction(), TimeSpan::zero};
    }
    return {Kind::moving, ProgressFraction(elapsed.seconds() / total.seconds()), total - elapsed};
}

} // namespace ov
