/*
 * Drives the governor that decides when file content may move and how fast, using explicit
 * instants instead of a real clock. Content asks through take, which answers with zero to go now,
 * a positive time to wait, or nothing when content is stopped. Closed beats and wire delay reports
 * feed back into the same allowance: calm windows with content raise it, pressure halves it and
 * pauses unprioritized content. The order of calls matters, since a take marks its window as
 * having moved content and the next report or beat is judged by that.
 */
#include "computer/core/files/FileTransferGovernor.h"

#include <gtest/gtest.h>

namespace ov::file_transfer_governor_test {
namespace {

using Hold = FileTransferGovernor::Hold;
using Pressure = FileTransferPressure;

BitRate govMbits(double value) { return BitRate::megabitsPerSecond(value); }
MonotonicInstant govAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

/// A measured link whose ceiling is `ceiling` beside a compressed picture of 10 Mbit/s.
FileTransferBudget budgetWithCeiling(double ceilingMbits) {
    // Inverts the budget formula: for 650 the link is 660 / 0.7 Mbit/s, of which 70% is 660, less
    // 10 for the picture. It holds for ceilings from 8 to 2000, where the budget does not clamp.
    return {LinkKind::ethernet, govMbits((ceilingMbits + 10) / 0.7),
            FileTransferBudget::Picture::compressed(govMbits(10))};
}

const FileBeatFigures calmBeat{100, 0, 0, 0};
// Five skips against the calm beat's zero are enough to count as pressure.
const FileBeatFigures busyBeat{100, 0, 0, 5};

/// A governor grown to `mbits` with a calm baseline learnt, content moved in the current window.
FileTransferGovernor governorAt(double mbits, double ceilingMbits = 650) {
    // The target must not exceed the ceiling, because the allowance stops growing there and the
    // loop would not end. Growth goes in steps, so the result can lie above the target; tests that
    // need an exact start clamp it afterwards.
    FileTransferGovernor governor(budgetWithCeiling(ceilingMbits));
    governor.beatClosed(calmBeat, govAt(0)); // baseline
    double now = 0;
    while (governor.allowance() < govMbits(mbits)) {
        now += 2;
        // A window without content does not grow the allowance, so one byte is taken before each
        // beat closes.
        EXPECT_EQ(governor.take(1, govAt(now), true), TimeSpan::zero);
        governor.beatClosed(calmBeat, govAt(now));
    }
    return governor;
}

TEST(FileTransferGovernorTest, StartsAtThirtyTwoOrTheCeiling) {
    EXPECT_EQ(FileTransferGovernor(budgetWithCeiling(650)).allowance(), govMbits(32));
    EXPECT_EQ(FileTransferGovernor(budgetWithCeiling(650)).ceiling(), govMbits(650));
    const FileTransferBudget crowded{LinkKind::wifi, std::nullopt, FileTransferBudget::Picture::compressed(govMbits(90))};
    // The picture needs 90 of the 70 Mbit/s share, so the ceiling is the floor of 8 and the start
    // drops below 32.
    EXPECT_EQ(FileTransferGovernor(crowded).allowance(), govMbits(8));
}

TEST(FileTransferGovernorTest, HoldsStopEvenPrioritizedContent) {
    FileTransferGovernor governor(budgetWithCeiling(650));
    governor.holds().insert(Hold::displayAsleep);
    // No value means stopped with no known end, unlike a positive time to wait. Priority gets past
    // a pressure pause but not past a hold.
    EXPECT_EQ(governor.take(100, govAt(1), true), std::nullopt);
    EXPECT_FALSE(governor.allowsContent(govAt(1), true));
    governor.holds().erase(Hold::displayAsleep);
    EXPECT_TRUE(governor.allowsContent(govAt(1), true));
    EXPECT_TRUE(governor.allowsContent(govAt(1), false));
}

TEST(FileTransferGovernorTest, MetersContentThroughTheBucket) {
    FileTransferGovernor governor(budgetWithCeiling(650));
    EXPECT_EQ(governor.take(65'536, govAt(1), false), TimeSpan::zero);
    // At 32 Mbit/s, or 4,000,000 bytes a second, the full bucket holds 400,000 bytes, which is 100
    // ms of content: 400,000 − 65,536 = 334,464.
    EXPECT_DOUBLE_EQ(governor.tokens(), 334'464);
    EXPECT_EQ(governor.take(334'464 - 100'000, govAt(1), false), TimeSpan::zero);
    EXPECT_DOUBLE_EQ(governor.tokens(), 100'000);
    EXPECT_FALSE(governor.holdsBackContent());
    // The request lacks 262,144 − 100,000 = 162,144 bytes, which take 40,536 µs to refill. A
    // refused take leaves the tokens as they were, so the retry below succeeds after exactly that
    // time.
    EXPECT_EQ(governor.take(262'144, govAt(1), false), TimeSpan::microseconds(40'536));
    EXPECT_TRUE(governor.holdsBackContent());
    // Holding back is remembered for the window in which it happened and the one after, so it
    // takes two closed beats to clear.
    governor.beatClosed(calmBeat, govAt(2));
    EXPECT_TRUE(governor.holdsBackContent());
    governor.beatClosed(calmBeat, govAt(4));
    EXPECT_FALSE(governor.holdsBackContent());
    // Refilled at 4 MB/s over 40.536 ms the request now fits.
    EXPECT_EQ(governor.take(262'144, govAt(1.040536), false), TimeSpan::zero);

    FileTransferGovernor slow(budgetWithCeiling(8));
    EXPECT_EQ(slow.allowance(), govMbits(8));
    EXPECT_EQ(slow.take(1'048'576, govAt(1), false), TimeSpan::zero);
    // At 8 Mbit/s the bucket holds 262,144 bytes, more than 100 ms would give. A request larger
    // than the bucket still goes through when it is full and leaves a debt, 262,144 − 1,048,576,
    // or it could never be served. Later requests wait until the debt is refilled.
    EXPECT_DOUBLE_EQ(slow.tokens(), -786'432);
    EXPECT_GT(slow.take(1, govAt(1), false).value(), TimeSpan::zero);
}

TEST(FileTransferGovernorTest, CalmWindowsGrowTheAllowanceUpToTheCeiling) {
    FileTransferGovernor governor = governorAt(100, 650);
    // Lowering the ceiling cuts the allowance to exactly 100, which gives the growth step below a
    // known start.
    governor.update(budgetWithCeiling(100));
    EXPECT_EQ(governor.allowance(), govMbits(100));
    governor.update(budgetWithCeiling(650)); // a new budget never raises it
    EXPECT_EQ(governor.allowance(), govMbits(100));
    governor.take(1, govAt(100), true);
    EXPECT_EQ(governor.beatClosed(calmBeat, govAt(100)), std::nullopt);
    EXPECT_EQ(governor.allowance(), govMbits(158));
    // A window without content after one with it neither grows nor shrinks.
    EXPECT_EQ(governor.beatClosed(calmBeat, govAt(102)), std::nullopt);
    EXPECT_EQ(governor.allowance(), govMbits(158));
    for (int beat = 0; beat < 10; ++beat) {
        governor.take(1, govAt(104 + beat * 2), true);
        governor.beatClosed(calmBeat, govAt(104 + beat * 2));
    }
    EXPECT_EQ(governor.allowance(), govMbits(650));
}

TEST(FileTransferGovernorTest, BeatPressureHalvesAndPausesThenAStreakPausesTenSeconds) {
    FileTransferGovernor governor = governorAt(100, 650);
    governor.update(budgetWithCeiling(100));
    governor.update(budgetWithCeiling(650));
    governor.take(1, govAt(100), true);
    // The take before this beat matters: pressure is blamed on transfers when content has moved
    // recently.
    EXPECT_EQ(governor.beatClosed(busyBeat, govAt(100)), Pressure::linkBusySkips);
    EXPECT_EQ(governor.allowance(), govMbits(50));
    EXPECT_EQ(governor.take(1, govAt(101), false), std::nullopt);
    EXPECT_FALSE(governor.allowsContent(govAt(101), false));
    EXPECT_EQ(governor.take(1, govAt(101), true), TimeSpan::zero);

    // The second pressured window in a row halves again, 50 to 25, and pauses for ten seconds from
    // this beat: 102 + 10 = 112, at which instant content is allowed again.
    EXPECT_EQ(governor.beatClosed(busyBeat, govAt(102)), Pressure::linkBusySkips);
    EXPECT_EQ(governor.allowance(), govMbits(25));
    EXPECT_EQ(governor.beatClosed(calmBeat, govAt(104)), std::nullopt); // moved in the previous window
    EXPECT_FALSE(governor.allowsContent(govAt(111.9), false));
    EXPECT_TRUE(governor.allowsContent(govAt(112), false));
    EXPECT_EQ(governor.take(1, govAt(112), false), TimeSpan::zero);
}

TEST(FileTransferGovernorTest, WireDelayBacksOffOncePerWindow) {
    FileTransferGovernor governor = governorAt(100, 650);
    governor.update(budgetWithCeiling(100));
    governor.update(budgetWithCeiling(650));
    // A delay baseline is learnt from a report with no content moved since the one before. This
    // first report still sees the helper's last take, so the second one sets 4 ms.
    EXPECT_EQ(governor.wireReported(TimeSpan::milliseconds(4L)), std::nullopt); // moved before: no baseline yet
    EXPECT_EQ(governor.wireReported(TimeSpan::milliseconds(4L)), std::nullopt); // quiet: the baseline
    governor.take(1, govAt(100), true);
    EXPECT_EQ(governor.wireReported(TimeSpan::milliseconds(6L)), std::nullopt);
    governor.take(1, govAt(100), true);
    // The limit is half again the baseline and must be exceeded: 4 ms allows 6 ms, and one
    // nanosecond more is pressure. The take before each report is what makes it count as a report
    // under load.
    EXPECT_EQ(governor.wireReported(TimeSpan(6'000'001)), Pressure::wireDelay);
    EXPECT_EQ(governor.allowance(), govMbits(50));
    governor.take(1, govAt(100), true);
    EXPECT_EQ(governor.wireReported(TimeSpan::milliseconds(9L)), std::nullopt); // once per window
    EXPECT_EQ(governor.allowance(), govMbits(50));

    // Paused for the rest of this window and the next; the window already counts as pressured.
    EXPECT_EQ(governor.beatClosed(calmBeat, govAt(102)), std::nullopt);
    EXPECT_FALSE(governor.allowsContent(govAt(102), false));
    governor.take(1, govAt(103), true);
    EXPECT_EQ(governor.wireReported(TimeSpan::milliseconds(9L)), Pressure::wireDelay);
    // A second pressured window in a row: ten seconds more.
    EXPECT_EQ(governor.beatClosed(calmBeat, govAt(104)), Pressure::wireDelay);
    EXPECT_EQ(governor.beatClosed(calmBeat, govAt(106)), std::nullopt);
    EXPECT_FALSE(governor.allowsContent(govAt(113), false));
    EXPECT_TRUE(governor.allowsContent(govAt(114), false));

    FileTransferGovernor wide(budgetWithCeiling(650));
    // Nothing has moved yet, so this report becomes the baseline at once; 10 ms then allows up to
    // 15 ms.
    wide.wireReported(TimeSpan::milliseconds(10L));
    wide.take(1, govAt(1), true);
    EXPECT_EQ(wide.wireReported(TimeSpan::milliseconds(15L)), std::nullopt);
    wide.take(1, govAt(1), true);
    EXPECT_EQ(wide.wireReported(TimeSpan(15'000'001)), Pressure::wireDelay);
}

TEST(FileTransferGovernorTest, ReadsInFlightFollowTheAllowance) {
    EXPECT_EQ(FileTransferGovernor(budgetWithCeiling(8)).readsInFlight(), 1);
    // The ceiling is 650 here but the allowance is still the starting 32, and the reads follow the
    // allowance.
    EXPECT_EQ(FileTransferGovernor(budgetWithCeiling(650)).readsInFlight(), 1);
    EXPECT_EQ(governorAt(1000, 1000).readsInFlight(), 5);
    EXPECT_EQ(governorAt(2000, 2000).readsInFlight(), 8);
}

} // namespace
} // namespace ov::file_transfer_governor_test
