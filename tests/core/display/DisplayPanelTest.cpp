/*
 * Checks the decisions a display panel makes from its pixel sizes: whether it is usable, how
 * offers turn to its shape, which announced rasters it admits, how large a stream may be and
 * whether a scaled mode costs sharpness. The two helpers supply the contrast that runs through the
 * tests, a native mode and a scaled mode with a separate backing store. Tests change public fields
 * of a fresh panel and then ask it again. A recorded backing size matters in scaled mode only, and
 * a degenerate one counts as none.
 */
#include "core/display/DisplayPanel.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::display_panel_test {
namespace {

/// A usable landscape panel in native mode: 2560×1600 pixels shown at 1280×800 points.
DisplayPanel nativePanel() {
    return DisplayPanel({2560, 1600}, {2560, 1600}, {1280, 800}, BackingScale::retina, true, RefreshRate(60),
                        PhysicalSize{302.0, 189.0});
}

/// A scaled mode: the surface covers 3024×1964 panel pixels, the backing store is `backing`.
DisplayPanel scaledPanel(PixelSize backing) {
    // The arguments before the backing store are no physical size, no desktop size and a notch
    // height of 0. With no desktop size given, the surface size in points is used.
    return DisplayPanel({3024, 1964}, {3024, 1964}, {1728, 1117}, BackingScale::retina, false, RefreshRate(120),
                        std::nullopt, std::nullopt, 0, backing);
}

TEST(DisplayPanelTest, DesktopSizeDefaultsToTheSurface) {
    EXPECT_EQ(nativePanel().desktopSize, (PointSize{1280, 800}));
    const DisplayPanel withDesktop({2560, 1600}, {2560, 1600}, {1280, 800}, BackingScale::retina, true,
                                   RefreshRate(60), std::nullopt, PointSize{1440, 900});
    EXPECT_EQ(withDesktop.desktopSize, (PointSize{1440, 900}));
}

TEST(DisplayPanelTest, Usability) {
    // These must stay constexpr: the lambdas below capture nothing, and may read a local constant
    // only when its value is known at compile time.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // A plain function pointer is enough because lambdas without captures convert to it.
        void (*change)(DisplayPanel&);
        bool usable;
    };
    // Each row breaks one fact of a usable panel. A missing physical size is fine, but one with a
    // zero side is not; a pixel or point side of 1 is too small; and the native size may not be
    // narrower than the surface, as 2559 is against 2560.
    const Case cases[] = {
        {"as made", [](DisplayPanel&) {}, true},
        {"no physical size", [](DisplayPanel& p) { p.physicalSize.reset(); }, true},
        {"native narrower than surface", [](DisplayPanel& p) { p.nativePixelSize.width = 2559; }, false},
        {"notch -1", [](DisplayPanel& p) { p.notchPixelHeight = -1; }, false},
        {"notch 74", [](DisplayPanel& p) { p.notchPixelHeight = 74; }, true},
        {"0 mm side", [](DisplayPanel& p) { p.physicalSize = PhysicalSize{0.0, 189.0}; }, false},
        {"scale 0", [](DisplayPanel& p) { p.scale = {0.0}; }, false},
        {"scale negative", [](DisplayPanel& p) { p.scale = {-2.0}; }, false},
        {"scale infinite", [](DisplayPanel& p) { p.scale = {inf}; }, false},
        {"scale NaN", [](DisplayPanel& p) { p.scale = {nan}; }, false},
        {"0 Hz", [](DisplayPanel& p) { p.refreshRate = RefreshRate(0); }, false},
        {"surface 1 px high", [](DisplayPanel& p) { p.surfacePixelSize.height = 1; }, false},
        {"surface 1 pt wide", [](DisplayPanel& p) { p.surfaceSize.width = 1; }, false},
        {"desktop 1 pt wide", [](DisplayPanel& p) { p.desktopSize.width = 1; }, false},
        {"backing ignored", [](DisplayPanel& p) { p.surfaceBackingPixelSize = PixelSize{0, 0}; }, true},
    };
    for (const auto& c : cases) {
        // A fresh panel for each row keeps one change from leaking into the next.
        DisplayPanel panel = nativePanel();
        c.change(panel);
        EXPECT_EQ(panel.isUsable(), c.usable) << c.name;
    }
}

