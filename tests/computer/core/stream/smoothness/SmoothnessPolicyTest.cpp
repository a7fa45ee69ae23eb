/*
 * Checks the judgement of a smoothness test, from raw reports to advice. SmoothnessRecorder
 * gathers display reports and frame tallies during a motion and condenses them into one
 * measurement; SmoothnessPolicy compares a measurement with the stream's target to find a
 * shortfall and a verdict; the advice then depends on the verdict, the stream and the options on
 * offer, including a cable state worked out by `smoothnessCable`. The helpers build streams and
 * measurements directly, so each stage is tested without running the one before. Only the recorder
 * keeps state and needs its calls in time order.
 */
#include "computer/core/stream/smoothness/SmoothnessPolicy.h"

#include <gtest/gtest.h>

namespace ov::smoothness_policy_test {
namespace {

TimeSpan ms(double value) { return TimeSpan::milliseconds(value); }
// Seconds relative to a motion start placed 100 s after the clock's zero, so at(0) is an ordinary
// instant and not the zero value.
MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(100 + seconds); }

SmoothnessStream rawStream(PixelLayout layout, PixelSize raster = {2560, 1440}, LinkKind link = LinkKind::thunderbolt) {
    return {link, StreamProfile::make(QualityLevel::highest, raster, ColourTags{}, StreamEncoding::raw(layout)),
            VirtualDisplayMode{PointSize{1280, 720}, DesktopScale::hiDPI, RefreshRate(60)}};
}

SmoothnessStream hevcStream(LinkKind link = LinkKind::wifi) {
    return {link,
            StreamProfile::make(QualityLevel::high, {2560, 1440}, ColourTags{},
                                StreamEncoding::compressed(CompressedEncoding{CompressedCodec::hevc,
                                                                              BitRate::megabitsPerSecond(40),
                                                                              FrameRate(60), true, std::nullopt})),
            VirtualDisplayMode{PointSize{1280, 720}, DesktopScale::hiDPI, RefreshRate(60)}};
}

// The p95 is set to twice the median. Without a median the measurement has no latency at all,
// which is different from a latency of zero.
SmoothnessMeasurement measured(double fps, std::int64_t dropped = 0, std::optional<double> medianMs = std::nullopt) {
    SmoothnessMeasurement m;
    m.framesPerSecond = fps;
    m.framesDropped = dropped;
    if (medianMs) {
        m.latency = LatencySummary{ms(*medianMs), ms(*medianMs * 2)};
    }
    return m;
}

TEST(SmoothnessPolicyTest, TargetFrameRates) {
    // For full colour the rate falls as the pixel count grows: 5120 x 2880 at 31 and 3840 x 2160
    // at 55 both come to about 457 million pixels a second. Small rasters stop at 60, the stream's
    // refresh rate, and an absurdly large one still gets 1, so the target cannot become zero.
    const std::pair<PixelSize, std::int64_t> full[] = {
        {{4480, 2520}, 41}, {{5120, 2880}, 31}, {{3840, 2160}, 55}, {{2560, 1440}, 60}, {{100'000, 100'000}, 1}};
    for (const auto& [raster, rate] : full) {
        EXPECT_EQ(SmoothnessPolicy::targetFrameRate(rawStream(PixelLayout::bgra, raster)), FrameRate(rate))
            << raster.width;
    }
    // The same 5120 x 2880 raster that gets 31 in BGRA keeps 60 in NV12.
    EXPECT_EQ(SmoothnessPolicy::targetFrameRate(rawStream(PixelLayout::nv12VideoRange, {5120, 2880})), FrameRate(60));
    EXPECT_EQ(SmoothnessPolicy::targetFrameRate(hevcStream()), FrameRate(60));
}

TEST(SmoothnessPolicyTest, ShortfallsAndVerdicts) {
    const auto nv12 = rawStream(PixelLayout::nv12VideoRange);
    struct Case {
        SmoothnessMeasurement measurement;
        SmoothnessStream stream;
        std::optional<SmoothnessShortfall> shortfall;
        SmoothnessVerdict verdict;
    };
    // The NV12 target is 60: 59.4 passes, 58.4 falls short, and between 50 and 49 the verdict
    // drops to choppy. One dropped frame or a median just over 15 ms costs only the smooth
    // verdict. That latency limit does not touch the HEVC or full-colour rows, which pass at 90
    // ms. A NaN rate must count as a shortfall, although ordinary comparisons with NaN are false.
    const std::vector<Case> cases{
        {measured(59.4), nv12, std::nullopt, SmoothnessVerdict::smooth},
        {measured(58.4), nv12, SmoothnessShortfall::frameRate, SmoothnessVerdict::mostlySmooth},
        {measured(50), nv12, SmoothnessShortfall::frameRate, SmoothnessVerdict::mostlySmooth},
        {measured(49), nv12, SmoothnessShortfall::frameRate, SmoothnessVerdict::choppy},
        {measured(60, 1), nv12, SmoothnessShortfall::dropped, SmoothnessVerdict::mostlySmooth},
        {measured(60, 0, 15), nv12, std::nullopt, SmoothnessVerdict::smooth},
        {measured(60, 0, 15.000001), nv12, SmoothnessShortfall::latency, SmoothnessVerdict::mostlySmooth},
        {measured(60, 0, 90), hevcStream(), std::nullopt, SmoothnessVerdict::smooth},
        {measured(41, 0, 90), rawStream(PixelLayout::bgra, {4480, 2520}), std::nullopt, SmoothnessVerdict::smooth},
        {measured(std::nan("")), nv12, SmoothnessShortfall::frameRate, SmoothnessVerdict::choppy},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmoothnessPolicy::shortfall(c.measurement, c.stream), c.shortfall) << c.measurement.framesPerSecond;
        EXPECT_EQ(SmoothnessPolicy::verdict(c.measurement, c.stream), c.verdict) << c.measurement.framesPerSecond;
    }
}

