/*
 * Drives OverlayLayerController against a bare SurfaceLayers value, then through a complete
 * VideoStageSurface, and checks what ends up in the layers. layout() supplies the view bounds and
 * an optional picture rectangle, apply() supplies overlay content, and the results are read back
 * from the SurfaceLayers the controller was built on. Layer state carries over from one apply() to
 * the next, so the steps within a test depend on their order.
 */
#include "SurfaceTestSupport.h"

#include "rendering/overlay/OverlayLayerController.h"

#include <gtest/gtest.h>

namespace ov::rendering::overlay_layer_test {
namespace {

std::shared_ptr<FrameLease> overlayLease(PixelSize size) {
    return std::make_shared<FrameLease>(std::make_shared<test::OwnedPicture>(size, PixelLayout::bgra));
}

// Region rectangles are in pixels of `drawable`, not in view points. The controller scales them by
// overlay frame size over drawable size.
OverlayPicture regionsOverlay(PixelSize drawable, std::vector<OverlayRegion> regions) {
    OverlayPicture picture;
    picture.size = drawable;
    picture.content.value = OverlayContent::Regions{std::move(regions)};
    return picture;
}

TEST(OverlayLayerController, regionsAreFramedToThePictureAndOnlyListedRegionsChange) {
    SurfaceLayers layers;
    OverlayLayerController overlay(layers);
    overlay.layout({0, 0, 1000, 1000}, std::nullopt);
    const auto first = overlayLease({64, 64});
    overlay.apply(regionsOverlay({2000, 1000}, {OverlayRegion{1, {0, 0, 500, 500}, first},
                                                OverlayRegion{3, {500, 0, 500, 500}, overlayLease({64, 64})}}));
    ASSERT_TRUE(layers.overlay);
    // Fitting 2000x1000 into 1000x1000 gives scale 0.5: a 1000x500 frame with 250 left above and
    // below.
    EXPECT_EQ(layers.overlay->frame, (ViewRect{0, 250, 1000, 500}));  // aspect-fit without a picture rectangle
    // Region frames are relative to the overlay's frame, not the view: x is 500 * 0.5 = 250, and y
    // stays 0 although the overlay starts at 250.
    EXPECT_EQ(layers.overlay->regions.at(3).frame, (ViewRect{250, 0, 250, 250}));

    const auto replacement = overlayLease({64, 64});
    // A regions apply updates the set rather than replacing it: region 1 is absent from this list
    // and must keep its lease.
    overlay.apply(regionsOverlay({2000, 1000}, {OverlayRegion{3, {500, 0, 500, 500}, replacement}}));
    EXPECT_EQ(layers.overlay->regions.at(1).lease, first);
    EXPECT_EQ(layers.overlay->regions.at(3).lease, replacement);

    // A picture rectangle replaces the aspect-fit, and layout alone re-frames existing regions:
    // 800 / 2000 = 0.4, so 500 becomes 200.
    overlay.layout({0, 0, 1000, 1000}, ViewRect{100, 100, 800, 400});
    EXPECT_EQ(layers.overlay->frame, (ViewRect{100, 100, 800, 400}));
    EXPECT_EQ(layers.overlay->regions.at(1).frame, (ViewRect{0, 0, 200, 200}));

    // Another drawable size re-frames every region, listed or not.
    overlay.apply(regionsOverlay({1000, 500}, {OverlayRegion{3, {500, 0, 500, 500}, replacement}}));
    // The last picture rectangle still holds, so the scale is now 800 / 1000 = 0.8 and 500 becomes
    // 400.
    EXPECT_EQ(layers.overlay->regions.at(1).frame, (ViewRect{0, 0, 400, 400}));
    // A zero drawable offers no scale to divide by; the regions stay, with empty frames.
    overlay.apply(regionsOverlay({0, 0}, {}));
    EXPECT_EQ(layers.overlay->regions.at(1).frame, (ViewRect{}));

    overlay.apply(std::nullopt);
    EXPECT_FALSE(layers.overlay);
    EXPECT_FALSE(layers.wholePicture);
}

TEST(OverlayLayerController, wholeOverlayWithoutALeaseHidesItsLayerAndKeepsRegions) {
    SurfaceLayers layers;
    OverlayLayerController overlay(layers);
    overlay.layout({0, 0, 640, 480}, std::nullopt);
    overlay.apply(regionsOverlay({640, 480}, {OverlayRegion{0, {0, 0, 64, 64}, overlayLease({64, 64})}}));
    OverlayPicture whole;
    whole.size = {640, 480};
    whole.content.value = OverlayContent::Whole{overlayLease({640, 480})};
    overlay.apply(whole);
    ASSERT_TRUE(layers.wholePicture);
    EXPECT_FALSE(layers.wholePicture->hidden);
    EXPECT_TRUE(layers.overlay);
    // A null lease hides the layer and lets go of its picture but does not remove it; removal
    // comes with close().
    whole.content.value = OverlayContent::Whole{nullptr};
    overlay.apply(whole);
    EXPECT_TRUE(layers.wholePicture->hidden);
    EXPECT_FALSE(layers.wholePicture->picture());
    overlay.close();
    EXPECT_FALSE(layers.overlay);
    EXPECT_FALSE(layers.wholePicture);
}

TEST(RegionOverlayPresenter, overlayWithItsPictureIsAppliedBeforeThePictureAndDroppedAfterClose) {
    test::SurfaceHarness h;
    VideoStageSurface surface(h.services(), CursorMotionPolicy{}, PresentationOptions{false, false, {}},
                              [] { return std::nullopt; });
    h.views.back()->setFrame({0, 0, 640, 480});
    auto picture = std::make_shared<test::OwnedPicture>(PixelSize{640, 480}, PixelLayout::bgra);
    surface.overlayPresenter().present(regionsOverlay({640, 480}, {OverlayRegion{0, {0, 0, 64, 64}, overlayLease({64, 64})}}),
                                       test::sampleOf(picture, 1));
    h.main.pump();
    EXPECT_TRUE(surface.controller().layers().overlay);
    EXPECT_EQ(surface.controller().layers().picture.picture(), picture);

    // After close() a late present() must not bring the overlay back, even once the main queue has
    // been pumped.
    surface.controller().close();
    surface.overlayPresenter().present(regionsOverlay({640, 480}, {}), test::sampleOf(picture, 2));
    h.main.pump();
    EXPECT_FALSE(surface.controller().layers().overlay);
}

} // namespace
} // namespace ov::rendering::overlay_layer_test
