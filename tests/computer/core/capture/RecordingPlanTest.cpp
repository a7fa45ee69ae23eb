/*
 * Checks the sums that plan a recording: video size, frame rate and bit rate, GIF size and frame
 * times, the rules for each format, and the timeline that maps times to positions and back. Times
 * are whole nanoseconds, so adding TimeSpan(1) tests the first value past a limit. Most limits are
 * inclusive, and values beyond the ends of the timeline are clamped.
 */
#include "computer/core/capture/RecordingPlan.h"
#include "computer/core/capture/RecordingTimeline.h"

#include <gtest/gtest.h>

namespace ov::computer::recording_plan_test {
namespace {

TEST(RecordingPlan, VideoPlans) {
    using A = ProcessorArchitecture;
    struct Case {
        std::int64_t width;
        std::int64_t height;
        A architecture;
        RecordingPlan expected;
    };
    // The last figure is width × height × frame rate × 0.12 with the fraction cut off, at most
    // 40,000,000. 1920 × 1080 × 30 × 0.12 is 7,464,960 exactly, yet 7,464,959 is expected, so
    // another order of multiplying or rounding can change it. Large sizes shrink in proportion to
    // fit 3840 by 2160, and sides are rounded down to even numbers, at least 2.
    const Case cases[] = {
        {1920, 1080, A::intel, {1920, 1080, 30, 7'464'959}},
        {1920, 1080, A::appleSilicon, {1920, 1080, 60, 14'929'919}},
        {5120, 2880, A::intel, {3840, 2160, 30, 29'859'839}},
        {5120, 2880, A::appleSilicon, {3840, 2160, 60, 40'000'000}},
        {3024, 1964, A::appleSilicon, {3024, 1964, 60, 40'000'000}},
        {1367, 1081, A::intel, {1366, 1080, 30, 5'311'007}},
        {3, 0, A::intel, {2, 2, 30, 14}},
        {0, 3, A::intel, {2, 2, 30, 14}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingPlan::of(c.width, c.height, c.architecture), c.expected) << c.width << "x" << c.height;
    }
}

TEST(RecordingPlan, GifPlansAndFrames) {
    EXPECT_EQ(GifPlan::of(1920, 1080), (GifPlan{1280, 720}));
    // 1117 × 1280 / 1728 is 827.4, so 827: a GIF side may be odd. Narrower sources are not
    // enlarged.
    EXPECT_EQ(GifPlan::of(1728, 1117), (GifPlan{1280, 827}));
    EXPECT_EQ(GifPlan::of(800, 0), (GifPlan{800, 1}));
    const auto second = GifPlan::frameTimes(TimeSpan::zero, TimeSpan::seconds(1));
    ASSERT_EQ(second.size(), 15u);
    EXPECT_EQ(second[1], TimeSpan(66'666'667));
    // Each time is computed from its index at 15 frames a second. Adding up the rounded step would
    // give 133,333,334.
    EXPECT_EQ(second[2], TimeSpan(133'333'333));
    EXPECT_EQ(second[14], TimeSpan(933'333'333));
    // The end is exclusive: a frame falls exactly on 1 s, so it counts only once the range goes a
    // nanosecond further.
    EXPECT_EQ(GifPlan::frameTimes(TimeSpan::zero, TimeSpan(1'000'000'001)).size(), 16u);
    // An empty range still gives one frame, at its start.
    EXPECT_EQ(GifPlan::frameTimes(TimeSpan(5), TimeSpan(5)), std::vector<TimeSpan>{TimeSpan(5)});
    EXPECT_EQ(GifPlan::frameTimes(TimeSpan::zero, TimeSpan::seconds(30)).size(), 450u);
    EXPECT_EQ(GifPlan::frameTimes(TimeSpan::zero, TimeSpan(std::numeric_limits<std::int64_t>::max())).size(), 450u)
        << "a range past the limit takes no more frames than a full GIF";
    EXPECT_TRUE(GifPlan::allows(TimeSpan::seconds(30)));
    EXPECT_FALSE(GifPlan::allows(TimeSpan::seconds(30) + TimeSpan(1)));
}

TEST(RecordingPlan, FormatRules) {
    using F = ScreenRecordingFormat;
    EXPECT_EQ(shownTime(F::video, TimeSpan::seconds(42)), TimeSpan::seconds(42));
    // A GIF counts down from 30 s and stops at zero, while a video counts up.
    EXPECT_EQ(shownTime(F::gif, TimeSpan::seconds(12)), TimeSpan::seconds(18));
    EXPECT_EQ(shownTime(F::gif, TimeSpan::seconds(31)), TimeSpan::zero);
    EXPECT_TRUE(isFull(F::gif, TimeSpan::seconds(30)));
    EXPECT_FALSE(isFull(F::gif, TimeSpan::seconds(29)));
    EXPECT_FALSE(isFull(F::video, TimeSpan::seconds(3000)));
    EXPECT_EQ(recordingAudio(true, true, F::gif), ScreenRecordingAudio::none);
    EXPECT_EQ(recordingAudio(true, true, F::video), ScreenRecordingAudio::both);
    // The first flag is the microphone, the second the computer's sound.
    EXPECT_EQ(recordingAudio(false, true, F::video), ScreenRecordingAudio::computerSound);
    EXPECT_EQ(recordingAudio(true, false, F::video), ScreenRecordingAudio::microphone);
    EXPECT_EQ(recordingAudio(false, false, F::video), ScreenRecordingAudio::none);
    EXPECT_TRUE(includesMicrophone(ScreenRecordingAudio::both));
    EXPECT_FALSE(includesMicrophone(ScreenRecordingAudio::computerSound));
}

TEST(RecordingTimeline, PositionsAndTimes) {
    const RecordingTimeline timeline{408, TimeSpan::seconds(10)};
    EXPECT_EQ(timeline.x(TimeSpan::zero), 4);
    // An inset of 4 at each end leaves 400 for 10 s, so 5 s is at 4 + 200 = 204.
    EXPECT_EQ(timeline.x(TimeSpan::seconds(5)), 204);
    EXPECT_EQ(timeline.x(TimeSpan::seconds(10)), 404);
    EXPECT_EQ(timeline.x(TimeSpan::seconds(11)), 404);
    EXPECT_EQ(timeline.x(TimeSpan::seconds(-1)), 4);
    EXPECT_EQ(timeline.time(0), TimeSpan::zero);
    EXPECT_EQ(timeline.time(500), TimeSpan::seconds(10));
    EXPECT_EQ(timeline.time(204), TimeSpan::seconds(5));
    const RecordingTimeline narrow{6, TimeSpan::seconds(10)};
    // The insets alone exceed a width of 6, so the track counts as 1 wide and its end is 4 + 1 =
    // 5.
    EXPECT_EQ(narrow.x(TimeSpan::seconds(10)), 5);
    const RecordingTimeline empty{408, TimeSpan::zero};
    // Without a duration there is nothing to divide by, and every position is the left inset.
    EXPECT_EQ(empty.x(TimeSpan::seconds(3)), 4);
}

TEST(RecordingTimeline, ClickTargets) {
    // 100 points per second from x = 4.
    const RecordingTimeline timeline{1008, TimeSpan::seconds(10)};
    using P = RecordingTimeline::Part;
    const auto start = TimeSpan::seconds(1);     // x = 104
    const auto close = TimeSpan::seconds(1.03);  // x = 107
    const auto end = TimeSpan::seconds(5);       // x = 504
    const auto playhead = TimeSpan::seconds(3);  // x = 304
    // When both handles are in reach the nearer wins: 105.6 is 1.6 from the start and 1.4 from the
    // end.
    EXPECT_EQ(timeline.part(105.6, start, close, playhead), P::end);
    EXPECT_EQ(timeline.part(105.4, start, close, playhead), P::start);
    EXPECT_EQ(timeline.part(100, start, end, playhead), P::start) << "exactly 4 away";
    EXPECT_EQ(timeline.part(508, start, end, playhead), P::end);
    EXPECT_EQ(timeline.part(300, start, end, playhead), P::playhead);
    EXPECT_EQ(timeline.part(400, start, end, playhead), P::track);
    EXPECT_EQ(timeline.part(104, start, end, start), P::start) << "handles win over the playhead";
}

TEST(RecordingTimeline, DiscardQuestion) {
    RecordingResult result{"/tmp/rec.mov", TimeSpan::seconds(10), 100, std::nullopt};
    EXPECT_FALSE(result.asksBeforeDiscarding());
    // Exactly 10 s is discarded without asking; one nanosecond more asks.
    result.duration = TimeSpan::seconds(10) + TimeSpan(1);
    EXPECT_TRUE(result.asksBeforeDiscarding());
}

} // namespace
} // namespace ov::computer::recording_plan_test
