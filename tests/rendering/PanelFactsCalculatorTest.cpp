/*
 * Checks how a screen description and a surface rectangle turn into panel facts: pixel sizes,
 * notch height, native mode, physical size and refresh rate. ScreenDescriptionReader can build the
 * mode list that PanelFactsCalculator::panel() then reads, and modeDescription() puts the
 * resulting panel into words. The calculator tests are independent of each other, each building
 * its own screen. SettledPanelReading is different: it remembers transitions between calls, so its
 * test is one ordered sequence over a made-up time line.
 */
#include "rendering/panel/PanelFactsCalculator.h"
#include "rendering/panel/SettledPanelReading.h"
#include "rendering/qt/ScreenDescriptionReader.h"

#include <gtest/gtest.h>

namespace ov::rendering::panel_facts_calculator_test {
namespace {

// A 1512x982 point screen at scale 2 whose single mode matches it exactly, with 32 points at the
// top lost to the notch. Tests copy it and alter one or two fields, so changing a number here
// shifts the expected sizes in several of them.
ScreenDescription notchedLaptopScreen() {
    ScreenDescription screen;
    screen.frame = {0, 0, 1512, 982};
    screen.safeAreaTopInset = 32;
    screen.backingScale = 2;
    screen.modes = {{{3024, 1964}, {1512, 982}, DisplayModeDescription::nativeModeFlag}};
    screen.currentRefreshRate = 120;
    return screen;
}

TEST(PanelFactsCalculator, fullScreenSurfaceOnANotchedScreenInItsNativeMode) {
    const ScreenDescription screen = notchedLaptopScreen();
    const auto panel = PanelFactsCalculator::panel(screen, screen.frame);
    ASSERT_TRUE(panel);
    // The notch band is taken off the height: 982 - 32 = 950 points, which is 1900 pixels at scale
    // 2.
    EXPECT_EQ(panel->surfaceSize, (PointSize{1512, 950}));
    EXPECT_EQ(panel->surfacePixelSize, (PixelSize{3024, 1900}));
    EXPECT_EQ(panel->notchPixelHeight, 64);
    // The native size loses the notch as well: 1964 - 64 = 1900 rows. Surface and native sizes
    // therefore stay comparable for a full-screen surface.
    EXPECT_EQ(panel->nativePixelSize, (PixelSize{3024, 1900}));
    EXPECT_EQ(panel->desktopSize, (PointSize{1512, 950}));
    EXPECT_TRUE(panel->isNativeModeActive);
    // The backing size is filled in when it differs from the surface's pixel size, as in the
    // scaled mode of the next test; here both would be 3024x1900.
    EXPECT_FALSE(panel->surfaceBackingPixelSize);
    EXPECT_EQ(panel->refreshRate, RefreshRate(120));
    EXPECT_EQ(modeDescription(*panel), "native mode");
}

TEST(PanelFactsCalculator, scaledModeOfALargerNativePanel) {
    ScreenDescription screen = notchedLaptopScreen();
    // The native mode now covers 1728x1117 points while the screen still shows 1512x982, so the
    // desktop is running in a scaled mode.
    screen.modes = {{{3456, 2234}, {1728, 1117}, DisplayModeDescription::nativeModeFlag}};
    const auto panel = PanelFactsCalculator::panel(screen, screen.frame);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isNativeModeActive);
    // The notch is measured in native rows: 32 of 982 points is 32 * 2234 / 982 = 72.8, rounded to
    // 73. That leaves 2234 - 73 = 2161 rows.
    EXPECT_EQ(panel->notchPixelHeight, 73);
    EXPECT_EQ(panel->nativePixelSize, (PixelSize{3456, 2161}));
    EXPECT_EQ(panel->surfacePixelSize, (PixelSize{3456, 2161}));
    // What the window system really backs the surface with: 1512x950 points at scale 2. It is
    // smaller than the native size the picture is made at.
    EXPECT_EQ(panel->surfaceBackingPixelSize, (PixelSize{3024, 1900}));
    EXPECT_EQ(modeDescription(*panel), "scaled mode, backing " + (PixelSize{3024, 1900}).description());
}

TEST(PanelFactsCalculator, anOutputsModesGiveTheNativeSizeItsScreenShows) {
    using ScreenDescriptionReader::OutputMode;
    struct Case {
        const char* name;
        std::vector<OutputMode> modes;
        PixelSize screen;
        PixelSize native;
        bool nativeModeActive;
    };
    // The two flags of a mode are preferred, then currently shown. The preferred mode gives the
    // native size unless the shown one is larger. Growing in one dimension is enough: 1680x1024
    // beats 1280x1024 at equal height. With no mode marked as shown, the preferred one stands.
    const std::vector<Case> cases{
        {"the preferred mode shown", {{{1920, 1080}, true, true}, {{1280, 720}, false, false}}, {1920, 1080}, {1920, 1080}, true},
        {"a smaller mode shown", {{{1920, 1080}, true, false}, {{1280, 720}, false, true}}, {1280, 720}, {1920, 1080}, false},
        {"a mode larger than the preferred one shown",
         {{{1920, 1080}, true, false}, {{2560, 1440}, false, true}}, {2560, 1440}, {2560, 1440}, true},
        {"a mode wider than the preferred one shown",
         {{{1280, 1024}, true, false}, {{1680, 1024}, false, true}}, {1680, 1024}, {1680, 1024}, true},
        {"no mode shown", {{{1920, 1080}, true, false}}, {1920, 1080}, {1920, 1080}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenDescription screen;
        screen.frame = {0, 0, static_cast<double>(c.screen.width), static_cast<double>(c.screen.height)};
        screen.modes = ScreenDescriptionReader::outputModes(c.modes, 1.0);
        const auto panel = PanelFactsCalculator::panel(screen, screen.frame);
        ASSERT_TRUE(panel);
        // In the smaller-mode case the screen shows 1280x720, yet both native and surface sizes
        // stay at 1920x1080 and the native mode counts as inactive.
        EXPECT_EQ(panel->nativePixelSize, c.native);
        // The picture is made at the native size: never less than the screen shows.
        EXPECT_EQ(panel->surfacePixelSize, c.native);
        EXPECT_GE(panel->surfacePixelSize.width, c.screen.width);
        EXPECT_EQ(panel->isNativeModeActive, c.nativeModeActive);
    }
    // Points are pixels at the backing scale.
    const auto scaled = ScreenDescriptionReader::outputModes({{{3840, 2160}, true, true}}, 2.0);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].pointSize, (PointSize{1920, 1080}));
    EXPECT_EQ(scaled[0].ioFlags, DisplayModeDescription::nativeModeFlag);
}

