#include "computer/touch/PenSample.h"
#include "computer/touch/PointerSample.h"
#include "computer/touch/TouchDelivery.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <optional>

namespace ov::touch_samples_test {
namespace {

const MonotonicInstant t0{1'000'000'000};

TEST(TouchSamples, PointerSampleNormalisesItsButton) {
    EXPECT_EQ(PointerSample(PointerPhase::move, PointerButton::secondary, {}, t0).button, std::nullopt);
    EXPECT_EQ(PointerSample(PointerPhase::press, std::nullopt, {}, t0).button, PointerButton::primary);
    EXPECT_EQ(PointerSample(PointerPhase::release, std::nullopt, {}, t0).button, PointerButton::primary);
    EXPECT_EQ(PointerSample(PointerPhase::cancel, std::nullopt, {}, t0).button, std::nullopt);
    EXPECT_EQ(PointerSample(PointerPhase::cancel, PointerButton::secondary, {}, t0).button, PointerButton::secondary);
}

TEST(TouchSamples, PenSampleKeepsOnlyThePartsItsPhaseUses) {
    const Stylus pressed{0.5, 1.0, 0.2, 0.1};
    const PenSample enter(PenPhase::enter, {}, t0, pressed, std::nullopt);
    EXPECT_EQ(enter.tool, PenTool::pen);
    EXPECT_EQ(enter.stylus, std::nullopt);
    EXPECT_EQ(PenSample(PenPhase::up, {}, t0, std::nullopt, std::nullopt).stylus, Stylus::resting);
    EXPECT_EQ(PenSample(PenPhase::down, {}, t0, pressed, PenTool::eraser).stylus, pressed);
    EXPECT_EQ(PenSample(PenPhase::down, {}, t0, pressed, PenTool::eraser).tool, std::nullopt);
    EXPECT_EQ(PenSample(PenPhase::leave, {}, t0, pressed, PenTool::eraser).tool, std::nullopt);
}

TEST(TouchSamples, PoseStylusIsAlwaysFiniteAndInRange) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double upright = std::numbers::pi / 2;
    struct Case {
        PenPose pose;
        Stylus expected;
    };
    const Case cases[] = {
        {{0, 0, 1, 0, 1, 0, 0}, {0, 1, 0, 0}},          // no maximum force
        {{0, 0, 4, 2, 1, 0, 0}, {1, 1, 0, 0}},          // twice the maximum
        {{0, 0, 1, 4, -1, 0, 0}, {0.25, 0, 0, 0}},      // negative altitude
        {{0, 0, 0, 1, 2, 0, 0}, {0, upright, 0, 0}},    // above upright
        {{0, 0, 0, 1, nan, inf, nan}, {0, upright, 0, 0}},
        {{0, 0, inf, 1, 1, 0.5, -0.5}, {0, 1, 0.5, -0.5}}, // infinite quotient
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pose.stylus(), c.expected);
    }
}

TEST(TouchSamples, Tokens) {
    EXPECT_EQ(fromToken<PenPhase>("Hover"), std::nullopt);
    EXPECT_EQ(fromToken<TouchSource>("pointerDevice"), TouchSource::pointerDevice);
    EXPECT_EQ(toToken(PenPhase::leave), "leave");
}

} // namespace
} // namespace ov::touch_samples_test
