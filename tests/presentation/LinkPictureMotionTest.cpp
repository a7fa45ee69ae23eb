/*
 * Checks the flowing dots' phase and opacity against an oracle in whole units, then the choice of
 * device glyphs and the equality of link badges. Phase turns a date into a position in a 1.2 s
 * pulse, and opacity turns that position into the brightness of one dot. The oracle functions
 * repeat both rules in integers as far as they can, so a change to the period, the fade or the
 * floor must be made in them too.
 */
#include "presentation/link/DeviceGlyph.h"
#include "presentation/link/FlowingDotsMotion.h"
#include "presentation/link/LinkAppearance.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace ov::presentation {
namespace {

namespace Motion = FlowingDotsMotion;

// The oracle works in whole units, so it shares no floating-point step with the code under test:
// a date of m milliseconds is (m mod 1200) / 1200 of the way through its 1.2 s pulse, and a phase
// of k/840 (840 is a multiple of the 7 dots' 120ths) is ((k - 120 i) mod 840) / 840 past dot i.
double oraclePhase(std::int64_t milliseconds) {
    // The remainder in C++ takes the sign of the dividend: -7300 % 1200 is -100. Adding 1200 and
    // reducing again gives 1100, so dates before the reference date still run forward through the
    // pulse.
    const std::int64_t remainder = ((milliseconds % 1200) + 1200) % 1200;
    return static_cast<double>(remainder) / 1200.0;
}

double oracleOpacity(std::int64_t k, std::int64_t dot) {
    const std::int64_t behind = (((k - 120 * dot) % 840) + 840) % 840;
    const double distance = static_cast<double>(behind) / 840.0;
    // The fade reaches its floor half a period behind: 1 - 1.6 * 0.5 = 0.2. At a distance of 0.25
    // it is 0.6.
    return std::max(1.0 - 1.6 * distance, 0.2);
}

TEST(FlowingDotsMotionTest, PhaseFollowsTheDateAcrossTheReferenceDateLikeTheOracle) {
    // 7 shares no factor with 1200, so the 2,086 samples reach each of the 1,200 millisecond
    // positions in the pulse.
    for (std::int64_t milliseconds = -7'300; milliseconds <= 7'300; milliseconds += 7) {
        const double phase = Motion::phase(WallClockDate(static_cast<double>(milliseconds) / 1000.0));
        ASSERT_GE(phase, 0.0) << milliseconds;
        ASSERT_LT(phase, 1.0) << milliseconds;
        const double expected = oraclePhase(milliseconds);
        // Within one millisecond of pulse, allowing the wrap at the period's end to land on either side.
        const double difference = std::abs(phase - expected);
        // Measures distance around a circle. A phase of 0.9999 against an expected 0 differs by
        // 0.9999, but 1 - 0.9999 shows that they are neighbours.
        ASSERT_LT(std::min(difference, 1 - difference), 1.0 / 1200) << milliseconds;
    }
}

TEST(FlowingDotsMotionTest, PhaseOfTodaysDatesKeepsItsMillisecondPrecision) {
    // About 26 years after the reference date: the date's double still resolves microseconds.
    const std::int64_t base = 820'000'000'000;
    for (std::int64_t step = 0; step < 2'400; step += 37) {
        const double phase = Motion::phase(WallClockDate(static_cast<double>(base + step) / 1000.0));
        // A plain difference is enough here: the base leaves 400 of 1200, so the wrap would need a
        // step of 800 or 2000, and neither is a multiple of 37.
        EXPECT_NEAR(phase, oraclePhase(base + step), 1e-5) << step;
    }
}

TEST(FlowingDotsMotionTest, OpacityOfEveryDotMatchesTheOracle) {
    for (std::int64_t k = 0; k < 840; ++k) {
        for (std::int64_t dot = 0; dot < 7; ++dot) {
            ASSERT_NEAR(Motion::opacity(static_cast<int>(dot), 7, static_cast<double>(k) / 840.0),
                        oracleOpacity(k, dot), 1e-12)
                << "k " << k << " dot " << dot;
        }
    }
}

TEST(FlowingDotsMotionTest, NamedCases) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int index;
        int count;
        double phase;
        double expected;
    };
    // Dot 3 of 7 sits at phase 3/7, so a quarter period later it has faded to 1 - 1.6 * 0.25 =
    // 0.6. A count of zero or less and a phase that is not finite give the floor.
    const Case cases[] = {
        {"the dot just passed is fully lit", 0, 7, 0.0, 1.0},
        {"half a period behind is at the floor", 0, 7, 0.5, 0.2},
        {"a quarter behind dot 3", 3, 7, 3.0 / 7 + 0.25, 0.6},
        {"no dots", 0, 0, 0.3, 0.2},
        {"a negative count", 1, -3, 0.3, 0.2},
        {"an infinite phase", 0, 7, inf, 0.2},
        {"a phase that is not a number", 0, 7, nan, 0.2},
        {"a phase beyond one wraps", 0, 7, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Motion::opacity(c.index, c.count, c.phase), c.expected, 1e-12) << c.what;
    }
    // 1,200 s is 1,000 whole pulses, and 0.6 s more is half of one.
    EXPECT_NEAR(Motion::phase(WallClockDate(1.2 * 1000)), 0.0, 1e-9);
    EXPECT_NEAR(Motion::phase(WallClockDate(1.2 * 1000 + 0.6)), 0.5, 1e-9);
    EXPECT_EQ(Motion::phase(WallClockDate(inf)), 0.0);
}

