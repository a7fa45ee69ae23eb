// A composer on a surface that draws blocks itself: the blocks travel to the surface as they are,
// each region as its drawing list, and a lost context ends the render with the device-change outcome.
#include "blockvideo/support/ComposerHarness.h"
#include "blockvideo/support/TileUpdates.h"

#include "ports/tiles/BlockTileSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace ov::blockvideo::block_surface_compose_test {
namespace {

using testing::BlockPicture;
using testing::ComposerHarness;
using testing::RecordedAnswers;

constexpr PixelSize raster{232, 140};

/// Answers every upload from a thread of its own with a set outcome, keeping a copy of the blocks
/// it was handed (the store is given back once answered).
class RecordingSurface final : public BlockTileSurface {
public:
    explicit RecordingSurface(BlockUploadOutcome outcome) : outcome_(outcome) {}
    ~RecordingSurface() override {
        for (auto& t : threads_) {
            t.join();
        }
    }

    bool takesBlocks() const override { return true; }
    void upload(BlockTileUpload blocks, Completion done) override {
        std::lock_guard lock(mutex_);
        Received copy{blocks.grid, {}, *blocks.tiles};
        for (const std::int64_t tile : *blocks.tiles) {
            const std::size_t bytes = static_cast<std::size_t>(blocks.grid.blockCount(tile) * TileGrid::bytesPerBlock);
            const std::uint8_t* slot = blocks.store.get() + static_cast<std::size_t>(tile) * TileGrid::bytesPerFullTile;
            copy.blocks.emplace_back(slot, slot + bytes);
        }
        received_.push_back(std::move(copy));
        threads_.emplace_back([outcome = outcome_, done = std::move(done), store = std::move(blocks.store)]() mutable {
            store.reset();
            done(outcome);
        });
    }

