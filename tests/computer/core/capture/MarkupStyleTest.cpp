/*
 * Checks how colours, stroke sizes and tools are turned into stored text and read back, and how
 * saved settings become a style. Parsing one value reports bad text as nullopt, whereas building a
 * style from settings replaces a bad value with a default, so damaged settings still give a usable
 * style. Sizes are whole strokes from 1 to 10, from which text, highlighter, badge and pixel block
 * sizes follow.
 */
#include "computer/core/capture/MarkupStyle.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::computer::markup_style_test {
namespace {

TEST(MarkupStyle, Colours) {
    EXPECT_EQ(MarkColour::of(255, 59, 48), MarkColour::swatch(0));
    // A stored hex value stays a custom colour even when its channels equal a swatch; only of()
    // maps those channels to the swatch.
    EXPECT_NE(MarkColour::fromStored("#FF3B30"), MarkColour::swatch(0));
    EXPECT_EQ(MarkColour::fromStored("#FF3B30"), MarkColour::custom(255, 59, 48));
    EXPECT_EQ(MarkColour::custom(1, 2, 171).stored(), "#0102AB");
    EXPECT_EQ(MarkColour::fromStored("#0102ab"), MarkColour::custom(1, 2, 171));
    // Exactly six hex digits after the # are needed, a sign is not a digit, and names are
    // case-sensitive.
    for (const auto* bad : {"#12345", "FF3B30", "#12345G", "#+12345", "", "Red"}) {
        EXPECT_EQ(MarkColour::fromStored(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(MarkColour::fromStored("purple"), MarkColour::swatch(5));
    EXPECT_EQ(MarkColour::swatch(12).stored(), "white");
    EXPECT_EQ(MarkColour::swatch(12).rgba(), (MarkRGBA{1, 1, 1, 1}));
    // A negative index still yields a colour instead of failing.
    EXPECT_EQ(MarkColour::swatch(-1).stored(), "red");
    EXPECT_DOUBLE_EQ(MarkColour::swatch(7).rgba().luminance(), 1);
    // A bright colour gets half-transparent black as its contrast, a dark one gets white at 0.7.
    EXPECT_EQ(MarkColour::swatch(7).rgba().contrast(), (MarkRGBA{0, 0, 0, 0.5}));
    EXPECT_LT(MarkColour::swatch(4).rgba().luminance(), 0.5);
    EXPECT_EQ(MarkColour::swatch(4).rgba().contrast(), (MarkRGBA{1, 1, 1, 0.7}));
}

TEST(MarkupStyle, Sizes) {
    struct Case {
        double stroke;
        double expected;
    };
    // Strokes are rounded, then held within 1 to 10. NaN compares false with any bound, so it
    // needs its own rule and becomes 1.
    const Case cases[] = {{2.5, 3}, {0.2, 1}, {42, 10}, {-3, 1}, {std::numeric_limits<double>::quiet_NaN(), 1},
                          {std::numeric_limits<double>::infinity(), 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(MarkSize(c.stroke).stroke(), c.expected) << c.stroke;
    }
    EXPECT_EQ(MarkSize::fromStored("3.6")->stroke(), 4);
    EXPECT_EQ(MarkSize::fromStored("large"), MarkSize::large);
    EXPECT_EQ(MarkSize::fromStored("huge"), std::nullopt);
    // Text must give a finite number, although the constructor accepts infinity as 10.
    EXPECT_EQ(MarkSize::fromStored("inf"), std::nullopt);
    EXPECT_EQ(MarkSize::medium.stored(), "4");
    EXPECT_EQ(MarkSize(1).textSize(), 11);
    EXPECT_EQ(MarkSize(10).textSize(), 44);
    EXPECT_EQ(MarkSize::small.highlighterWidth(), 12);
    EXPECT_EQ(MarkSize::large.badgeDiameter(), 40);
    EXPECT_EQ(MarkSize(10).pixelBlock(), 34);
    EXPECT_EQ(MarkSize::medium.pixelBlock(), 18);
}

TEST(MarkupStyle, ToolsAndSettings) {
    EXPECT_EQ(markupTool('r'), MarkupTool::rectangle);
    EXPECT_EQ(markupTool('R'), MarkupTool::rectangle);
    EXPECT_EQ(markupTool('X'), std::nullopt);
    EXPECT_EQ(key(MarkupTool::pixelate), 'B');
    ScreenshotSettings settings;
    EXPECT_EQ(markupStyle(settings), (MarkupStyle{MarkColour::swatch(0), MarkSize::medium, TextLook::plain}));
    // Each setting falls back on its own: the unknown colour gives swatch 0 while the size and
    // look are still applied.
    settings.markColour = "bogus";
    settings.markSize = "7";
    settings.textLook = "label";
    EXPECT_EQ(markupStyle(settings), (MarkupStyle{MarkColour::swatch(0), MarkSize::large, TextLook::label}));
    // A known tool that is not a shape falls back just like an unknown name.
    settings.shapeTool = "pencil";
    EXPECT_EQ(markupShapeTool(settings), MarkupTool::rectangle);
    settings.shapeTool = "nothing";
    EXPECT_EQ(markupShapeTool(settings), MarkupTool::rectangle);
    settings.shapeTool = "oval";
    EXPECT_EQ(markupShapeTool(settings), MarkupTool::oval);
}

} // namespace
} // namespace ov::computer::markup_style_test
