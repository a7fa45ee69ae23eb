// A composer on a surface that draws blocks itself: the blocks travel to the surface as they are,
// each region as its drawing list, and a lost context ends the render with the device-change outcome.
#include "blockvideo/support/ComposerHarness.h"
#include "blockvideo/support/TileUpdates.h"

#include "ports/tiles/BlockTileSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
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

/// Keeps every upload it is handed, and answers one only when the test releases it (from the
/// test's thread, so never from inside `upload`).
class HeldSurface final : public BlockTileSurface {
public:
    struct Held {
        std::shared_ptr<const std::uint8_t[]> store;
        std::vector<std::int64_t> tiles;
        Completion done;
    };

    bool takesBlocks() const override { return true; }
    void upload(BlockTileUpload blocks, Completion done) override {
        {
            std::lock_guard lock(mutex_);
            held_.push_back(Held{std::move(blocks.store), *blocks.tiles, std::move(done)});
        }
        arrived_.notify_all();
    }

    /// Upload `index` (from 0), once it has arrived; none within a generous wait.
    std::optional<Held> waitFor(std::size_t index) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return held_.size() > index; })) {
            return std::nullopt;
        }
        return Held{held_[index].store, held_[index].tiles, nullptr};
    }
    void release(std::size_t index, BlockUploadOutcome outcome) {
        Completion done;
        {
            std::lock_guard lock(mutex_);
            done = std::move(held_[index].done);
        }
        done(outcome);
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Held> held_;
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

/// The bytes `store` holds for `tile` of `grid`.
std::vector<std::uint8_t> slotBytes(const std::shared_ptr<const std::uint8_t[]>& store, const TileGrid& grid,
                                    std::int64_t tile) {
    const std::uint8_t* slot = store.get() + static_cast<std::size_t>(tile) * TileGrid::bytesPerFullTile;
    return {slot, slot + static_cast<std::size_t>(grid.blockCount(tile) * TileGrid::bytesPerBlock)};
}

TEST(BlockSurfaceComposeTest, blocksArrivingWhileAnUploadIsOutGoToTheOtherStoreAndTheNextUpload) {
    const auto surface = std::make_shared<HeldSurface>();
    ComposerHarness harness;
    harness.composer->drawOn(surface);
    harness.prepare(ComposerHarness::stream(raster, true, true, raster));
    const auto first = BlockPicture::make(raster);
    const auto second = BlockPicture::make(raster, 7);
    const TileBitmap tileZero(first.grid.tileCount(), std::vector<std::int64_t>{0});
    ASSERT_NE(tileBlocks(first, 0), tileBlocks(second, 0)) << "the two pictures must differ to tell their blocks apart";

    ASSERT_EQ(harness.send(first.update(tileZero, 4)), std::nullopt);
    const auto out = surface->waitFor(0);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->tiles, std::vector<std::int64_t>{0});
    ASSERT_EQ(slotBytes(out->store, first.grid, 0), tileBlocks(first, 0));

    // Newer blocks of the same tile come while the surface still reads the first store. The
    // release is posted behind them, so they are decoded while the upload is out.
    ASSERT_EQ(harness.send(second.update(tileZero, 5)), std::nullopt);
    surface->release(0, BlockUploadOutcome::completed);
    const auto next = surface->waitFor(1);
    ASSERT_TRUE(next.has_value()) << "the blocks that came during the upload were never uploaded";
    EXPECT_NE(next->store.get(), out->store.get());
    EXPECT_EQ(next->tiles, std::vector<std::int64_t>{0});
    EXPECT_EQ(slotBytes(next->store, second.grid, 0), tileBlocks(second, 0));
    EXPECT_EQ(slotBytes(out->store, first.grid, 0), tileBlocks(first, 0))
        << "blocks were written into the store the surface was reading";
    surface->release(1, BlockUploadOutcome::completed);

    for (int i = 0; i < 2; ++i) {
        const auto answer = harness.answers->next();
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(std::holds_alternative<RecordedAnswers::Composed>(*answer)) << "answer " << i;
    }
}

TEST(BlockSurfaceComposeTest, aDrawingListAPresenterStillHoldsIsNeverFilledAgain) {
    const auto surface = std::make_shared<RecordingSurface>(BlockUploadOutcome::completed);
    ComposerHarness harness;
    harness.composer->drawOn(surface);
    harness.prepare(ComposerHarness::stream(raster, true, true, raster));
    const auto picture = BlockPicture::make(raster);
    const auto regionOf = [](const RecordedAnswers::Composed& composed) {
        const auto& regions = std::get<OverlayContent::Regions>(composed.picture.content.value).regions;
        return regions.empty() ? nullptr : regions.front().contents;
    };
    ASSERT_EQ(harness.send(picture.update(TileBitmap(picture.grid.tileCount(), std::vector<std::int64_t>{0}), 4)),
              std::nullopt);
    const auto answer = harness.answers->next();
    ASSERT_TRUE(answer && std::holds_alternative<RecordedAnswers::Composed>(*answer));
    // A presenter keeps showing the first drawing while the region is drawn again and again.
    const auto held = regionOf(std::get<RecordedAnswers::Composed>(*answer));
    ASSERT_NE(held, nullptr);
    const auto* heldDrawing = dynamic_cast<const BlockTileDrawing*>(held->pixelBuffer().get());
    ASSERT_NE(heldDrawing, nullptr);
    const std::vector<BlockTileQuad> shown = heldDrawing->tiles();
    ASSERT_EQ(shown.size(), 1U);
    std::vector<const PixelBuffer*> drawn;
    for (std::int64_t tile = 1; tile <= 3; ++tile) {
        ASSERT_EQ(harness.send(picture.update(TileBitmap(picture.grid.tileCount(), std::vector<std::int64_t>{tile}),
                                              static_cast<std::uint64_t>(4 + tile))),
                  std::nullopt);
        const auto next = harness.answers->next();
        ASSERT_TRUE(next && std::holds_alternative<RecordedAnswers::Composed>(*next));
        const auto contents = regionOf(std::get<RecordedAnswers::Composed>(*next));
        ASSERT_NE(contents, nullptr);
        const auto* drawing = dynamic_cast<const BlockTileDrawing*>(contents->pixelBuffer().get());
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(drawing->tiles().size(), static_cast<std::size_t>(tile + 1));
        drawn.push_back(drawing);
    }
    EXPECT_TRUE(std::find(drawn.begin(), drawn.end(), heldDrawing) == drawn.end());
    ASSERT_EQ(heldDrawing->tiles().size(), shown.size()) << "the held drawing was filled again";
    EXPECT_EQ(heldDrawing->tiles()[0].destination, shown[0].destination);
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
