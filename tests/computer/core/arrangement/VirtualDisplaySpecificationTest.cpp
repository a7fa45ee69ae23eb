/*
 * Checks when the description of a virtual display holds together: its initial mode must fit the
 * pixel ceiling, and its physical size, if it has one, must be usable. The helpers build
 * descriptions that differ in just those two values. A description built from a sizing swaps an
 * unusable physical size for a nominal one.
 */
#include "computer/core/arrangement/VirtualDisplaySpecification.h"

#include "ArrangementSamples.h"

#include <gtest/gtest.h>
#include <limits>

namespace ov::computer::virtual_display_specification_test {
namespace {

VirtualDisplayMode mode(std::int64_t w, std::int64_t h, DesktopScale scale) {
    return {{w, h}, scale, RefreshRate(60)};
}

VirtualDisplaySpecification withCeiling(std::int64_t ceiling, std::optional<PhysicalSize> physical = std::nullopt) {
    return {"Studio",
            *VirtualDisplayIdentity::make(samples::installationA(), {}),
            mode(1920, 1080, DesktopScale::standard),
            ceiling,
            physical,
            DesktopColourSpace::displayP3};
}

TEST(VirtualDisplaySpecification, AdmitsModesWithinThePixelCeiling) {
    const auto spec = withCeiling(5120);
    // This is 2 to the power 62. Doubling it for hiDPI would overflow a signed 64-bit number, so
    // admits has to refuse it without relying on that product.
    constexpr auto huge = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    struct Case {
        VirtualDisplayMode mode;
        bool admitted;
    };
    // The ceiling counts pixels, not points: 2560 points at hiDPI make 5120 pixels and just fit,
    // 2561 make 5122.
    const Case cases[] = {
        {mode(2560, 1440, DesktopScale::hiDPI), true},      {mode(2561, 1440, DesktopScale::hiDPI), false},
        {mode(5120, 2880, DesktopScale::standard), true},   {mode(0, 1080, DesktopScale::standard), false},
        {mode(-1920, 1080, DesktopScale::standard), false}, {mode(huge, 10, DesktopScale::hiDPI), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spec.admits(c.mode), c.admitted) << c.mode.size.description();
    }
}

TEST(VirtualDisplaySpecification, Consistency) {
    EXPECT_TRUE(withCeiling(5120).isConsistent());
    EXPECT_TRUE(withCeiling(5120, PhysicalSize{600, 340}).isConsistent());
    EXPECT_FALSE(withCeiling(5120, PhysicalSize{0, 340}).isConsistent());
    EXPECT_FALSE(withCeiling(5120, PhysicalSize{std::numeric_limits<double>::infinity(), 340}).isConsistent());
    // The initial mode is 1920 pixels wide, more than this ceiling.
    EXPECT_FALSE(withCeiling(1000).isConsistent());
}

TEST(VirtualDisplaySpecification, BuiltFromSizingAlwaysHasAPhysicalSize) {
    const DesktopSizing sizing{mode(2560, 1440, DesktopScale::hiDPI), mode(1280, 720, DesktopScale::hiDPI), 5120};
    const auto identity = *VirtualDisplayIdentity::make(samples::installationA(), {});
    const auto nominal = nominalPhysicalSize(sizing.desktop);
    // One bad side spoils the pair: NaN x 300 and -5 x 300 lose their good 300 too and get the
    // nominal size of the 2560 x 1440 desktop.
    for (const auto& physical : {std::optional<PhysicalSize>{}, std::optional(PhysicalSize{std::nan(""), 300}),
                                 std::optional(PhysicalSize{0, 0}), std::optional(PhysicalSize{-5, 300})}) {
        const auto spec =
            VirtualDisplaySpecification::fromSizing("Studio", identity, sizing, physical, DesktopColourSpace::standard);
        EXPECT_EQ(spec.physicalSize, nominal);
    }
    const auto spec = VirtualDisplaySpecification::fromSizing("Studio", identity, sizing, PhysicalSize{597, 336},
                                                              DesktopColourSpace::displayP3);
    EXPECT_EQ(spec.physicalSize, (PhysicalSize{597, 336}));
    // The display starts in the sizing's start mode, 1280 x 720, although the nominal size comes
    // from its desktop mode.
    EXPECT_EQ(spec.initialMode, sizing.startMode);
    EXPECT_EQ(spec.pixelCeiling, 5120);
    EXPECT_TRUE(spec.isConsistent());
}

} // namespace
} // namespace ov::computer::virtual_display_specification_test
