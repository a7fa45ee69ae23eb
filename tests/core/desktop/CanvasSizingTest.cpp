/*
 * Checks the arithmetic that turns a panel and a scale option into a desktop mode, and a desktop
 * mode into the smaller mode it may start in. Most tests are tables whose expected sizes follow
 * from scaling by a factor, raising the short side, capping the long side and rounding. HiDPI
 * sizes are in points with two pixels to each, so a mode's limits depend on its scale as well as
 * its size. Unusable input gives no mode, no sizing or an empty list.
 */
#include "core/desktop/CanvasSizing.h"

#include "core/display/DisplayPanel.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace ov::canvas_sizing_test {
namespace {

using namespace CanvasSizing;

DisplayPanel panel(PointSize surface, double backing) {
    const PixelSize pixels{roundedInteger(static_cast<double>(surface.width) * backing,
                                          Rounding::toNearestOrAwayFromZero),
                           roundedInteger(static_cast<double>(surface.height) * backing,
                                          Rounding::toNearestOrAwayFromZero)};
    return DisplayPanel(pixels, pixels, surface, BackingScale{backing}, true, RefreshRate(120));
}

// Takes points, so hiDPI(1440, 900) stands for 2880 by 1800 pixels.
VirtualDisplayMode hiDPI(std::int64_t w, std::int64_t h) {
    return {{w, h}, DesktopScale::hiDPI, RefreshRate::sixtyHertz};
}
VirtualDisplayMode standard(std::int64_t w, std::int64_t h) {
    return {{w, h}, DesktopScale::standard, RefreshRate::sixtyHertz};
}

TEST(CanvasSizing, PanelScaleDecidesHiDPI) {
    // The limit of 1.5 itself counts as HiDPI.
    EXPECT_EQ(scale(BackingScale{1.5}), DesktopScale::hiDPI);
    EXPECT_EQ(scale(BackingScale{1.49}), DesktopScale::standard);
    // Every ordering comparison with NaN is false, so an unreadable scale has to end up as
    // standard.
    EXPECT_EQ(scale(BackingScale{std::nan("")}), DesktopScale::standard);
    EXPECT_EQ(scale(BackingScale::retina), DesktopScale::hiDPI);
}

TEST(CanvasSizing, DesktopModesFromPanelAndOption) {
    struct Case {
        const char* what;
        PointSize surface;
        double backing;
        ScaleOption option;
        std::optional<VirtualDisplayMode> mode;
    };
    // HiDPI sizes may be odd, as 1800 by 1125 is, but standard ones go down to even: 1921 by 1081
    // times 1.25 is 2401.25 by 1351.25, giving 2400 by 1350. A HiDPI short side below 526 raises
    // both sides, so 1366 by 500 becomes 1437 by 526. Caps keep the shape and round down: 5000 by
    // 2000 becomes 4096 by 1638.
    const Case cases[] = {
        {"retina default", {1440, 900}, 2.0, ScaleOption::default_, hiDPI(1440, 900)},
        {"retina larger text", {1440, 900}, 2.0, ScaleOption::largerText, hiDPI(1152, 720)},
        {"retina more space", {1440, 900}, 2.0, ScaleOption::moreSpace, hiDPI(1800, 1125)},
        {"short side raised", {1366, 500}, 2.0, ScaleOption::default_, hiDPI(1437, 526)},
        {"portrait short side raised", {400, 800}, 2.0, ScaleOption::default_, hiDPI(526, 1052)},
        {"hiDPI capped", {5000, 2000}, 2.0, ScaleOption::default_, hiDPI(4096, 1638)},
        {"standard more space", {1921, 1081}, 1.0, ScaleOption::moreSpace, standard(2400, 1350)},
        {"standard odd after factor",
         {1366, 768},
         1.0,
         ScaleOption::largerText,
         standard(1092, 614)},
        {"standard capped", {10000, 4000}, 1.0, ScaleOption::default_, standard(8192, 3276)},
        {"unusable panel", {0, 900}, 2.0, ScaleOption::default_, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop(panel(c.surface, c.backing), c.option, {}), c.mode) << c.what;
    }
}

TEST(CanvasSizing, RefusedHiDPISizesStepToEvenThenToStandard) {
    const auto display = panel({1366, 500}, 2.0);
    HiDPIRefusals refusals;
    refusals.insert({1437, 526});
    // Only the odd side steps down, from 1437 to 1436; 526 is even already.
    EXPECT_EQ(desktop(display, ScaleOption::default_, refusals), hiDPI(1436, 526));
    refusals.insert({1436, 526});
    // With the even size refused too, the desktop falls back to the panel's own pixels at standard
    // scale.
    EXPECT_EQ(desktop(display, ScaleOption::default_, refusals), standardFallback(display));
    EXPECT_EQ(standardFallback(display), standard(2732, 1000));

    // An even size that is refused has no even step left.
    HiDPIRefusals evenRefused;
    evenRefused.insert({1440, 900});
    EXPECT_EQ(desktop(panel({1440, 900}, 2.0), ScaleOption::default_, evenRefused),
              standard(2880, 1800));
}

TEST(CanvasSizing, PreviewsListEveryOptionOfAUsablePanel) {
    const auto previewsOfRetina = previews(panel({1440, 900}, 2.0), {});
    const std::vector<ScaleOptionPreview> expected{
        {ScaleOption::largerText, {1152, 720}},
        {ScaleOption::default_, {1440, 900}},
        {ScaleOption::moreSpace, {1800, 1125}},
    };
    EXPECT_EQ(previewsOfRetina, expected);
    EXPECT_TRUE(previews(panel({0, 0}, 2.0), {}).empty());
}

TEST(CanvasSizing, StartSizingKeepsInsideTheEnvelope) {
    struct Case {
        VirtualDisplayMode mode;
        // The start size in the same scale as the mode; it equals the mode's own size when that
        // already fits.
        std::optional<PointSize> start; // none: no sizing at all
        std::int64_t ceiling;
    };
    // HiDPI starts fit within 1600 by 900 points, turned for portrait, and standard ones within
    // twice that. 1512 by 982 shrinks by 900/982 to 1385 by 900, and 6000 by 1000 to 3200 by 533,
    // then 532 to stay even. The ceiling is 8192 or the longer pixel side if larger, so 5000 HiDPI
    // points give 10000. Odd standard sizes get no sizing, nor does a width whose doubling passes
    // the 64-bit limit by one.
    const Case cases[] = {
        {hiDPI(2560, 1440), PointSize{1600, 900}, 8192},
        {hiDPI(1440, 900), PointSize{1440, 900}, 8192},
        {hiDPI(1512, 982), PointSize{1385, 900}, 8192},
        {hiDPI(1080, 1920), PointSize{900, 1600}, 8192},
        {hiDPI(5000, 2000), PointSize{1600, 640}, 10000},
        {standard(6000, 1000), PointSize{3200, 532}, 8192},
        {standard(1441, 900), std::nullopt, 0},
        {standard(1, 900), std::nullopt, 0},
        {hiDPI(std::numeric_limits<std::int64_t>::max() / 2 + 1, 900), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto result = sizing(c.mode);
        // Must stop the test on a mismatch, since the result is dereferenced below. For cases
        // without sizing the ceiling is never read.
        ASSERT_EQ(result.has_value(), c.start.has_value()) << c.mode.size.description();
        if (!result) {
            continue;
        }
        EXPECT_EQ(result->desktop, c.mode);
        EXPECT_EQ(result->startMode,
                  (VirtualDisplayMode{*c.start, c.mode.scale, c.mode.refreshRate}))
            << c.mode.size.description();
        EXPECT_EQ(result->pixelCeiling, c.ceiling);
        EXPECT_EQ(result->startsSmall(), *c.start != c.mode.size);
    }
}

TEST(CanvasSizing, Steps) {
    EXPECT_EQ(raisedToHiDPIMinimum({500, 500}), (PointSize{526, 526}));
    // 526 times 526/300 is 922.27, which rounds to 922.
    EXPECT_EQ(raisedToHiDPIMinimum({526, 300}),
              (PointSize{922, 526})); // the short side is the height
    // A zero side comes back unchanged, as there is no ratio to scale by.
    EXPECT_EQ(raisedToHiDPIMinimum({0, 300}), (PointSize{0, 300}));
    EXPECT_EQ(raisedToHiDPIMinimum({800, 526}), (PointSize{800, 526}));
    EXPECT_EQ(cappedToLargestSide({8192, 10}, DesktopScale::standard), (PointSize{8192, 10}));
    // The short side comes to just under 3 and is rounded down to 2.
    EXPECT_EQ(cappedToLargestSide({8193, 3}, DesktopScale::standard), (PointSize{8192, 2}));
    // 1 times 4096/8000 is about 0.51; the side is kept at 1 rather than rounded down to nothing.
    EXPECT_EQ(cappedToLargestSide({8000, 1}, DesktopScale::hiDPI), (PointSize{4096, 1}));
    EXPECT_EQ(roundedInteger(2.5, Rounding::toNearestOrAwayFromZero), 3);
    EXPECT_EQ(roundedInteger(-2.5, Rounding::toNearestOrAwayFromZero), -3);
    EXPECT_EQ(roundedInteger(-2.5, Rounding::down), -3);
    // Converting an out-of-range double to an integer is undefined in C++, so such values have to
    // be clamped first, and NaN turned into 0.
    EXPECT_EQ(roundedInteger(1e300, Rounding::down), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(roundedInteger(-1e300, Rounding::down), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(roundedInteger(std::nan(""), Rounding::down), 0);
}

TEST(CanvasSizing, PixelSizesAndNominalPhysicalSizes) {
    EXPECT_EQ(hiDPI(1440, 900).pixelSize(), (PixelSize{2880, 1800}));
    // Doubling this width would overflow, so the pixel size stays at the largest value.
    EXPECT_EQ(hiDPI(std::numeric_limits<std::int64_t>::max(), 1).pixelSize().width,
              std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(hasEvenSides({2880, 1800}));
    EXPECT_FALSE(hasEvenSides({2881, 1800}));
    const auto physical = nominalPhysicalSize(standard(1090, 109));
    // At 109 points to the inch, 1090 points are 10 inches, or 254 mm. The HiDPI mode below gives
    // the same width, so points count here and not pixels.
    EXPECT_NEAR(physical.widthInMillimetres, 254.0, 1e-9);
    EXPECT_NEAR(physical.heightInMillimetres, 25.4, 1e-9);
    EXPECT_NEAR(nominalPhysicalSize(hiDPI(1090, 109)).widthInMillimetres, 254.0, 1e-9);
}

TEST(ScaleOption, TokensAndFactors) {
    // The enumerator carries an underscore because `default` is a C++ keyword; the token does not.
    EXPECT_EQ(fromToken<ScaleOption>("default"), ScaleOption::default_);
    EXPECT_EQ(toToken(ScaleOption::moreSpace), "moreSpace");
    EXPECT_EQ(desktopFactor(ScaleOption::largerText), 0.8);
    EXPECT_EQ(nlohmann::json(ScaleOption::default_), "default");
    EXPECT_EQ(nlohmann::json("largerText").get<ScaleOption>(), ScaleOption::largerText);
}

} // namespace
} // namespace ov::canvas_sizing_test
