/*
 * Checks the local pointer echo and the pin rule against instants passed in by hand, so no case
 * sleeps or reads a clock. The echo cases feed in a movement and then ask what is shown, which
 * motion mode applies and whether the position needs correcting. The pin cases share one rule
 * object whose earlier answers affect later ones, so those calls must stay in order.
 */
#include "core/input/LocalPointerEcho.h"
#include "core/input/PointerPinRule.h"

#include <gtest/gtest.h>

namespace ov::pointer_echo_test {
namespace {

// Nanoseconds in a millisecond, so 150 * ms is 150,000,000.
constexpr std::int64_t ms = 1'000'000;
const MonotonicInstant t{10'000 * ms};
MonotonicInstant after(std::int64_t ns) { return t + TimeSpan(ns); }
const CursorPresence computerAt = CursorPresence::visible({0.5, 0.5});

TEST(LocalPointerEcho, StandsInForTheCursorWhileMoving) {
    LocalPointerEcho echo;
    EXPECT_EQ(echo.settlesAt(), std::nullopt);
    echo.moved(PointerEcho::at({0.2, 0.2}), t);
    // At 149 ms the echo still replaces the computer's cursor; at exactly 150 ms the computer's
    // own position is back.
    EXPECT_EQ(echo.shown(computerAt, after(149 * ms)), CursorPresence::visible({0.2, 0.2}));
    EXPECT_EQ(echo.shown(computerAt, after(150 * ms)), computerAt);
    EXPECT_EQ(echo.settlesAt(), after(150 * ms));
    EXPECT_TRUE(echo.isMoving(after(-ms))) << "an earlier instant counts as moving";
    echo.warped(NormalizedPoint{0.5, 0.5});
    EXPECT_EQ(echo.settlesAt(), after(150 * ms)) << "warping does not restart stillness";
    echo.end();
    EXPECT_EQ(echo, LocalPointerEcho());
}

TEST(LocalPointerEcho, MotionModes) {
    LocalPointerEcho echo;
    const auto hidden = CursorPresence::hidden();
    EXPECT_EQ(echo.motion(computerAt, false, t), PointerMotion::pointsOnly);
    EXPECT_EQ(echo.motion(hidden, true, t), PointerMotion::away);
    echo.moved(PointerEcho::at({0.2, 0.2}), t);
    // A fresh position echo outranks the hidden cursor until 150 ms have passed.
    EXPECT_EQ(echo.motion(hidden, true, after(100 * ms)), PointerMotion::points);
    EXPECT_EQ(echo.motion(hidden, true, after(150 * ms)), PointerMotion::away);
    EXPECT_EQ(echo.motion(computerAt, true, after(150 * ms)), PointerMotion::points);
    echo.moved(PointerEcho::motion(StageVector{1, 1}), t);
    EXPECT_EQ(echo.motion(hidden, true, t), PointerMotion::moves);
    // With false as the second argument, even a fresh relative movement yields pointsOnly.
    EXPECT_EQ(echo.motion(hidden, false, t), PointerMotion::pointsOnly);
}

TEST(LocalPointerEcho, ReconcilesOnlyWhenStillAndFarEnough) {
    struct Case {
        const char* name;
        std::int64_t since;
        NormalizedPoint echoAt;
        CursorPresence computer;
        std::optional<NormalizedPoint> expected;
    };
    // A 1000 x 1000 point picture: 0.001 is one point.
    const Case cases[] = {
        {"moving", 100 * ms, {0.4, 0.5}, computerAt, std::nullopt},
        {"one point away", 150 * ms, {0.501, 0.5}, computerAt, std::nullopt},
        {"three points away", 150 * ms, {0.503, 0.5}, computerAt, NormalizedPoint{0.5, 0.5}},
        {"hidden cursor", 150 * ms, {0.4, 0.5}, CursorPresence::hidden(), std::nullopt},
    };
    for (const Case& c : cases) {
        LocalPointerEcho echo;
        echo.moved(PointerEcho::at(c.echoAt), t);
        // The gap is scaled by the picture size: 0.503 against 0.5 is 3 points and is corrected,
        // 0.501 is 1 point and is left alone.
        EXPECT_EQ(echo.reconciliation(c.computer, 1000, 1000, after(c.since)), c.expected) << c.name;
    }
    EXPECT_EQ(LocalPointerEcho().reconciliation(computerAt, 1000, 1000, t), std::nullopt);
    // The result is the distance to the nearest edge: 500 points to the sides, 300 to top and
    // bottom.
    EXPECT_EQ(LocalPointerEcho::depth({0.5, 0.5}, 1000, 600), 300);
}

TEST(PointerPinRule, PinsAtMostEveryTenthOfASecond) {
    PointerPinRule rule;
    const StageVector parked{100, 100};
    // This refusal does not start the interval, since the next call at the same instant is
    // admitted.
    EXPECT_FALSE(rule.admits({102, 100}, parked, t)) << "exactly 2 points";
    EXPECT_TRUE(rule.admits({102.5, 100}, parked, t));
    EXPECT_FALSE(rule.admits({102.5, 100}, parked, after(50 * ms)));
    // The 100 ms count from the admitted call, not from the refusal at 50 ms.
    EXPECT_TRUE(rule.admits({102.5, 100}, parked, after(100 * ms)));
    // Logging has its own one-second interval, which the admissions above do not use up.
    EXPECT_TRUE(rule.logs(t));
    EXPECT_FALSE(rule.logs(after(999 * ms)));
    EXPECT_TRUE(rule.logs(after(1000 * ms)));
}

TEST(PointerPinRule, HoldPointAndEdgeBands) {
    const StageRect r{0, 0, 100, 50};
    // Points are clamped to 8 points inside the rectangle, here x 8 to 92 and y 8 to 42.
    EXPECT_EQ(PointerPinRule::holdPoint({0, 0}, r), (StageVector{8, 8}));
    EXPECT_EQ(PointerPinRule::holdPoint({200, 200}, r), (StageVector{92, 42}));
    EXPECT_EQ(PointerPinRule::holdPoint({5, 5}, StageRect{0, 0, 10, 10}), (StageVector{2, 2})) << "upper bound wins";

    std::vector<StageVector> probes;
    const auto noScreens = [&](StageVector p) {
        probes.push_back(p);
        return false;
    };
    const auto screenLeft = [&](StageVector p) {
        probes.push_back(p);
        return p.x < 0;
    };
    EXPECT_TRUE(PointerPinRule::isOnEdgeBand({3, 20}, r, noScreens));
    EXPECT_EQ(probes, (std::vector<StageVector>{{-1, 20}}));
    probes.clear();
    EXPECT_FALSE(PointerPinRule::isOnEdgeBand({3, 20}, r, screenLeft));
    probes.clear();
    EXPECT_FALSE(PointerPinRule::isOnEdgeBand({50, 25}, r, noScreens));
    EXPECT_TRUE(probes.empty()) << "the middle never consults the screens";
    // The left probe finds a screen but the bottom one does not, and one uncovered edge is enough.
    EXPECT_TRUE(PointerPinRule::isOnEdgeBand({3, 48}, r, screenLeft)) << "bottom edge has no screen";
}

} // namespace
} // namespace ov::pointer_echo_test