TEST(SmoothnessPolicyTest, AdviceAndCables) {
    const auto choppy = SmoothnessVerdict::choppy;
    // The first flag leads to advising the highest quality, the second to lowering it. When both
    // are set the first wins, also over the missing cable.
    EXPECT_EQ(SmoothnessPolicy::advice(choppy, hevcStream(), {false, false, SmoothnessCable::notConnected}),
              SmoothnessAdvice::thunderboltCable);
    EXPECT_EQ(SmoothnessPolicy::advice(choppy, hevcStream(), {false, true, SmoothnessCable::notConnected}),
              SmoothnessAdvice::thunderboltCableOrLowerQuality);
    EXPECT_EQ(SmoothnessPolicy::advice(choppy, hevcStream(), {true, true, SmoothnessCable::notConnected}),
              SmoothnessAdvice::highestQuality);
    EXPECT_EQ(SmoothnessPolicy::advice(choppy, hevcStream(LinkKind::thunderbolt), {false, true, SmoothnessCable::notConnected}),
              SmoothnessAdvice::lowerQuality) << "over Thunderbolt the cable is not consulted";
    // Full colour is the first thing to give up, even with both flags set.
    EXPECT_EQ(SmoothnessPolicy::advice(choppy, rawStream(PixelLayout::bgra), {true, true, SmoothnessCable::notConnected}),
              SmoothnessAdvice::standardColour);
    // Advice is held back unless the verdict is choppy: the same options gave highestQuality
    // above.
    EXPECT_EQ(SmoothnessPolicy::advice(SmoothnessVerdict::mostlySmooth, hevcStream(), {true, true, SmoothnessCable::notConnected}),
              std::nullopt);
    EXPECT_EQ(SmoothnessPolicy::advice(choppy, hevcStream(), SmoothnessOptions::nothingOnOffer()), std::nullopt);

    const LinkPreferences automatic;
    // `preferring` returns changed preferences and leaves `automatic` as it was.
    LinkPreferences wifiFirst = automatic.preferring(PreferredLinkClass::wifi);
    LinkPreferences cableFirst = automatic;
    cableFirst.prefersThunderbolt = false;
    struct Case {
        CableState cable;
        bool reaches, another;
        LinkPreferences preferences;
        SmoothnessCable expected;
    };
    // For a linked cable with `reaches` set, the preferences pick the result; without it,
    // `another` decides between notConnected and unavailable. The remaining states use automatic
    // preferences and map directly, with none and unknown both read as notConnected. Of the two
    // plugged causes, a port without Thunderbolt is reported as such, whereas a Mac without it
    // gives unavailable.
    const std::vector<Case> cases{
        {CableState::noThunderboltHardware(), true, false, automatic, SmoothnessCable::unavailable},
        {CableState::linked({}), true, false, automatic, SmoothnessCable::unavailable},
        {CableState::linked({}), true, false, wifiFirst, SmoothnessCable::otherConnectionPreferred},
        {CableState::linked({}), true, false, cableFirst, SmoothnessCable::notPreferred},
        {CableState::linked({}), false, true, automatic, SmoothnessCable::notConnected},
        {CableState::linked({}), false, false, automatic, SmoothnessCable::unavailable},
        {CableState::linkedNotReady(LinkNotReadyReason::serviceMissing), false, false, automatic,
         SmoothnessCable::bridgeMissing},
        {CableState::linkedNotReady(LinkNotReadyReason::serviceDisabled), false, false, automatic,
         SmoothnessCable::bridgeTurnedOff},
        {CableState::pluggedNotThunderbolt(PluggedCableCause::portWithoutThunderbolt), false, false, automatic,
         SmoothnessCable::portWithoutThunderbolt},
        {CableState::pluggedNotThunderbolt(PluggedCableCause::macWithoutThunderbolt), true, false, automatic,
         SmoothnessCable::unavailable},
        {CableState::awaitingAccessoryApproval(), false, false, automatic, SmoothnessCable::accessoryNotAllowed},
        {CableState::none(), false, false, automatic, SmoothnessCable::notConnected},
        {CableState::unknown(), false, false, automatic, SmoothnessCable::notConnected},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(smoothnessCable(c.cable, c.reaches, c.another, c.preferences), c.expected) << i;
    }
}