TEST(FlowingDotsMotionTest, RestingDotsReadFromLeftToRight) {
    // These values fit a phase of 0.7: dot 4 sits at 4/7, about 0.1286 behind it, and 1 - 1.6 *
    // 0.1286 is 0.7943. Each dot to the left loses 1.6/7 more until the floor.
    const double expected[] = {0.2, 0.2, 0.3371, 0.5657, 0.7943, 0.2, 0.2};
    for (int dot = 0; dot < 7; ++dot) {
        EXPECT_NEAR(Motion::opacity(dot, 7, Motion::restingPhase), expected[dot], 1e-4) << dot;
    }
}

TEST(DeviceGlyphTest, DeviceAndFamilyChooseTheGlyph) {
    struct Case {
        DeviceKind device;
        ComputerModelFamily family;
        DeviceGlyph glyph;
    };
    // The tablet and phone rows carry computer families on purpose, to show that the family counts
    // for computers alone.
    const Case cases[] = {
        {DeviceKind::iPad, ComputerModelFamily::macBookPro, DeviceGlyph::tablet},
        {DeviceKind::iPhone, ComputerModelFamily::iMac, DeviceGlyph::phone},
        {DeviceKind::computer, ComputerModelFamily::iMac, DeviceGlyph::desktop},
        {DeviceKind::computer, ComputerModelFamily::macBookPro, DeviceGlyph::laptop},
        {DeviceKind::computer, ComputerModelFamily::macBookAir, DeviceGlyph::laptop},
        {DeviceKind::computer, ComputerModelFamily::macBook, DeviceGlyph::laptop},
        {DeviceKind::computer, ComputerModelFamily::macMini, DeviceGlyph::display},
        {DeviceKind::computer, ComputerModelFamily::macStudio, DeviceGlyph::display},
        {DeviceKind::computer, ComputerModelFamily::macPro, DeviceGlyph::display},
        {DeviceKind::computer, ComputerModelFamily::other, DeviceGlyph::display},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deviceGlyph(c.device, c.family), c.glyph)
            << static_cast<int>(c.device) << "/" << static_cast<int>(c.family);
    }
    EXPECT_EQ(symbolName(DeviceGlyph::tablet), "ipad");
    EXPECT_EQ(symbolName(DeviceGlyph::desktop), "desktopcomputer");
}

TEST(LinkAppearanceTest, SymbolBadgesAreEqualByName) {
    EXPECT_EQ(LinkAppearance::Badge::symbol("checkmark"), LinkAppearance::Badge::symbol("checkmark"));
    EXPECT_NE(LinkAppearance::Badge::symbol("checkmark"), LinkAppearance::Badge::symbol("xmark"));
    EXPECT_NE(LinkAppearance::Badge::none(), LinkAppearance::Badge::progress());
}

} // namespace
} // namespace ov::presentation
