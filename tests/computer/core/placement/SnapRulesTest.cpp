/*
 * Tests the rules around snapping windows: the frame for each position, fitting a size into an
 * area, remembering where a window was, waiting until a frame is steady, and telling whether two
 * shortcut sets clash. SnapHistory and SettlingFrame keep state, so their tests are scripts whose
 * order matters. The geometry and shortcut tests are stateless. Frames come from rectAt as origin
 * followed by size.
 */
#include "computer/core/placement/SettlingFrame.h"
#include "computer/core/placement/ShortcutKeySet.h"
#include "computer/core/placement/SnapGeometry.h"
#include "computer/core/placement/SnapHistory.h"

#include "PlacementSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::snap_rules_test {
namespace {

using namespace placementSamples;

TEST(SnapGeometry, FramesOfEachPosition) {
    // The odd sizes show where the spare point goes. The left half is 500 wide and the right one
    // 501, starting at 100 + 500 = 600. The top is 400 high and the bottom 401, starting at 450,
    // so the parts meet without gap or overlap.
    const auto area = rectAt(100, 50, 1001, 801);
    struct Case {
        SnapPosition position;
        std::optional<DesktopRect> expected;
    };
    const Case cases[] = {
        {SnapPosition::leftHalf, rectAt(100, 50, 500, 801)},
        {SnapPosition::rightHalf, rectAt(600, 50, 501, 801)},
        {SnapPosition::topLeft, rectAt(100, 50, 500, 400)},
        {SnapPosition::topRight, rectAt(600, 50, 501, 400)},
        {SnapPosition::bottomLeft, rectAt(100, 450, 500, 401)},
        {SnapPosition::bottomRight, rectAt(600, 450, 501, 401)},
        {SnapPosition::fill, area},
        {SnapPosition::back, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnapGeometry::frame(c.position, area), c.expected) << toToken(c.position);
    }
}

TEST(SnapGeometry, FitCentresThenPushesInside) {
    const auto area = rectAt(0, 0, 1000, 800);
    // The centre of the old frame is (300, 250), so a 200 by 100 window starts at (200, 200).
    EXPECT_EQ(SnapGeometry::fit({200, 100}, rectAt(100, 100, 400, 300), area), rectAt(200, 200, 200, 100));
    // Centred on (950, 775) the window would start at (850, 725) and stick out on two sides, so it
    // is pushed back to (800, 700).
    EXPECT_EQ(SnapGeometry::fit({200, 100}, rectAt(900, 750, 100, 50), area), rectAt(800, 700, 200, 100));
    // A size larger than the area is kept as it is, and the window is aligned with the area's
    // origin.
    EXPECT_EQ(SnapGeometry::fit({2000, 1000}, rectAt(100, 100, 400, 300), area), rectAt(0, 0, 2000, 1000));
}

TEST(SnapHistory, ScriptedSnapsAndReturns) {
    SnapHistory history;
    const auto original = rectAt(100, 100, 640, 480);
    const auto half = rectAt(0, 0, 960, 1080);
    const auto quarter = rectAt(0, 0, 960, 540);
    // The arguments are the process, the frame before the snap and the frame it was snapped to. A
    // later take looks for the last of these.
    history.record(7, original, half);
    // Snapped again from (close to) its snapped place: keeps the place before the first snap.
    history.record(7, rectAt(1, 2, 960, 1080), quarter);
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(history.take(8, quarter), std::nullopt) << "another process";
    EXPECT_EQ(history.take(7, rectAt(500, 500, 10, 10)), std::nullopt) << "moved away since";
    // A window rarely lands exactly where it was put, so a frame one or two points off still
    // matches. Taking also removes the record, which is why the next call finds nothing.
    EXPECT_EQ(history.take(7, rectAt(2, 0, 959, 541)), original);
    EXPECT_EQ(history.take(7, quarter), std::nullopt);
}

TEST(SnapHistory, KeepsTheNewestRecords) {
    SnapHistory history;
    // One record more than the history holds. The snapped frame is the same for all, so only the
    // process tells them apart: process 1 has been pushed out and process 2 is now the oldest one
    // left.
    for (std::int32_t process = 1; process <= 33; ++process) {
        history.record(process, rectAt(process, 0, 10, 10), rectAt(0, 0, 500, 500));
    }
    EXPECT_EQ(history.size(), SnapHistory::capacity);
    EXPECT_EQ(history.take(1, rectAt(0, 0, 500, 500)), std::nullopt);
    EXPECT_EQ(history.take(2, rectAt(0, 0, 500, 500)), rectAt(2, 0, 10, 10));
}

TEST(SettlingFrame, SettlesAfterAnUnchangedStretch) {
    SettlingFrame settling;
    const MonotonicInstant start{1'000'000'000};
    const auto frame = rectAt(0, 0, 100, 100);
    EXPECT_FALSE(settling.isSettled(frame, start));
    // One unit short of 300,000,000 is still waiting, and the exact value counts as settled.
    EXPECT_FALSE(settling.isSettled(frame, start + TimeSpan(299'999'999)));
    EXPECT_TRUE(settling.isSettled(frame, start + TimeSpan(300'000'000)));
    // A one-point change restarts the wait.
    EXPECT_FALSE(settling.isSettled(rectAt(1, 0, 100, 100), start + TimeSpan(400'000'000)));
    // The wait runs from the change at 400,000,000, so only 200,000,000 have passed here. The next
    // call reaches the full stretch.
    EXPECT_FALSE(settling.isSettled(rectAt(1, 0, 100, 100), start + TimeSpan(600'000'000)));
    EXPECT_TRUE(settling.isSettled(rectAt(1, 0, 100, 100), start + TimeSpan(700'000'000)));
    // An absent frame forgets everything.
    EXPECT_FALSE(settling.isSettled(std::nullopt, start + TimeSpan(800'000'000)));
    // Equality with a new object shows that neither the old frame nor its start time is left
    // behind.
    EXPECT_EQ(settling, SettlingFrame{});
}

TEST(ShortcutKeySet, Clashes) {
    // A clash needs the same modifiers and at least one common key. Here u is shared, while the
    // set with only p has no key in common.
    const ShortcutKeySet snap{ShortcutModifiers::control, {ShortcutKey::leftArrow, ShortcutKey::u}};
    EXPECT_FALSE(snap.clashes({ShortcutModifiers::option, {ShortcutKey::leftArrow, ShortcutKey::u}}));
    EXPECT_TRUE(snap.clashes({ShortcutModifiers::control, {ShortcutKey::u, ShortcutKey::p}}));
    EXPECT_FALSE(snap.clashes({ShortcutModifiers::control, {ShortcutKey::p}}));
}

} // namespace
} // namespace ov::computer::snap_rules_test
