/*
 * Checks the path of a microphone chunk onto the output stream: a target frame is computed, the
 * timeline decides whether to follow, anchor or drop, the resampler applies the step and a fade
 * hides restarts. The timeline tests share one running write end, so each expectation depends on
 * the calls before it. Resampler and fade likewise carry state from chunk to chunk.
 */
#include "computer/core/devices/MicrophoneTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ov::microphone_timeline_test {
namespace {

using Placement = MicrophonePlacement;

TEST(MicrophoneTimelineTest, TargetsFallOnTheStreamClock) {
    // One second is 48,000 frames, and the two durations add 25 ms, which is 1,200 frames.
    EXPECT_EQ(MicrophoneTimeline::target(1'000'000'000, TimeSpan::milliseconds(5L), TimeSpan::milliseconds(20L)),
              48'000 + 1'200);
    // A sum too large for the signed nanosecond count saturates at its maximum before it is turned
    // into frames, so it cannot wrap to a negative position.
    EXPECT_EQ(MicrophoneTimeline::target(std::numeric_limits<std::uint64_t>::max(), TimeSpan::seconds(1L), TimeSpan::zero),
              MicrophoneTimeline::format.frames(TimeSpan(std::numeric_limits<std::int64_t>::max())));
}

TEST(MicrophoneTimelineTest, FollowsDropsAndAnchors) {
    MicrophoneTimeline timeline;
    EXPECT_EQ(timeline.place(9'000, true, 0.5), Placement::anchor(9'000));
    timeline.wrote(1'000);
    ASSERT_EQ(timeline.writeEnd(), 10'000);

    // The write end is 400 frames past the target, near enough to follow. The chunk is placed at
    // the write end, not the target, and a step above 1 lets the lead shrink.
    const auto follow = timeline.place(9'600, true, 0);
    ASSERT_TRUE(follow);
    EXPECT_EQ(follow->kind, Placement::Kind::follow);
    EXPECT_EQ(follow->position, 10'000);
    EXPECT_GT(follow->step, 1.0);
    EXPECT_LE(follow->step, 1.001);

    EXPECT_EQ(timeline.place(9'519, true, 0), std::nullopt); // 481 frames ahead: dropped
    EXPECT_EQ(timeline.place(9'900, true, 0), Placement::anchor(10'000)); // spliced after the drop
    // The splice is needed once only: the same call now follows.
    EXPECT_EQ(timeline.place(9'900, true, 0)->kind, Placement::Kind::follow);
    EXPECT_EQ(timeline.place(10'000, true, std::nan("")), std::nullopt);

    EXPECT_EQ(timeline.place(10'600, true, 0), Placement::anchor(10'600)); // 600 behind: jump
    EXPECT_EQ(timeline.writeEnd(), 10'600);
    // With false as the second argument even a near target anchors, at the later of target and
    // write end, so written frames are not overwritten.
    EXPECT_EQ(timeline.place(10'500, false, 0), Placement::anchor(10'600)); // a gap, the stream ahead
    EXPECT_EQ(timeline.place(10'700, false, 0), Placement::anchor(10'700));

    // However far off, the correction stays within 1000 ppm.
    for (int chunk = 0; chunk < 1'000; ++chunk) {
        // Each target lies exactly 480 frames behind the write end, the largest lead still
        // followed, so the correction is pushed the same way a thousand times.
        timeline.wrote(480);
        const auto placement = timeline.place(*timeline.writeEnd() - 480, true, 0);
        ASSERT_TRUE(placement);
        EXPECT_LE(std::abs(timeline.correction()), 1000.0);
        EXPECT_LE(std::abs(timeline.drift()), 1000.0);
        EXPECT_LE(placement->step, 1.001);
    }
    timeline.reset();
    EXPECT_EQ(timeline, MicrophoneTimeline());
}

TEST(MicrophoneResamplerTest, CarriesPositionAndSampleAcrossChunks) {
    MicrophoneResampler resampler;
    // The last input frame is held back until its successor arrives to interpolate with. The
    // position then becomes 479 - 480 = -1, which points at that held frame, and the next chunk
    // yields the full 480.
    EXPECT_EQ(resampler.advance(480, 1.0), 479);
    EXPECT_EQ(resampler.position(), -1.0);
    EXPECT_EQ(resampler.advance(480, 1.0), 480);
    EXPECT_EQ(resampler.advance(0, 1.0), 0);
    EXPECT_EQ(MicrophoneResampler::outputCapacity(480), 489);

    const struct {
        double step, used;
    } steps[]{{std::nan(""), 1.0}, {2.0, 1.01}, {0.5, 0.99}, {1.005, 1.005}};
    // A step that is not a number counts as 1, and others are clamped to 0.99 to 1.01. Comparing
    // the resamplers too shows that the clamped step also sets the carried position.
    for (const auto& row : steps) {
        MicrophoneResampler a;
        MicrophoneResampler b;
        EXPECT_EQ(a.advance(480, row.step), b.advance(480, row.used));
        EXPECT_EQ(a, b);
    }

    // A ramp resampled at step 1 in two chunks comes out continuous, one frame behind.
    MicrophoneResampler ramp;
    std::vector<float> first(4);
    std::vector<float> second(4);
    for (int i = 0; i < 4; ++i) {
        first[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
        second[static_cast<std::size_t>(i)] = static_cast<float>(i + 5);
    }
    std::vector<float> out(static_cast<std::size_t>(MicrophoneResampler::outputCapacity(4)));
    ASSERT_EQ(ramp.resample(first, 1.0, out), 3);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{1, 2, 3}));
    ASSERT_EQ(ramp.resample(second, 1.0, out), 4);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{4, 5, 6, 7}));
    // Too small an output keeps what fits.
    std::vector<float> small(2);
    EXPECT_EQ(ramp.resample(second, 1.0, small), 2);
    EXPECT_EQ(ramp.resample({}, 1.0, small), 0);
}

TEST(MicrophoneFadeInTest, RampsNinetySixFramesAfterARestart) {
    MicrophoneFadeIn fade;
    std::vector<float> ones(40, 1.0f);
    fade.apply(ones);
    EXPECT_EQ(ones, std::vector<float>(40, 1.0f));
    fade.restart();
    fade.apply(ones);
    EXPECT_EQ(ones[0], 0.0f);
    // The gain is the frame's index since the restart over 96, and it runs on across buffers: 0 to
    // 39 here, 40 to 79 in the middle one, and 95 at index 15 of the last, after which samples
    // pass unchanged.
    EXPECT_FLOAT_EQ(ones[39], 39.0f / 96.0f);
    std::vector<float> middle(40, 1.0f);
    fade.apply(middle);
    std::vector<float> last(40, 1.0f);
    fade.apply(last);
    EXPECT_FLOAT_EQ(last[15], 95.0f / 96.0f);
    EXPECT_EQ(last[16], 1.0f);
    EXPECT_EQ(last[39], 1.0f);
}

} // namespace
} // namespace ov::microphone_timeline_test
