/*
 * Checks the quality, menu and accessibility texts by calling the wording functions with chosen
 * values and comparing the exact English result. One test checks the size and ends of both key
 * tables and that each key has a text. The quality tests cover which of several competing facts a
 * description mentions, and when a recommendation is given at all. The menu test covers titles
 * that depend on a probe's kind and on the data it carries.
 */
#include "text/MenuWording.h"
#include "text/QualityWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::quality_and_menu_wording_test {
namespace {

TEST(QualityWordingTest, KeyTablesHaveTheirCountsAndEnglishTexts) {
    EXPECT_EQ(QualityWording::keys().size(), 20u);
    EXPECT_EQ(QualityWording::keys().front(), "quality.title");
    EXPECT_EQ(QualityWording::keys().back(), "quality.encoderLimit");
    EXPECT_EQ(MenuWording::keys().size(), 31u);
    EXPECT_EQ(MenuWording::keys().front(), "menu.about");
    EXPECT_EQ(MenuWording::keys().back(), "menu.logOutToUseThisMac");
    // The braced list only compiles while both classes return the same type from keys().
    for (const auto& keys : {QualityWording::keys(), MenuWording::keys()}) {
        for (const auto key : keys) {
            EXPECT_NE(TextCatalog::own().string(key), key);
        }
    }
}

TEST(QualityWordingTest, OptionDescriptionsPreferRestrictionThenLimitThenNote) {
    using L = QualityLevel;
    const auto available = QualityAvailability::available();
    const auto slow = QualityAvailability::unavailable(QualityRestriction::linkTooSlowForLossless);
    // A restriction, a note and a limit are all passed here, and only the restriction's sentence
    // comes back.
    EXPECT_EQ(QualityWording::optionDescription(L::highest, slow, QualityNote::linkMeasuredSlower, L::high, "Tab",
                                                std::nullopt),
              "Highest needs a faster connection.");
    // With the restriction gone, the encoder limit wins over the note, and the level's own
    // description is left out too.
    EXPECT_EQ(QualityWording::optionDescription(L::highest, available, QualityNote::linkMeasuredSlower, L::high, "Tab",
                                                std::nullopt),
              "Limited to High by the computer’s video encoder.");
    // With neither restriction nor limit, the note is added after the level's description instead
    // of replacing it.
    EXPECT_EQ(QualityWording::optionDescription(L::medium, available, QualityNote::linkMeasuredSlower, std::nullopt,
                                                "Tab", std::nullopt),
              "A balance of sharpness and smoothness. The connection measured slower than Medium needs.");
    // With no note either, the description stands alone, and the Windows platform makes the
    // computer “your PC”.
    EXPECT_EQ(QualityWording::optionDescription(L::high, available, std::nullopt, std::nullopt, "Tab",
                                                ComputerPlatform::windows),
              "Sharp text and smooth motion on a fast connection to your PC.");
    // The first reason names both the level and the display; the second uses only the display's
    // name, though a level is passed as well.
    EXPECT_EQ(QualityWording::unavailableReason(QualityRestriction::rawFailedWithDisplay, L::highest, "Tab"),
              "Highest didn’t work with Tab.");
    EXPECT_EQ(QualityWording::unavailableReason(QualityRestriction::displayCannotDecode, L::high, "Tab"),
              "Tab can’t use this connection mode");
}

TEST(QualityWordingTest, RecommendationAndSuggestion) {
    using L = QualityLevel;
    // The sentence names the second level. A step up says the connection can handle it, a step
    // down recommends it, and equal levels give nothing.
    EXPECT_EQ(QualityWording::recommendation(L::high, L::high), std::nullopt);
    EXPECT_EQ(QualityWording::recommendation(L::low, L::high), "This connection can handle High.");
    EXPECT_EQ(QualityWording::recommendation(L::highest, L::medium), "Medium is recommended for this connection.");
    // Both kinds of suggestion share one form of title, which names the level to switch to.
    EXPECT_EQ(QualityWording::suggestionTitle(QualitySuggestion::switchDown(L::medium)), "Switch to Medium");
    EXPECT_EQ(QualityWording::suggestionTitle(QualitySuggestion::useRecommended(L::high)), "Switch to High");
    EXPECT_EQ(QualityWording::named(L::highest), "Highest quality");
}

TEST(MenuWordingTest, ProbeTitlesAndAccessibilityTexts) {
    // A frame dump without a sequence number is titled for the next frame; with one, the number is
    // written without digit grouping.
    EXPECT_EQ(MenuWording::probeTitle({DebugProbe::FrameDump{}}), "Dump Next Frame");
    EXPECT_EQ(MenuWording::probeTitle({DebugProbe::FrameDump{FrameSequenceNumber(123456)}}), "Dump Frame 123456");
    EXPECT_EQ(MenuWording::probeTitle({DebugProbe::WindowSnapshot{std::string("Studio")}}), "Save Window Snapshot");
    // The flag picks the verb: true gives Start here, and false gives Stop for the tint.
    EXPECT_EQ(MenuWording::probeTitle({DebugProbe::FrameTrace{true}}), "Start Frame Trace");
    EXPECT_EQ(MenuWording::probeTitle({DebugProbe::TileTint{false}}), "Stop Tinting Tiles");
    // A probe may have no title, and then the result is empty rather than a placeholder.
    EXPECT_EQ(MenuWording::probeTitle({DebugProbe::AccountFacts{}}), std::nullopt);
    EXPECT_EQ(MenuWording::quitTitle(), "Quit Orvane");
    EXPECT_EQ(MenuWording::settingsTitle(), "Settings…");
    // Both numbers are above 999, so digit grouping such as 1,200 would fail here.
    EXPECT_EQ(AccessibilityWording::stepProgress(1200, 3000), "Step 1200 of 3000");
    EXPECT_EQ(AccessibilityWording::linkConnectedValue(LinkKind::ethernet), "Connected via Ethernet");
    EXPECT_EQ(AccessibilityWording::linkNotConnectedValue(), "Not connected");
    EXPECT_EQ(AccessibilityWording::disclosureLabel("Tab"), "Options for Tab");
    EXPECT_EQ(AccessibilityWording::speedTestProgressLabel(), "Testing the connection…");
}

} // namespace
} // namespace ov::quality_and_menu_wording_test