TEST(DisplayPanelTest, OrientingOffersToTheSurface) {
    const FormatOffer uhd{OfferedFormat::compressed(CompressedCodec::hevc), {PixelSize{3840, 2160}, FrameRate(60)},
                          true, true};
    // A square limit looks the same in both orientations, so it shows whether turning touches
    // offers it has no need to.
    const FormatOffer square{OfferedFormat::compressed(CompressedCodec::h264), {PixelSize{2000, 2000}, std::nullopt},
                             true, true};
    const FormatOffer unlimited{OfferedFormat::raw(PixelLayout::bgra), FormatLimits::unlimited, false, false};
    const std::vector<FormatOffer> offers{uhd, square, unlimited};

    DisplayPanel squarePanel = nativePanel();
    squarePanel.surfacePixelSize = {1600, 1600};
    // Equal sides don't count as portrait, so the offers come back as they were.
    EXPECT_FALSE(squarePanel.isPortrait());
    EXPECT_EQ(squarePanel.oriented(offers), offers);
    EXPECT_EQ(nativePanel().oriented(offers), offers);

    DisplayPanel portrait = nativePanel();
    portrait.surfacePixelSize = {1600, 2560};
    ASSERT_TRUE(portrait.isPortrait());
    const auto oriented = portrait.oriented(offers);
    ASSERT_EQ(oriented.size(), 3u);
    // Width and height of the limit swap for a portrait surface, while the order of the offers
    // stays.
    EXPECT_EQ(oriented[0].limits.maximumSize, (PixelSize{2160, 3840}));
    // The promise was made for 3840 × 2160 and doesn't carry over to 2160 × 3840, so the flag is
    // cleared. The general acceleration flag and the frame rate don't depend on orientation and
    // survive.
    EXPECT_FALSE(oriented[0].decodesMaximumSizeInHardware);
    EXPECT_TRUE(oriented[0].isHardwareAccelerated);
    EXPECT_EQ(oriented[0].limits.maximumFrameRate, FrameRate(60));
    // Offers whose size doesn't change come back equal in every compared field, the hardware flag
    // of the square one included.
    EXPECT_EQ(oriented[1], square);
    EXPECT_EQ(oriented[2], unlimited);
}

TEST(DisplayPanelTest, AnnouncedRasters) {
    struct Case {
        DisplayPanel panel;
        PixelSize raster;
        bool admitted;
    };
    // A raster is admitted if it fits a candidate size in either orientation, so 1600 × 2560
    // passes and 2561 × 1600 fails by one pixel. With the backing of width 1 dropped, only 3024 ×
    // 1964 is left, which is too small for 3456 × 2234.
    const Case cases[] = {
        {nativePanel(), {1600, 2560}, true},
        {nativePanel(), {2560, 1600}, true},
        {nativePanel(), {2561, 1600}, false},
        {nativePanel(), {0, 100}, false},
        {nativePanel(), {-1, 100}, false},
        {scaledPanel({3456, 2234}), {3456, 2234}, true},   // the backing store is a candidate
        {scaledPanel({3456, 2234}), {2234, 3456}, true},
        {scaledPanel({3456, 2234}), {3457, 2234}, false},
        {scaledPanel({1, 2234}), {3456, 2234}, false},     // a degenerate backing is no candidate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.panel.admitsAnnouncedRaster(c.raster), c.admitted) << c.raster.description();
    }
    // In native mode a recorded backing size is no candidate.
    DisplayPanel native = nativePanel();
    // The raster 3000 × 1600 would fit the backing of 4000 × 4000, but it exceeds the surface and
    // the native width of 2560, so admitting it could only come from the backing.
    native.surfacePixelSize = {2000, 1200};
    native.surfaceBackingPixelSize = PixelSize{4000, 4000};
    EXPECT_FALSE(native.admitsAnnouncedRaster({3000, 1600}));
}