TEST(SmoothnessRecorderTest, WindowsTalliesAndMeasurement) {
    const auto stream = rawStream(PixelLayout::nv12VideoRange);
    SmoothnessRecorder recorder(at(0), stream);
    EXPECT_EQ(recorder.measurement(), std::nullopt) << "nothing measured, zero tally span";
    const TimeSpan second = TimeSpan::seconds(std::int64_t{1});
    // A one-second report arriving at 1.2 s covers 0.2 to 1.2 s, too close to the start for its
    // frame rate and latency to be used.
    recorder.displayReported({second, 60, 1, 0, LatencySummary{ms(10), ms(15)}}, at(1.2));
    EXPECT_TRUE(recorder.displayWindows().empty()) << "it started 0.2 s into the motion";
    EXPECT_EQ(recorder.displayLost(), 1) << "its lost frames still count";
    const double medians[] = {12, 20, 30};
    const double p95s[] = {40, 22, 31};
    // These windows cover 2 to 5 s. The highest p95 sits with the lowest median, so the expected
    // latency shows that the two figures are condensed independently.
    for (int i = 0; i < 3; ++i) {
        recorder.displayReported({second, 59, 0, 0, LatencySummary{ms(medians[i]), ms(p95s[i])}}, at(3 + i));
    }
    EXPECT_EQ(recorder.measurement(), std::nullopt) << "the report has not reached past the motion yet";
    // Covers 9.5 to 10.5 s and ends the motion. It still counts as a window, but having no latency
    // it leaves the latency figures alone.
    recorder.displayReported({second, 60, 0, 1, std::nullopt}, at(10.5));
    EXPECT_TRUE(recorder.reportedMotionEnd());
    recorder.tallyClosed(FrameTally{.lost = 2}, at(0.5), at(5));
    const auto measurement = recorder.measurement();
    ASSERT_TRUE(measurement);
    // Four windows count: (177 + 60) / 4 = 59.25 frames a second.
    EXPECT_DOUBLE_EQ(measurement->framesPerSecond, (59.0 * 3 + 60) / 4);
    // One lost frame from the early report, one from the last report's fourth field and two from
    // the tally.
    EXPECT_EQ(measurement->framesDropped, 4);
    EXPECT_EQ(measurement->displayWindows, 4);
    // 20 is the median of 12, 20 and 30 (their mean would be 20.67), and 40 is the largest p95.
    EXPECT_EQ(measurement->latency, (LatencySummary{ms(20), ms(40)}));

    SmoothnessRecorder talliesOnly(at(0), rawStream(PixelLayout::bgra));
    FrameTally tally;
    tally.admittedAtOnce = 500;
    tally.lost = 9;
    // Without display reports the rate comes from the tallies: 500 admitted frames over 0.5 to
    // 10.5 s give 500 / 10 = 50.
    talliesOnly.tallyClosed(tally, at(0.5), at(10.5));
    // Starts too early to count. Otherwise the rate would be 1000 frames over 10.2 s, about 98.
    talliesOnly.tallyClosed(tally, at(0.2), at(0.4));
    const auto fromTallies = talliesOnly.measurement();
    ASSERT_TRUE(fromTallies);
    EXPECT_DOUBLE_EQ(fromTallies->framesPerSecond, 50.0);
    EXPECT_EQ(fromTallies->framesDropped, 0) << "a full-colour stream does not count replaced frames";
    EXPECT_EQ(fromTallies->latency, std::nullopt);
    EXPECT_EQ(fromTallies->displayWindows, 0);
}

TEST(SmoothnessCheckProgressTest, Fractions) {
    const TimeSpan ten = TimeSpan::seconds(std::int64_t{10});
    // Reaching the full duration already switches to awaitingReport, so a finished motion is not
    // shown as moving.
    EXPECT_EQ(SmoothnessCheckProgress::after(ten, ten).kind, SmoothnessCheckProgress::Kind::awaitingReport);
    // 2500 of 10,000 ms is a quarter, leaving 7500 ms.
    const auto quarter = SmoothnessCheckProgress::after(ms(2500), ten);
    EXPECT_EQ(quarter.kind, SmoothnessCheckProgress::Kind::moving);
    EXPECT_DOUBLE_EQ(quarter.fraction.value(), 0.25);
    EXPECT_EQ(quarter.timeLeft, ms(7500));
    EXPECT_TRUE(SmoothnessCheckState::running(quarter).isRunning());
    EXPECT_FALSE(SmoothnessCheckState::notChecked().isRunning());
}

} // namespace
} // namespace ov::smoothness_policy_test