TEST(PanelFactsCalculator, portraitScreenTurnsNativeAndPhysicalSizes) {
    ScreenDescription screen;
    screen.frame = {0, 0, 1080, 1920};
    // The mode is listed in landscape while the frame is portrait, so the calculator has to swap
    // the sides before comparing; otherwise a rotated screen would never count as native.
    screen.modes = {{{1920, 1080}, {1920, 1080}, DisplayModeDescription::nativeModeFlag}};
    screen.physicalWidthInMillimetres = 600;
    screen.physicalHeightInMillimetres = 340;
    const auto panel = PanelFactsCalculator::panel(screen, screen.frame);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->nativePixelSize, (PixelSize{1080, 1920}));
    EXPECT_TRUE(panel->isNativeModeActive);
    ASSERT_TRUE(panel->physicalSize);
    // Physical sides turn together with the pixels: 600x340 millimetres becomes 340x600.
    EXPECT_DOUBLE_EQ(panel->physicalSize->widthInMillimetres, 340);
    EXPECT_DOUBLE_EQ(panel->physicalSize->heightInMillimetres, 600);
}

TEST(PanelFactsCalculator, surfaceBelowTheNotchBandHasNoOverlap) {
    const ScreenDescription screen = notchedLaptopScreen();
    // The rectangle keeps at least 100 points from both the top and bottom edges, well clear of
    // the 32 point band, so its full 600 points of height survive and scale 2 applies directly.
    const auto panel = PanelFactsCalculator::panel(screen, ViewRect{100, 100, 800, 600});
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->surfaceSize, (PointSize{800, 600}));
    EXPECT_EQ(panel->surfacePixelSize, (PixelSize{1600, 1200}));
}

TEST(PanelFactsCalculator, unusableInputsGiveNoPanel) {
    const ScreenDescription good = notchedLaptopScreen();
    ScreenDescription badScale = good;
    badScale.backingScale = 0;
    ScreenDescription emptyFrame = good;
    emptyFrame.frame = {0, 0, 0, 982};
    ScreenDescription huge = good;
    // 3e9 points at scale 2 is 6e9 pixels, more than a 32-bit integer can hold. Such a size must
    // be turned down before any conversion to integers.
    huge.frame = {0, 0, 3e9, 982};
    EXPECT_FALSE(PanelFactsCalculator::panel(badScale, good.frame));
    EXPECT_FALSE(PanelFactsCalculator::panel(emptyFrame, good.frame));
    EXPECT_FALSE(PanelFactsCalculator::panel(huge, huge.frame));
    EXPECT_FALSE(PanelFactsCalculator::panel(good, ViewRect{0, 0, 1, 1}));  // below the smallest usable side
    // Ordered comparisons with NaN are false, so a plain "too small" check would let this
    // rectangle through.
    EXPECT_FALSE(PanelFactsCalculator::panel(good, ViewRect{0, std::nan(""), 100, 100}));
}

