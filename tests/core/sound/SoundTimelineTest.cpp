/*
 * Checks the arithmetic that places captured sound on the player's frame timeline. A format
 * converts between frames and time, a clock mapping turns capture stamps into display instants,
 * and the timeline functions combine both with a render point to get latency and error. An anchor
 * builds on these: it settles once, which fixes its target latency and mapping, and only then can
 * it follow new mappings or be cut.
 */
#include "core/sound/SoundAnchor.h"
#include "core/sound/SoundPlayoutTimeline.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::sound_timeline_test {
namespace {

constexpr TimeSpan ms(std::int64_t value) { return TimeSpan::milliseconds(value); }
constexpr TimeSpan us(std::int64_t value) { return TimeSpan::microseconds(value); }
constexpr MonotonicInstant at(std::int64_t milliseconds) {
    return MonotonicInstant(static_cast<std::uint64_t>(milliseconds) * 1'000'000ULL);
}
constexpr SoundFormat wire = SoundFormat::wire;
// A sample rate of zero, used throughout to show that conversions return zero instead of dividing
// by it.
constexpr SoundFormat silentFormat{0, 2};

TEST(SoundFormatTest, FramesAndDurations) {
    EXPECT_EQ(wire.duration(480), ms(10));
    EXPECT_EQ(wire.frames(ms(10)), 480);
    EXPECT_EQ(wire.duration(-480), ms(-10));
    // One frame at 48 kHz lasts 20,833.3 ns, so 20,833 ns falls just short of a whole frame.
    EXPECT_EQ(wire.frames(TimeSpan(20'833)), 0) << "truncated toward zero";
    EXPECT_EQ(silentFormat.duration(480), TimeSpan::zero);
    EXPECT_EQ(silentFormat.frames(ms(10)), 0);
    EXPECT_EQ(wire.bytesPerFrame(), 4);
    EXPECT_EQ(SoundFormat::microphone.bytesPerFrame(), 2);
    // Huge counts saturate rather than overflow.
    EXPECT_EQ(wire.duration(std::numeric_limits<std::int64_t>::max()), TimeSpan(std::numeric_limits<std::int64_t>::max()));
    // Multiplying these nanoseconds by 48,000 would overflow 64 bits, yet the result must be the
    // exact frame count.
    EXPECT_EQ(wire.frames(TimeSpan(std::numeric_limits<std::int64_t>::max())), 442'721'857'769'029);
}

TEST(SoundClockMappingTest, OffsetAndArrivalMappings) {
    const auto offset = SoundClockMapping::offset({ms(5), ms(1)});
    EXPECT_TRUE(offset.isAligned());
    // The offset is the computer's clock minus the display's, so it is subtracted: 1,000 - 5 =
    // 995. Arrival at 1,020 is then 25 ms late.
    EXPECT_EQ(offset.displayInstant(at(1'000)), at(995));
    EXPECT_EQ(offset.lateness(at(1'000), at(1'020)), ms(25));

    // Without a measured offset, one packet's capture is pinned to its arrival. Every other stamp
    // shifts by the same 40 ms, and the mapping does not count as aligned.
    const auto arrival = SoundClockMapping::arrival(at(1'000), at(1'040));
    EXPECT_FALSE(arrival.isAligned());
    EXPECT_EQ(arrival.displayInstant(at(1'010)), at(1'050));
    EXPECT_EQ(arrival.displayInstant(at(990)), at(1'030));
}

TEST(SoundPlayoutTimelineTest, SpeakerInstantLatencyAndAnchorPosition) {
    const SoundRenderPoint render{at(2'000), 48'000, ms(12)};
    // Frame 48,480 is 480 frames, or 10 ms, past the render point. Adding 10 and the 12 ms output
    // latency to 2,000 gives 2,022.
    EXPECT_EQ(SoundPlayoutTimeline::speakerInstant(48'480, render, wire), at(2'022));
    EXPECT_EQ(SoundPlayoutTimeline::speakerInstant(48'480, render, silentFormat), at(2'012));
    EXPECT_EQ(SoundPlayoutTimeline::latency(48'480, at(1'950), render, wire), ms(72));
    EXPECT_EQ(SoundPlayoutTimeline::error(48'480, at(1'950), ms(60), render, wire), ms(12));
    // The inverse of speakerInstant: the same instant leads back to the same frame. An instant
    // that has already passed gives the render position, since nothing can be placed before it.
    EXPECT_EQ(SoundPlayoutTimeline::anchorPosition(at(2'022), render, wire), 48'480);
    EXPECT_EQ(SoundPlayoutTimeline::anchorPosition(at(1'000), render, wire), 48'000) << "before the render point";
    EXPECT_EQ(SoundPlayoutTimeline::anchorPosition(at(2'022), render, silentFormat), 48'000);
}

// Errors below 1 ms are left alone. A trim can remove no more than the silence ahead, so an error
// of 30 ms with 20 ms of silence trims 960 frames and keeps 10 ms. An insert has no such limit.
TEST(SoundPlayoutTimelineTest, SettleTurnsErrorsIntoFrames) {
    struct Case {
        TimeSpan error;
        TimeSpan silenceAhead;
        std::optional<SoundTimelineAdjustment> adjustment;
        TimeSpan kept;
    };
    const Case cases[] = {
        {us(900), ms(50), std::nullopt, us(900)},
        {us(-999), ms(50), std::nullopt, us(-999)},
        {ms(30), ms(20), SoundTimelineAdjustment::trim(960), ms(10)},
        {ms(30), ms(50), SoundTimelineAdjustment::trim(1'440), TimeSpan::zero},
        {ms(-30), ms(1), SoundTimelineAdjustment::insert(1'440), TimeSpan::zero},
        {ms(30), TimeSpan::zero, std::nullopt, ms(30)},
        {ms(30), TimeSpan(10'000), std::nullopt, ms(30)}, // less than a frame of silence
        {TimeSpan(std::numeric_limits<std::int64_t>::min()), ms(1), SoundTimelineAdjustment::insert(442'721'857'769'029),
         TimeSpan(std::numeric_limits<std::int64_t>::min()) + wire.duration(442'721'857'769'029)},
    };
    for (const auto& c : cases) {
        const auto result = SoundPlayoutTimeline::settle(c.error, c.silenceAhead, wire);
        EXPECT_EQ(result.adjustment, c.adjustment) << c.error.description();
        EXPECT_EQ(result.kept, c.kept) << c.error.description();
    }
    EXPECT_EQ(SoundPlayoutTimeline::settle(ms(30), ms(20), silentFormat).adjustment, std::nullopt);
}

// Builds an unsettled anchor whose marks are at frames 1,000 and 500, so the render position
// decides whether it can settle.
SoundAnchor anchorAt(std::int64_t position, std::optional<TimeSpan> startGap = std::nullopt) {
    return SoundAnchor(/*frame*/ 0, position, /*capture*/ at(1'000), /*readMark*/ 1'000, /*silenceFrom*/ 500, startGap);
}

TEST(SoundAnchorTest, SettlesOnlyPastItsMarks) {
    const auto mapping = SoundClockMapping::offset({TimeSpan::zero, ms(1)});
    struct Case {
        std::int64_t renderPosition;
        std::optional<TimeSpan> startGap;
        bool settles;
    };
    // The render position must be strictly past the read mark. With a start gap, standing exactly
    // on the mark is enough, but one frame before it is not.
    const Case cases[] = {{1'000, std::nullopt, false}, {1'001, std::nullopt, true}, {1'000, ms(5), true},
                          {999, ms(5), false}};
    for (const auto& c : cases) {
        auto anchor = anchorAt(4'000, c.startGap);
        const SoundRenderPoint render{at(1'010), c.renderPosition, ms(5)};
        EXPECT_EQ(anchor.settle(ms(60), mapping, render, TimeSpan::zero, wire).has_value(), c.settles) << c.renderPosition;
        EXPECT_EQ(anchor.isSettled(), c.settles);
    }
    // Both marks must be passed: 1,500 is beyond the read mark at 1,000 but not beyond the start
    // of silence at 2,000.
    auto silenceLater = SoundAnchor(0, 4'000, at(1'000), 1'000, 2'000, std::nullopt);
    EXPECT_FALSE(silenceLater.settle(ms(60), mapping, {at(1'010), 1'500, ms(5)}, TimeSpan::zero, wire));
}

TEST(SoundAnchorTest, SettleTrimsTheSilenceAheadAndKeepsTheRest) {
    // Position 4,000 is 62.5 ms ahead of the render point at 1,000: it reaches the speaker at
    // 1,010 + 62.5 + 5 ms for a capture at 1,000 ms, 77.5 ms latency against 60 planned.
    auto anchor = SoundAnchor(0, 4'000, at(1'000), /*readMark*/ 999, 500, std::nullopt);
    const auto mapping = SoundClockMapping::offset({TimeSpan::zero, ms(1)});
    const SoundRenderPoint render{at(1'010), 1'000, ms(5)};
    const auto settled = anchor.settle(ms(60), mapping, render, ms(50), wire);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->error, TimeSpan(17'500'000));
    // Only 12.5 ms of silence lie ahead beyond the 50 ms reserve: trim 600 frames, keep 5 ms.
    EXPECT_EQ(settled->adjustment, SoundTimelineAdjustment::trim(600));
    // The target is the planned 60 ms plus the 5 ms that could not be trimmed, so later error is
    // measured from the latency really reached.
    EXPECT_EQ(anchor.target, ms(65));
    EXPECT_EQ(anchor.mapping, mapping);
    EXPECT_FALSE(anchor.settle(ms(60), mapping, render, ms(50), wire)) << "settles once";
}

TEST(SoundAnchorTest, FollowTakesBigStepsWholeAndSlewsSmallOnes) {
    const auto base = SoundClockMapping::offset({TimeSpan::zero, ms(1)});
    // Sets the target and mapping by hand, which is enough to make the anchor count as settled, so
    // each case starts from exactly 60 ms.
    auto settledAnchor = [&] {
        auto anchor = anchorAt(4'000);
        anchor.target = ms(60);
        anchor.mapping = base;
        return anchor;
    };
    struct Case {
        TimeSpan newOffset;
        TimeSpan current;
        TimeSpan over;
        TimeSpan expectedTarget;
        TimeSpan expectedSlew;
    };
    const Case cases[] = {
        // 200 µs step: slewed toward the measured latency at the slowest rate.
        {us(200), ms(60) + TimeSpan(500'000), TimeSpan::seconds(std::int64_t{1}), ms(60) + us(200), us(200)},
        // 2 ms step: taken over whole (the display instant moves 2 ms earlier, latency 2 ms longer).
        {ms(2), ms(62), TimeSpan::seconds(std::int64_t{1}), ms(62), TimeSpan::zero},
        // 10 ms apart over 1 s: 2,000 ppm clamped to 1000 ppm.
        {TimeSpan::zero, ms(70), TimeSpan::seconds(std::int64_t{1}), ms(61), ms(1)},
        {TimeSpan::zero, ms(50), TimeSpan::seconds(std::int64_t{1}), ms(59), ms(-1)},
        // A negative elapsed time slews nothing.
        {TimeSpan::zero, ms(70), ms(-500), ms(60), TimeSpan::zero},
    };
    for (const auto& c : cases) {
        auto anchor = settledAnchor();
        const auto mapping = SoundClockMapping::offset({c.newOffset, ms(1)});
        const auto followed = anchor.follow(mapping, c.current, c.over);
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->target, c.expectedTarget) << c.newOffset.description() << " " << c.current.description();
        EXPECT_EQ(followed->slewed, c.expectedSlew);
        // The new mapping is stored however little the target moved, so the next step is measured
        // from it.
        EXPECT_EQ(anchor.mapping, mapping);
    }
    // Without a target there is nothing to follow, so an unsettled anchor returns no result.
    auto unsettled = anchorAt(4'000);
    EXPECT_FALSE(unsettled.follow(base, ms(60), TimeSpan::seconds(std::int64_t{1})));
}

// Removing 480 frames brings later sound 10 ms forward, so position and target must fall together
// or the drift loop would see a false error. Before settling, nothing moves.
TEST(SoundAnchorTest, CutMovesOnlyASettledAnchor) {
    auto anchor = anchorAt(4'000);
    anchor.cut(480, wire);
    EXPECT_EQ(anchor.position, 4'000);
    anchor.target = ms(60);
    anchor.cut(480, wire);
    EXPECT_EQ(anchor.position, 3'520);
    EXPECT_EQ(anchor.target, ms(50));
    // At a zero rate the frames last no time: the position still falls by 480, but the target
    // stays.
    anchor.cut(480, silentFormat);
    EXPECT_EQ(anchor.position, 3'040);
    EXPECT_EQ(anchor.target, ms(50));
}

} // namespace
} // namespace ov::sound_timeline_test
