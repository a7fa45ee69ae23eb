/*
 * Checks how a device screen and a view on it become a picture area and a display panel. The flow
 * under test starts with the housing edge for a model and orientation, removes that strip from the
 * screen, intersects the rest with the view, and turns the result into even pixel sizes, a refresh
 * rate and a physical size. Where a step leaves nothing to show, the picture area and the panel
 * are both empty. The iPhone and iPad helpers build screens that differ only in the facts a test
 * varies.
 */
#include "core/display/DeviceScreen.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::device_screen_test {
namespace {

// The bounds stay 844 × 390 whatever orientation is passed, so the portrait cases also expect
// results measured on a wide screen.
DeviceScreen iPhone(std::string model, InterfaceOrientation orientation, PointInsets safeArea) {
    return DeviceScreen{DeviceKind::iPhone, std::move(model), 844, 390, safeArea, 3.0, 3.0, 120, orientation, true};
}

// The defaults describe a built-in 120 fps screen; tests override builtIn to lose the physical
// size and fps to reach the refresh rate limits.
DeviceScreen iPad(std::string model, bool builtIn = true, std::int64_t fps = 120) {
    return DeviceScreen{DeviceKind::iPad, std::move(model), 1194, 834, PointInsets::zero, 2.0, 2.0, fps,
                        InterfaceOrientation::landscapeLeft, builtIn};
}

TEST(DeviceScreenTest, HousingEdgesByModelAndOrientation) {
    struct Case {
        DeviceKind device;
        const char* model;
        InterfaceOrientation orientation;
        std::optional<HousingEdge> edge;
    };
    // The first three rows are devices without a housing edge in any result here, so orientation
    // alone must not produce one. For the fourth model the edge turns with the device:
    // landscapeLeft puts it on the right and landscapeRight on the left.
    const Case cases[] = {
        {DeviceKind::iPhone, "iPhone12,8", InterfaceOrientation::portrait, std::nullopt},
        {DeviceKind::iPhone, "iPhone14,6", InterfaceOrientation::landscapeLeft, std::nullopt},
        {DeviceKind::iPad, "iPad14,1", InterfaceOrientation::portrait, std::nullopt},
        {DeviceKind::iPhone, "iPhone15,2", InterfaceOrientation::portrait, HousingEdge::top},
        {DeviceKind::iPhone, "iPhone15,2", InterfaceOrientation::portraitUpsideDown, HousingEdge::bottom},
        {DeviceKind::iPhone, "iPhone15,2", InterfaceOrientation::landscapeLeft, HousingEdge::right},
        {DeviceKind::iPhone, "iPhone15,2", InterfaceOrientation::landscapeRight, HousingEdge::left},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(housingEdge(c.device, c.model, c.orientation), c.edge) << c.model;
    }
    const StageRect r{10, 20, 100, 50};
    // Removing from the top or left moves the origin as well as shrinking the side: y goes from 20
    // to 25 and the height from 50 to 45. Bottom and right leave the origin alone.
    EXPECT_EQ(removingHousing(HousingEdge::top, 5, r), (StageRect{10, 25, 100, 45}));
    // A depth of 500 exceeds the height of 50, so the height stops at 0 instead of going negative.
    EXPECT_EQ(removingHousing(HousingEdge::bottom, 500, r), (StageRect{10, 20, 100, 0}));
    EXPECT_EQ(removingHousing(HousingEdge::left, 5, r), (StageRect{15, 20, 95, 50}));
    EXPECT_EQ(removingHousing(HousingEdge::right, 5, r), (StageRect{10, 20, 95, 50}));
}

TEST(DeviceScreenTest, HousingFreeArea) {
    const PointInsets insets{47, 0, 34, 47};
    EXPECT_EQ(DevicePanelFacts::housingFree(iPhone("iPhone12,8", InterfaceOrientation::portrait, insets)),
              (StageRect{0, 0, 844, 390}));
    // Only the inset on the housing edge counts. The edge is on the right here, so 47 comes off
    // the width, leaving 797, and the 34 is ignored.
    EXPECT_EQ(DevicePanelFacts::housingFree(iPhone("iPhone15,2", InterfaceOrientation::landscapeLeft, insets)),
              (StageRect{0, 0, 844 - 47, 390}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN inset, like the negative one below, removes nothing, so a bad reading can't spread
    // into the frame.
    EXPECT_EQ(DevicePanelFacts::housingFree(
                  iPhone("iPhone15,2", InterfaceOrientation::portrait, PointInsets{nan, 0, 0, 0})),
              (StageRect{0, 0, 844, 390}));
    EXPECT_EQ(DevicePanelFacts::housingFree(
                  iPhone("iPhone15,2", InterfaceOrientation::portrait, PointInsets{-5, 0, 0, 0})),
              (StageRect{0, 0, 844, 390}));

    // An inset deeper than the screen removes the whole side: nothing is left to show a picture.
    const auto swallowed = iPhone("iPhone15,2", InterfaceOrientation::landscapeRight, PointInsets{0, 2000, 0, 0});
    // The left strip is capped at the screen width, so the origin lands at 844 with width 0. Both
    // picture area and panel must then be empty.
    EXPECT_EQ(DevicePanelFacts::housingFree(swallowed), (StageRect{844, 0, 0, 390}));
    EXPECT_EQ(DevicePanelFacts::pictureArea(swallowed.bounds(), swallowed), std::nullopt);
    EXPECT_EQ(DevicePanelFacts::panel(swallowed.bounds(), swallowed), std::nullopt);

    // A view entirely inside the housing strip.
    const auto phone = iPhone("iPhone15,2", InterfaceOrientation::landscapeLeft, insets);
    // The free area ends at 844 - 47 = 797 and this view starts at 800, so they have nothing in
    // common.
    EXPECT_EQ(DevicePanelFacts::pictureArea(StageRect{800, 0, 44, 390}, phone), std::nullopt);
    EXPECT_EQ(DevicePanelFacts::panel(StageRect{800, 0, 44, 390}, phone), std::nullopt);
}

TEST(DeviceScreenTest, IntersectionsAndFractions) {
    const StageRect a{0, 0, 10, 10};
    EXPECT_EQ(a.intersection(StageRect{5, 5, 10, 10}), (StageRect{5, 5, 5, 5}));
    // Rectangles that only touch give no intersection at all, not one of zero width.
    EXPECT_EQ(a.intersection(StageRect{10, 0, 5, 5}), std::nullopt);
    EXPECT_EQ(a.intersection(StageRect{20, 20, 5, 5}), std::nullopt);
    // Fractions are measured from the rectangle's own origin: 10 + 0.5 × 100 = 60 and 20 + 0.25 ×
    // 50 = 32.5.
    EXPECT_EQ((StageRect{10, 20, 100, 50}).pointAtFraction(0.5, 0.25), (StageVector{60, 32.5}));
}

TEST(DeviceScreenTest, PictureAreaInEvenPixels) {
    const auto pad = iPad("iPad13,4");
    // The view is half a point wider than the screen, so it is cut to 1194 points first; at scale
    // 2 that makes 2388 × 1668 pixels.
    const auto area = DevicePanelFacts::pictureArea(StageRect{0, 0, 1194.5, 834}, pad);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->pixels, (PixelSize{2388, 1668}));
    EXPECT_EQ(area->frame, (StageRect{0, 0, 1194, 834}));
    // At scale 2, 0.9 points are 1.8 pixels, which is short of one even pair, so no picture area
    // remains.
    EXPECT_EQ(DevicePanelFacts::pictureArea(StageRect{0, 0, 0.9, 834}, pad), std::nullopt);

    auto broken = pad;
    // A scale that isn't finite, or a screen without width, has to give an empty result before any
    // pixel count is worked out.
    broken.nativeScale = std::numeric_limits<double>::infinity();
    EXPECT_EQ(DevicePanelFacts::pictureArea(pad.bounds(), broken), std::nullopt);
    broken = pad;
    broken.width = 0;
    EXPECT_EQ(DevicePanelFacts::panel(pad.bounds(), broken), std::nullopt);
}

TEST(DeviceScreenTest, PanelsStateRefreshAndPhysicalSize) {
    const auto panel = DevicePanelFacts::panel(StageRect{0, 0, 1194, 834}, iPad("iPad14,1"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->nativePixelSize, (PixelSize{2388, 1668}));
    EXPECT_EQ(panel->surfacePixelSize, (PixelSize{2388, 1668}));
    EXPECT_EQ(panel->surfaceSize, (PointSize{1194, 834}));
    EXPECT_EQ(panel->desktopSize, (PointSize{1194, 834}));
    EXPECT_EQ(panel->refreshRate, RefreshRate(120));
    ASSERT_TRUE(panel->physicalSize);
    // Millimetres are pixels divided by pixels per inch, times 25.4: 2388 / 326 × 25.4 is about
    // 186 mm. The next model has the same pixels at 264 per inch and comes out near 230 mm.
    EXPECT_DOUBLE_EQ(panel->physicalSize->widthInMillimetres, 2388.0 / 326.0 * 25.4);

    const auto other = DevicePanelFacts::panel(StageRect{0, 0, 1194, 834}, iPad("iPad13,4"));
    ASSERT_TRUE(other && other->physicalSize);
    EXPECT_DOUBLE_EQ(other->physicalSize->widthInMillimetres, 2388.0 / 264.0 * 25.4);
    // The density belongs to the built-in screen, so a screen that isn't built in keeps its panel
    // but has no physical size.
    EXPECT_EQ(DevicePanelFacts::panel(StageRect{0, 0, 1194, 834}, iPad("iPad13,4", false))->physicalSize,
              std::nullopt);
    auto mac = iPad("Mac14,2");
    mac.device = DeviceKind::computer;
    EXPECT_EQ(DevicePanelFacts::panel(StageRect{0, 0, 1194, 834}, mac)->physicalSize, std::nullopt);

    struct Case {
        std::int64_t fps;
        std::int64_t hertz;
    };
    // Rates from 1 to 1000 pass through unchanged, both ends included; 0 and 1001 lie outside and
    // fall back to 60.
    for (const Case c : {Case{0, 60}, Case{1001, 60}, Case{120, 120}, Case{1, 1}, Case{1000, 1000}}) {
        EXPECT_EQ(DevicePanelFacts::panel(StageRect{0, 0, 1194, 834}, iPad("iPad13,4", true, c.fps))->refreshRate,
                  RefreshRate(c.hertz))
            << c.fps;
    }

    struct Density {
        DeviceKind device;
        const char* model;
        double scale;
        std::optional<double> ppi;
    };
    // For an iPad the model decides, since both rows have scale 2 yet differ in density. For an
    // iPhone with an unknown model the scale decides: 3 gives 460 and 2 gives 326.
    for (const Density d : {Density{DeviceKind::computer, "", 2, std::nullopt}, Density{DeviceKind::iPad, "iPad16,2", 2, 326},
                            Density{DeviceKind::iPad, "iPad13,4", 2, 264}, Density{DeviceKind::iPhone, "x", 3, 460},
                            Density{DeviceKind::iPhone, "x", 2, 326}}) {
        EXPECT_EQ(PanelDensity::pixelsPerInch(d.device, d.model, d.scale), d.ppi) << d.model;
    }
    // A zero density would mean dividing by zero, so it gives no size, and neither does an empty
    // pixel side.
    EXPECT_EQ(PanelDensity::physicalSize(PixelSize{100, 100}, 0), std::nullopt);
    EXPECT_EQ(PanelDensity::physicalSize(PixelSize{0, 100}, 264), std::nullopt);
}

} // namespace
} // namespace ov::device_screen_test