TEST(PanelFactsCalculator, nativeSizeChoosesNativeThenDefaultThenLargestOnePerPointMode) {
    using M = DisplayModeDescription;
    struct Case {
        std::vector<M> modes;
        std::optional<PixelSize> expected;
    };
    // In order: the native flag wins over list position; the default flag wins over a mode with
    // more pixels; without flags the largest mode with one pixel per point wins, so 1920x1200
    // beats 3840x2400 shown as 1920x1200 points; if no such mode exists, the largest of the rest
    // is taken. A mode with a zero side is skipped even when flagged native, and an empty list
    // gives no size.
    const std::vector<Case> cases{
        {{{{1280, 800}, {1280, 800}, 0}, {{2560, 1600}, {1280, 800}, M::nativeModeFlag}}, PixelSize{2560, 1600}},
        {{{{1280, 800}, {1280, 800}, M::defaultModeFlag}, {{2560, 1600}, {1280, 800}, 0}}, PixelSize{1280, 800}},
        {{{{1280, 800}, {1280, 800}, 0}, {{1920, 1200}, {1920, 1200}, 0}, {{3840, 2400}, {1920, 1200}, 0}},
         PixelSize{1920, 1200}},
        {{{{2560, 1600}, {1280, 800}, 0}, {{3840, 2400}, {1920, 1200}, 0}}, PixelSize{3840, 2400}},
        {{{{0, 1600}, {0, 800}, M::nativeModeFlag}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelFactsCalculator::nativePixelSize(c.modes), c.expected);
    }
}

TEST(PanelFactsCalculator, refreshRateRoundsTheCurrentRateElseTheMaximumElseSixty) {
    struct Case {
        double current;
        std::int64_t maximum;
        std::int64_t expected;
    };
    // 59.94 rounds to 60 and 144.2 to 144. A current rate of zero or NaN falls through to the
    // maximum. 1500 and 2000 are both out of range, so that case ends at the fallback of 60.
    for (const Case c : {Case{59.94, 0, 60}, Case{0, 120, 120}, Case{0, 0, 60}, Case{1500, 2000, 60},
                         Case{std::nan(""), 75, 75}, Case{144.2, 0, 144}}) {
        ScreenDescription screen;
        screen.currentRefreshRate = c.current;
        screen.maximumFramesPerSecond = c.maximum;
        EXPECT_EQ(PanelFactsCalculator::refreshRate(screen).hertz(), c.expected) << c.current << " " << c.maximum;
    }
}

TEST(PanelFactsCalculator, modeDescriptionWithoutAUsableBackingSize) {
    DisplayPanel panel({1920, 1080}, {1920, 1080}, {1280, 720}, BackingScale{1.5}, false, RefreshRate::sixtyHertz);
    EXPECT_EQ(modeDescription(panel), "scaled mode, not pixel-exact");
    // A backing size with a side of one pixel is treated like a missing one, so the text names no
    // size.
    panel.surfaceBackingPixelSize = PixelSize{1, 720};
    EXPECT_EQ(modeDescription(panel), "scaled mode, not pixel-exact");
}

TEST(SettledPanelReading, readsAtOnceWithoutFactsLaterWithFactsAndAfterTransitions) {
    const MonotonicInstant t0(10'000'000'000);
    SettledPanelReading reading;
    // With no facts yet there is nothing to keep showing, so the reading is due immediately. Once
    // facts exist it waits 300 ms for changes to settle, and the second flag suppresses it
    // altogether.
    EXPECT_EQ(reading.changed(t0, false, false), t0);
    EXPECT_EQ(reading.changed(t0, false, true), t0 + TimeSpan::milliseconds(300));
    EXPECT_EQ(reading.changed(t0, true, true), std::nullopt);

    reading.transitionStarted(t0);
    // The usual delay would give t0 + 1.3 s; the running transition pushes the reading back to t0
    // + 2 s, and postponement() agrees.
    EXPECT_EQ(reading.changed(t0 + TimeSpan::seconds(1), false, true), t0 + TimeSpan::seconds(2));
    EXPECT_EQ(reading.postponement(t0 + TimeSpan::seconds(1), true), t0 + TimeSpan::seconds(2));
    reading.transitionEnded(t0 + TimeSpan::seconds(3));
    const MonotonicInstant ended = t0 + TimeSpan::seconds(3);
    // The end of a transition starts a fresh 300 ms wait, so a reading attempted 100 ms in is
    // moved to the 300 ms mark. Without facts it is not postponed.
    EXPECT_EQ(reading.postponement(ended + TimeSpan::milliseconds(100), true), ended + TimeSpan::milliseconds(300));
    EXPECT_EQ(reading.postponement(ended + TimeSpan::milliseconds(100), false), std::nullopt);
    // The boundary counts as settled: at exactly 300 ms there is no further postponement, so a
    // reading scheduled for that instant does not reschedule itself.
    EXPECT_EQ(reading.postponement(ended + TimeSpan::milliseconds(300), true), std::nullopt);
}

} // namespace
} // namespace ov::rendering::panel_facts_calculator_test
