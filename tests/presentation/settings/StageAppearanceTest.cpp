/*
 * Checks the symbols and background colour of the stage, and that gatherTiles empties a list of
 * windows into one list, in window order.
 */
#include "presentation/settings/StageAppearance.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace ov::presentation::stage_appearance_test {
namespace {

TEST(StageAppearanceTest, LayoutSymbolsAndBackground) {
    EXPECT_EQ(symbolName(StageLayout::separate), "rectangle.stack");
    EXPECT_EQ(symbolName(StageLayout::sideBySide), "rectangle.split.2x1");
    EXPECT_EQ(StageBackground::colour, (SRGBColour{0, 0, 0, 1}));
}

struct Tile {};

struct Window {
    std::vector<Tile*> tiles;
    // Hands out the list and leaves an empty one, so a second call cannot return the same tiles.
    std::vector<Tile*> takeTiles() { return std::exchange(tiles, {}); }
};

TEST(StageAppearanceTest, GatheringMovesEveryTileOnceInWindowOrder) {
    Tile a, b, c, k;
    Window kept{{&k}}, first{{&a, &b}}, empty, second{{&c}};
    std::vector<Window*> none;
    EXPECT_TRUE(gatherTiles<Window>(none).empty());

    std::vector<Window*> others{&first, &empty, &second};
    // Taken before the others are gathered, so the kept window's own tile k comes first.
    auto joined = kept.takeTiles();
    const auto gathered = gatherTiles<Window>(others);
    joined.insert(joined.end(), gathered.begin(), gathered.end());
    EXPECT_EQ(joined, (std::vector<Tile*>{&k, &a, &b, &c}));
    EXPECT_TRUE(first.tiles.empty());
    EXPECT_TRUE(second.tiles.empty());
}

} // namespace
} // namespace ov::presentation::stage_appearance_test
