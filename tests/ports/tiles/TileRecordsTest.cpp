/*
 * Checks how tile layer types become wire records and when a stream refuses a frame.
 * wireTileLimits and wireTileBlock must fit sizes wider than 32 bits into unsigned 32-bit fields
 * by clamping, and TileOverlayStream::refusal holds a frame's header against the announced block
 * and generation. Each test walks a table and prints the case on failure.
 */
#include "ports/tiles/TileRecords.h"

#include "wire/media/FrameHeader.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::tile_records_test {
namespace {

TEST(TileRecordsTest, TileLimitsClampEachSideToTheUnsigned32BitRange) {
    struct Case {
        PixelSize size;
        wire::WireTileLimits limits;
    };
    // 5,000,000,000 clamps to 4,294,967,295, where a plain cast would wrap to 705,032,704. One
    // past the limit, 4,294,967,296, would wrap to 0. Negative sides become 0.
    const Case cases[] = {
        {{5'000'000'000, -1}, {4'294'967'295U, 0}},
        {{1920, 1080}, {1920, 1080}},
        {{4'294'967'295, 4'294'967'296}, {4'294'967'295U, 4'294'967'295U}},
        {{0, -4'294'967'296}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wireTileLimits(c.size), c.limits) << c.size.width << " x " << c.size.height;
    }
}

TEST(TileRecordsTest, TileBlockFollowsTheProfilesGridModeAndPresentation) {
    struct Case {
        std::string name;
        PixelSize raster;
        TileLayerMode mode;
        TilePresentation presentation;
        wire::WireTileBlock block;
    };
    const Case cases[] = {
        {"full overlay", {1920, 1080}, TileLayerMode::full, TilePresentation::overlay, {1920, 1080, true, true}},
        {"full picture", {1366, 768}, TileLayerMode::full, TilePresentation::picture, {1366, 768, true, false}},
        // Only full mode can present the tiles as the picture: a layer always stores overlay.
        {"layer", {2560, 1600}, TileLayerMode::layer, TilePresentation::picture, {2560, 1600, false, true}},
        {"raster past 32 bits", {5'000'000'000, 64}, TileLayerMode::layer, TilePresentation::overlay,
         {4'294'967'295U, 64, false, true}},
    };
    for (const auto& c : cases) {
        // make may refuse a raster, so the grid is checked before it is dereferenced.
        const auto grid = TileGrid::make(c.raster);
        ASSERT_TRUE(grid) << c.name;
        const TileLayerProfile profile(*grid, c.mode, FrameRate(60), TileTier::fast, false, c.presentation, false, false);
        EXPECT_EQ(wireTileBlock(profile), c.block) << c.name;
    }
}

TEST(TileRecordsTest, StreamRefusesFramesOfOtherGenerationsContentsAndGrids) {
    const TileOverlayStream stream{{1920, 1080, true, true}, {}, CaptureGeneration(5), {64, 64}};
    const auto header = [](std::uint32_t generation, wire::FrameContent content) {
        wire::FrameHeader h;
        h.captureGeneration = generation;
        h.content = std::move(content);
        return h;
    };
    const wire::FrameContent matching{wire::WireTileUpdate{1920, 1080, {}, 0, 0}};
    struct Case {
        std::string name;
        wire::FrameHeader header;
        std::optional<TileRefusal> refusal;
    };
    // The stream is at generation 5. Generation 4 is reported as stale, while 6 counts as a
    // mismatch like wrong content does. The last case differs from the matching one in height
    // alone, 1200 against 1080.
    const Case cases[] = {
        {"matching", header(5, matching), std::nullopt},
        {"older generation", header(4, matching), TileRefusal::staleGeneration},
        {"newer generation", header(6, matching), TileRefusal::doesNotMatchAnnouncement},
        {"video content", header(5, {wire::CompressedPicture{}}), TileRefusal::doesNotMatchAnnouncement},
        {"another grid", header(5, {wire::WireTileUpdate{1920, 1200, {}, 0, 0}}), TileRefusal::doesNotMatchAnnouncement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stream.refusal(c.header), c.refusal) << c.name;
    }
}

} // namespace
} // namespace ov::tile_records_test