    struct Received {
        TileGrid grid;
        std::vector<std::vector<std::uint8_t>> blocks;
        std::vector<std::int64_t> tiles;
    };
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    BlockUploadOutcome outcome_;
    std::mutex mutex_;
    std::vector<Received> received_;
    std::vector<std::thread> threads_;
};

/// The blocks of `tile` in the picture's raster, row by row, as a slot of the store holds them.
std::vector<std::uint8_t> tileBlocks(const BlockPicture& picture, std::int64_t tile) {
    const TileGrid& grid = picture.grid;
    const TileCoordinate at = grid.coordinate(tile);
    const TileBlocks blocks = grid.blocks(tile);
    std::vector<std::uint8_t> out;
    for (std::int64_t row = 0; row < blocks.rows; ++row) {
        const std::int64_t blockRow = at.row * (TileGrid::tileSide / TileGrid::blockSide) + row;
        const std::int64_t blockColumn = at.column * (TileGrid::tileSide / TileGrid::blockSide);
        const auto* from = picture.blocks.data() + (blockRow * grid.blockColumns() + blockColumn) * 16;
        out.insert(out.end(), from, from + blocks.columns * 16);
    }
    return out;
}

TEST(BlockSurfaceComposeTest, handsTheBlocksAsTheyAreAndEachRegionAsTheQuadsOfItsTiles) {
    const auto surface = std::make_shared<RecordingSurface>(BlockUploadOutcome::completed);
    TileComposer::Options options;
    options.paint = [] { return TilePaint{{0.9F, 0.1F, 0.2F, 0.25F}, {}, {}}; };
    ComposerHarness harness(options);
    harness.composer->drawOn(surface);
    harness.prepare(ComposerHarness::stream(raster, true, true, raster));
    const auto picture = BlockPicture::make(raster);
    // An interior tile, a cut edge tile and the cut corner.
    const std::vector<std::int64_t> sent{0, 3, 11};
    ASSERT_EQ(harness.send(picture.update(TileBitmap(picture.grid.tileCount(), sent), 4, 2)), std::nullopt);
    const auto answer = harness.answers->next();
    ASSERT_TRUE(answer.has_value());
    const auto* composed = std::get_if<RecordedAnswers::Composed>(&*answer);
    ASSERT_NE(composed, nullptr) << "the render on the surface did not compose";
    const auto received = surface->received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].tiles, sent);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[0].blocks[i], tileBlocks(picture, sent[i])) << "tile " << sent[i];
    }
    const auto& regions = std::get<OverlayContent::Regions>(composed->picture.content.value).regions;
    ASSERT_FALSE(regions.empty());
    std::size_t quads = 0;
    for (const OverlayRegion& region : regions) {
        ASSERT_NE(region.contents, nullptr);
        const auto* drawing = dynamic_cast<const BlockTileDrawing*>(region.contents->pixelBuffer().get());
        ASSERT_NE(drawing, nullptr) << "a region was drawn on the processor";
        EXPECT_EQ(drawing->size(), (PixelSize{region.rect.width, region.rect.height}));
        EXPECT_FALSE(drawing->smooth());
        for (const BlockTileQuad& quad : drawing->tiles()) {
            EXPECT_EQ(quad.tint[3], 0.25F);
            // Each quad shows exactly its tile's texels at the same place of the drawable.
            EXPECT_EQ(quad.destination[0] + static_cast<float>(region.rect.x), quad.source[0]);
            EXPECT_EQ(quad.destination[1] + static_cast<float>(region.rect.y), quad.source[1]);
            ++quads;
        }
    }
    EXPECT_EQ(quads, sent.size());

    // The next update uploads only its own tile, from the other store, and still draws all four.
    ASSERT_EQ(harness.send(picture.update(TileBitmap(picture.grid.tileCount(), std::vector<std::int64_t>{1}), 5)),
              std::nullopt);
    const auto second = harness.answers->next();
    ASSERT_TRUE(second && std::holds_alternative<RecordedAnswers::Composed>(*second));
    const auto again = surface->received();
    ASSERT_EQ(again.size(), 2U);
    EXPECT_EQ(again[1].tiles, std::vector<std::int64_t>{1});
    EXPECT_EQ(again[1].blocks[0], tileBlocks(picture, 1));
    EXPECT_EQ(std::get<RecordedAnswers::Composed>(*second).picture.validTiles, 4);
}

TEST(BlockSurfaceComposeTest, aLostContextFailsTheStreamAsAChangedDeviceAndForgetsWhatTheTextureHeld) {
    const auto surface = std::make_shared<RecordingSurface>(BlockUploadOutcome::contextLost);
    ComposerHarness harness;
    harness.composer->drawOn(surface);
    harness.prepare(ComposerHarness::stream(raster, true, true, raster));
    const auto picture = BlockPicture::make(raster);
    ASSERT_EQ(harness.send(picture.update(TileBitmap(picture.grid.tileCount(), std::vector<std::int64_t>{0, 5}), 4)),
              std::nullopt);
    const auto answer = harness.answers->next();
    ASSERT_TRUE(answer.has_value());
    const auto* failure = std::get_if<TileAssemblyFailure>(&*answer);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->which(), TileAssemblyFailure::Case::deviceChanged);
    // The texture went with the context: a later update must upload its tiles again, and nothing
    // of the lost ones counts as shown.
    ASSERT_EQ(harness.send(picture.update(TileBitmap(picture.grid.tileCount(), std::vector<std::int64_t>{5}), 6)),
              std::nullopt);
    const auto next = harness.answers->next();
    ASSERT_TRUE(next.has_value());
    ASSERT_NE(std::get_if<TileAssemblyFailure>(&*next), nullptr);
    const auto received = surface->received();
    ASSERT_EQ(received.size(), 2U);
    EXPECT_EQ(received[1].tiles, std::vector<std::int64_t>{5});
}

} // namespace
} // namespace ov::blockvideo::block_surface_compose_test