TEST(DisplayPanelTest, StreamBound) {
    DisplayPanel native = nativePanel();
    native.surfaceBackingPixelSize = PixelSize{5120, 3200};
    // In native mode the bound is the surface even though a larger backing size is recorded.
    EXPECT_EQ(native.streamBound(std::nullopt), native.surfacePixelSize);
    // A limit cuts each side on its own: the width drops to 1920, while the height stays at the
    // surface's 1600 because 4000 is above it.
    EXPECT_EQ(native.streamBound(PixelSize{1920, 4000}), (PixelSize{1920, 1600}));

    const DisplayPanel scaled = scaledPanel({3840, 2160});
    bool asked = false;
    // Records whether the panel consults the predicate at all, and accepts whatever size it is
    // given.
    const auto recordAsk = [&](PixelSize) {
        asked = true;
        return true;
    };
    // A limit of 1920 × 1080 can't hold the backing store of 3840 × 2160, so the bound comes from
    // the surface and the predicate is not consulted.
    EXPECT_EQ(scaled.streamBound(PixelSize{1920, 1080}, recordAsk), (PixelSize{1920, 1080}));
    EXPECT_FALSE(asked);
    EXPECT_EQ(scaled.streamBound(std::nullopt, recordAsk), (PixelSize{3840, 2160}));
    EXPECT_TRUE(asked);
    // Without a predicate the backing store is taken as acceptable.
    EXPECT_EQ(scaled.streamBound(std::nullopt), (PixelSize{3840, 2160}));
    // A refusal falls back to the surface size, and the limit, if there is one, is then applied to
    // that.
    EXPECT_EQ(scaled.streamBound(std::nullopt, [](PixelSize) { return false; }), scaled.surfacePixelSize);
    EXPECT_EQ(scaled.streamBound(PixelSize{4000, 3000}, [](PixelSize) { return false; }), (PixelSize{3024, 1964}));
    // The backing store is used whole or not at all. It is too high for this limit, so the result
    // is the surface cut to 3024 × 1000, not the backing cut to 3840 × 1000.
    EXPECT_EQ(scaled.streamBound(PixelSize{4000, 1000}), (PixelSize{3024, 1000}));
}

TEST(DisplayPanelTest, SharpnessInScaledModes) {
    DisplayPanel native = nativePanel();
    native.surfaceBackingPixelSize = PixelSize{5120, 3200};
    // Native mode loses nothing to scaling, whatever backing size is recorded.
    EXPECT_FALSE(native.losesSharpnessToScaledMode(std::nullopt));

    struct Case {
        const char* name;
        DisplayPanel panel;
        std::optional<PixelSize> streaming;
        bool loses;
    };
    DisplayPanel noBacking = scaledPanel({0, 0});
    // The helper always takes a backing size, so the panel without one has to clear it afterwards.
    noBacking.surfaceBackingPixelSize.reset();
    // Surface, native and backing sizes are all made equal here, which is the one case below where
    // a 5120 × 2880 backing costs no sharpness.
    DisplayPanel backingIsSurface = scaledPanel({5120, 2880});
    backingIsSurface.surfacePixelSize = {5120, 2880};
    backingIsSurface.nativePixelSize = {5120, 2880};
    // With no stream size given, the backing must be usable and either small enough or equal to
    // the surface. A given stream size has to reach the backing: 3360 × 2100 does and 1680 × 1050
    // doesn't. In the last row the area is too large for 64 bits; a wrapped product would be -4
    // and pass for a small one.
    const Case cases[] = {
        {"no backing", noBacking, std::nullopt, true},
        {"degenerate backing", scaledPanel({1, 2880}), std::nullopt, true},
        {"backing over the measured raster", scaledPanel({5120, 2880}), std::nullopt, true},
        {"backing over the measured raster equals the surface", backingIsSurface, std::nullopt, false},
        {"backing within the measured raster", scaledPanel({3360, 2100}), std::nullopt, false},
        {"streaming the backing", scaledPanel({3360, 2100}), PixelSize{3360, 2100}, false},
        {"streaming less", scaledPanel({3360, 2100}), PixelSize{1680, 1050}, true},
        {"overflowing backing area", scaledPanel({std::numeric_limits<std::int64_t>::max(), 4}), std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.panel.losesSharpnessToScaledMode(c.streaming), c.loses) << c.name;
    }
    EXPECT_EQ(scaledPanel({3360, 2100}).scaledBackingPixelSize(), (PixelSize{3360, 2100}));
    // A backing side of 1 makes the size degenerate, so the panel reports none.
    EXPECT_FALSE(scaledPanel({3360, 1}).scaledBackingPixelSize());
}

} // namespace
} // namespace ov::display_panel_test
