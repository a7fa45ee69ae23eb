#include "computer/core/devices/SoundVolumeFollower.h"

#include <gtest/gtest.h>

namespace ov::sound_volume_follower_test {
namespace {

using Actions = SoundVolumeFollower::Actions;

MonotonicInstant volumeAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }
SoundVolume percent(std::uint32_t value, bool muted = false) { return {value * 10'000, muted}; }
DisplayVolumeReport displayReport(SoundVolume volume, bool canSetLevel = true, bool canSetMute = true) {
    return {DisplayOutputVolume{volume, canSetLevel, canSetMute}};
}

TEST(AdjustmentPacingTest, OneSendPerSlotNewestWinsHeldOneSecond) {
    AdjustmentPacing<int> pacing;
    EXPECT_TRUE(pacing.isSettled(volumeAt(0)));
    EXPECT_EQ(pacing.nextWake(), std::nullopt);
    EXPECT_EQ(pacing.choose(1, volumeAt(1)), 1);
    EXPECT_EQ(pacing.choose(2, volumeAt(1.01)), std::nullopt);
    EXPECT_EQ(pacing.choose(3, volumeAt(1.02)), std::nullopt);
    EXPECT_FALSE(pacing.isSettled(volumeAt(5)));
    EXPECT_EQ(pacing.nextWake(), volumeAt(1.05));
    EXPECT_EQ(pacing.sendDue(volumeAt(1.049)), std::nullopt);
    EXPECT_EQ(pacing.sendDue(volumeAt(1.05)), 3);
    EXPECT_EQ(pacing.sendDue(volumeAt(1.2)), std::nullopt);
    EXPECT_EQ(pacing.nextWake(), volumeAt(2.02));
    EXPECT_EQ(pacing.shown(9, volumeAt(2.0)), 3);
    EXPECT_EQ(pacing.shown(9, volumeAt(2.02)), 9);
    EXPECT_FALSE(pacing.isSettled(volumeAt(2.0)));
    EXPECT_TRUE(pacing.isSettled(volumeAt(2.02)));
}

TEST(SoundVolumeFollowerTest, WritesTheDisplaysVolumeAndConfirmsOnItsEcho) {
    SoundVolumeFollower follower;
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(70), false, true, volumeAt(0)),
              (Actions{true, percent(40), std::nullopt}));
    EXPECT_EQ(follower.echoCount(), 1U);
    // The unity request is not repeated until the device shows it.
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(70), false, true, volumeAt(0.1)), Actions{});
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(40), true, true, volumeAt(0.2)), Actions{});
    EXPECT_TRUE(follower.isConfirmed());
    EXPECT_EQ(follower.echoCount(), 0U);
}

TEST(SoundVolumeFollowerTest, ADisplayWithoutLevelControlTakesTheDevicesVolume) {
    SoundVolumeFollower follower;
    EXPECT_EQ(follower.observe(displayReport(percent(40), false, true), percent(70), true, true, volumeAt(0)),
              (Actions{std::nullopt, std::nullopt, percent(70)}));
    EXPECT_TRUE(follower.isConfirmed());
}

TEST(SoundVolumeFollowerTest, UserChangesAreSentPacedAndHeldAgainstStaleReports) {
    SoundVolumeFollower follower;
    follower.observe(displayReport(percent(40)), percent(40), true, true, volumeAt(0));
    ASSERT_TRUE(follower.isConfirmed());
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(20), true, true, volumeAt(1)),
              (Actions{std::nullopt, std::nullopt, percent(20)}));
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(25), true, true, volumeAt(1.01)), Actions{});
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(30), true, true, volumeAt(1.02)), Actions{});
    EXPECT_EQ(follower.nextWake(), volumeAt(1.05));
    // A stale report of 40 % does not overwrite the device while the change is held.
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(30), true, true, volumeAt(1.05)),
              (Actions{std::nullopt, std::nullopt, percent(30)}));
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(30), true, true, volumeAt(1.5)), Actions{});
    EXPECT_EQ(follower.nextWake(), volumeAt(2.02));
    // Once the hold has passed the display leads again.
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(30), true, true, volumeAt(2.1)),
              (Actions{std::nullopt, percent(40), std::nullopt}));
    EXPECT_EQ(follower.nextWake(), std::nullopt);
}

TEST(SoundVolumeFollowerTest, EchoesWithinToleranceOnly) {
    const SoundVolume written = percent(40);
    const struct {
        SoundVolume reported;
        bool echo;
    } rows[]{{SoundVolume(400'000 + 31'249, false), true},
             {SoundVolume(400'000 - 31'249, false), true},
             {SoundVolume(400'000 + 31'250, false), false},
             {SoundVolume(400'000, true), false}};
    for (const auto& row : rows) {
        SoundVolumeFollower follower;
        follower.observe(displayReport(percent(80)), percent(80), true, true, volumeAt(0));
        ASSERT_TRUE(follower.isConfirmed());
        follower.observe(displayReport(written), percent(80), true, true, volumeAt(5)); // writes 40 %
        ASSERT_EQ(follower.echoCount(), 1U);
        const Actions actions = follower.observe(displayReport(written), row.reported, true, true, volumeAt(6));
        EXPECT_EQ(follower.echoCount(), 0U);
        EXPECT_EQ(actions.send.has_value(), !row.echo) << row.reported.levelMillionths();
    }

    SoundVolumeFollower many;
    for (int write = 0; write < 6; ++write) {
        many.observe(displayReport(percent(10 + 10 * write)), percent(95), true, true, volumeAt(write));
        many.writeFailed();
        many.observe(displayReport(percent(10 + 10 * write)), percent(95), true, true, volumeAt(write + 0.5));
    }
    EXPECT_LE(many.echoCount(), SoundVolumeFollower::echoLimit);
}

TEST(SoundVolumeFollowerTest, ResetsWithoutOutputAndWaitsWhileDisconnected) {
    SoundVolumeFollower follower;
    follower.observe(displayReport(percent(40)), percent(40), true, true, volumeAt(0));
    // A report of no output still means the display handles the volume: unity stays.
    EXPECT_EQ(follower.observe(DisplayVolumeReport::noOutput(), percent(40), true, true, volumeAt(1)), Actions{});
    EXPECT_FALSE(follower.isConfirmed());
    EXPECT_EQ(follower.observe(std::nullopt, percent(40), true, true, volumeAt(1.1)),
              (Actions{false, std::nullopt, std::nullopt}));
    EXPECT_EQ(follower.observe(std::nullopt, percent(40), true, true, volumeAt(1.15)), Actions{});
    follower.unityFailed();
    EXPECT_EQ(follower.observe(std::nullopt, percent(40), true, true, volumeAt(1.2)),
              (Actions{false, std::nullopt, std::nullopt}));
    EXPECT_EQ(follower.observe(displayReport(percent(40)), std::nullopt, false, true, volumeAt(2)),
              (Actions{true, std::nullopt, std::nullopt}));
    EXPECT_EQ(follower.observe(displayReport(percent(40)), percent(40), std::nullopt, true, volumeAt(2.1)), Actions{});

    SoundVolumeFollower offline;
    offline.observe(displayReport(percent(40)), percent(40), true, true, volumeAt(0));
    EXPECT_EQ(offline.observe(displayReport(percent(40)), percent(20), true, false, volumeAt(1)), Actions{});
    EXPECT_EQ(offline.observe(displayReport(percent(40)), percent(20), true, true, volumeAt(3)),
              (Actions{std::nullopt, std::nullopt, percent(20)}));
}

} // namespace
} // namespace ov::sound_volume_follower_test
