#include "blockvideo/TileComposer.h"

#include "blockvideo/probe/BlockDecodeProbeRun.h"
#include "blockvideo/support/ComposerHarness.h"
#include "blockvideo/support/TileUpdates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <future>
#include <set>

namespace ov::blockvideo::tile_composer_test {
namespace {

using testing::BlockPicture;
using testing::ComposerHarness;
using testing::RecordedAnswers;
using Case = TileAssemblyFailure::Case;

constexpr PixelSize composerRaster{200, 150}; // 4 × 3 tiles, edge tiles on the right and bottom

const OverlayPicture* composedPicture(const std::optional<RecordedAnswers::Answer>& answer) {
    if (!answer) {
        return nullptr;
    }
    if (const auto* composed = std::get_if<RecordedAnswers::Composed>(&*answer)) {
        return &composed->picture;
    }
    return nullptr;
}

/// The first pixel (as "x,y") where the read-back overlay differs from the reference inside `tiles`
/// or from transparent outside them; empty when none does.
std::string overlayDifference(const OverlayPicture& overlay, const BlockPicture& picture, const TileBitmap& tiles) {
    const auto pixels = ProcessorBlockDecodeProbe::readBack(overlay);
    if (!pixels) {
        return "unreadable";
    }
    const PixelSize raster = picture.grid.raster();
    for (std::int64_t y = 0; y < raster.height; ++y) {
        for (std::int64_t x = 0; x < raster.width; ++x) {
            const std::int64_t tile = (y / 64) * picture.grid.columns() + x / 64;
            const std::uint8_t* got = &(*pixels)[static_cast<std::size_t>((y * raster.width + x) * 4)];
            static constexpr std::uint8_t transparent[4] = {0, 0, 0, 0};
            const std::uint8_t* want = tiles.contains(tile)
                                           ? &picture.bgra[static_cast<std::size_t>(y) * picture.stride() +
                                                           static_cast<std::size_t>(x) * 4]
                                           : transparent;
            if (!std::equal(got, got + 4, want)) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

TEST(TileComposerTest, composesAnUpdateIntoTheReferencePixelsInsideItsTilesAndTransparencyElsewhere) {
    ComposerHarness harness;
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    const auto picture = BlockPicture::make(composerRaster);
    const TileBitmap tiles(picture.grid.tileCount(), std::vector<std::int64_t>{0, 3, 5, 11});
    ASSERT_EQ(harness.send(picture.update(tiles, 4, 2)), std::nullopt);
    const auto answer = harness.answers->next();
    const OverlayPicture* overlay = composedPicture(answer);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->sequence, FrameSequenceNumber(4));
    EXPECT_EQ(overlay->size, composerRaster);
    EXPECT_EQ(overlay->validTiles, 4);
    EXPECT_EQ(overlayDifference(*overlay, picture, tiles), "");
}

TEST(TileComposerTest, holdsItsOutputOnlyWeaklyBeforeAndAfterAnAnswer) {
    // The output is the picture pipeline: a composer that kept it would keep a released pipeline alive.
    ComposerHarness harness;
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    EXPECT_EQ(harness.answers.use_count(), 1) << "prepare kept the output";
    const auto picture = BlockPicture::make(composerRaster);
    const TileBitmap tiles(picture.grid.tileCount(), std::vector<std::int64_t>{0});
    ASSERT_EQ(harness.send(picture.update(tiles, 1)), std::nullopt);
    ASSERT_NE(composedPicture(harness.answers->next()), nullptr);
    // The thread that answered holds the output while it calls it, and lets go just after.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (harness.answers.use_count() != 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(harness.answers.use_count(), 1) << "an answer kept the output";
}

TEST(TileComposerTest, drawsRegionsSideBySideWithWholeRegionsAndPartlyCoveredOnesAsOneThreadWould) {
    // 17 × 9 tiles in 3 × 2 regions: the first region whole, the others each with a few tiles, so
    // whole and partly covered region surfaces are drawn together on the composer's threads.
    constexpr PixelSize raster{1088, 576};
    TileComposer::Options options;
    options.decodeThreads = 3;
    ComposerHarness harness(options);
    harness.prepare(ComposerHarness::stream(raster, true, true, raster));
    const auto picture = BlockPicture::make(raster, 3);
    std::vector<std::int64_t> chosen;
    const std::int64_t columns = picture.grid.columns();
    for (std::int64_t row = 0; row < picture.grid.rows(); ++row) {
        for (std::int64_t column = 0; column < columns; ++column) {
            const bool firstRegion = row < 8 && column < 8;
            if (firstRegion || (row * columns + column) % 7 == 0) {
                chosen.push_back(row * columns + column);
            }
        }
    }
    const TileBitmap tiles(picture.grid.tileCount(), chosen);
    ASSERT_EQ(harness.send(picture.update(tiles, 2, 3)), std::nullopt);
    const auto answer = harness.answers->next();
    const OverlayPicture* overlay = composedPicture(answer);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->validTiles, static_cast<std::int64_t>(chosen.size()));
    EXPECT_EQ(overlayDifference(*overlay, picture, tiles), "");
}

/// The first pixel (as "x,y") where the read-back overlay differs from the newest layer holding the
/// pixel's tile, or from transparent where none does; empty when none differs. With `listedOnly` only
/// the pixels of the regions the overlay lists are compared.
struct Layer {
    const BlockPicture* picture;
    TileBitmap tiles;
};
std::string layeredDifference(const OverlayPicture& overlay, const TileGrid& grid, const std::vector<Layer>& layers,
                              bool listedOnly = false) {
    const auto pixels = ProcessorBlockDecodeProbe::readBack(overlay);
    if (!pixels) {
        return "unreadable";
    }
    const auto listed = [&](std::int64_t x, std::int64_t y) {
        const auto* regions = std::get_if<OverlayContent::Regions>(&overlay.content.value);
        return regions == nullptr || std::any_of(regions->regions.begin(), regions->regions.end(), [&](const auto& r) {
                   return x >= r.rect.x && x < r.rect.x + r.rect.width && y >= r.rect.y && y < r.rect.y + r.rect.height;
               });
    };
    const PixelSize raster = grid.raster();
    for (std::int64_t y = 0; y < raster.height; ++y) {
        for (std::int64_t x = 0; x < raster.width; ++x) {
            if (listedOnly && !listed(x, y)) {
                continue;
            }
            const std::int64_t tile = (y / 64) * grid.columns() + x / 64;
            static constexpr std::uint8_t transparent[4] = {0, 0, 0, 0};
            const std::uint8_t* want = transparent;
            for (const Layer& layer : layers) {
                if (layer.tiles.contains(tile)) {
                    want = &layer.picture->bgra[static_cast<std::size_t>(y) * layer.picture->stride() +
                                                static_cast<std::size_t>(x) * 4];
                }
            }
            const std::uint8_t* got = &(*pixels)[static_cast<std::size_t>((y * raster.width + x) * 4)];
            if (!std::equal(got, got + 4, want)) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

TEST(TileComposerTest, drawsTheTilesOfEarlierUpdatesBesideTheNewOnesOnAnyNumberOfThreads) {
    // 17 × 9 tiles in 3 × 2 regions. The second update lands in every region, replaces some tiles of
    // the first and leaves others: each region is drawn from new tiles and tiles decoded before.
    constexpr PixelSize raster{1088, 576};
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        TileComposer::Options options;
        options.decodeThreads = threads;
        ComposerHarness harness(options);
        harness.prepare(ComposerHarness::stream(raster, true, true, raster));
        const auto first = BlockPicture::make(raster, 0);
        const auto second = BlockPicture::make(raster, 11);
        std::vector<std::int64_t> early;
        std::vector<std::int64_t> late;
        for (std::int64_t tile = 0; tile < first.grid.tileCount(); ++tile) {
            if (tile % 3 == 0 || tile < 40) {
                early.push_back(tile);
            }
            if (tile % 3 == 1 || tile % 6 == 0) {
                late.push_back(tile);
            }
        }
        const TileBitmap earlyTiles(first.grid.tileCount(), early);
        const TileBitmap lateTiles(first.grid.tileCount(), late);
        ASSERT_EQ(harness.send(first.update(earlyTiles, 2, 3)), std::nullopt);
        ASSERT_NE(composedPicture(harness.answers->next()), nullptr);
        ASSERT_EQ(harness.send(second.update(lateTiles, 3, 2)), std::nullopt);
        const auto answer = harness.answers->next();
        const OverlayPicture* overlay = composedPicture(answer);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->validTiles, earlyTiles.unionWith(lateTiles).count());
        EXPECT_EQ(layeredDifference(*overlay, first.grid, {{&first, earlyTiles}, {&second, lateTiles}}), "");
    }
}

TEST(TileComposerTest, drawsTheWholePictureOnceEveryTileIsValidWhenTilesAreThePicture) {
    ComposerHarness harness;
    harness.prepare(ComposerHarness::stream(composerRaster, true, false, composerRaster));
    const auto picture = BlockPicture::make(composerRaster, 5);
    ASSERT_EQ(harness.send(picture.update(picture.grid.allTiles(), 1, 4)), std::nullopt);
    const auto answer = harness.answers->next();
    const OverlayPicture* overlay = composedPicture(answer);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(std::holds_alternative<OverlayContent::Whole>(overlay->content.value));
    EXPECT_EQ(overlayDifference(*overlay, picture, picture.grid.allTiles()), "");
}

TEST(TileComposerTest, scalesTheOverlayDownToTheStageTile) {
    ComposerHarness harness;
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, {100, 100}));
    const auto picture = BlockPicture::make(composerRaster);
    ASSERT_EQ(harness.send(picture.update(picture.grid.allTiles(), 2)), std::nullopt);
    const auto answer = harness.answers->next();
    const OverlayPicture* overlay = composedPicture(answer);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->size, (PixelSize{100, 75}));
    const auto pixels = ProcessorBlockDecodeProbe::readBack(*overlay);
    ASSERT_TRUE(pixels);
    for (std::size_t i = 3; i < pixels->size(); i += 4) {
        ASSERT_EQ((*pixels)[i], 255) << "pixel " << i / 4 << " is not covered by a tile";
    }
}

TEST(TileComposerTest, refusesUpdatesThatAreNotForThePreparedStream) {
    ComposerHarness harness;
    const auto picture = BlockPicture::make(composerRaster);
    const auto other = BlockPicture::make({300, 150});
    EXPECT_EQ(harness.send(picture.update(picture.grid.allTiles(), 1, 1, 5)), TileRefusal::notPrepared);

    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster, 5));
    struct Row {
        const char* what;
        WrittenTileUpdate update;
        TileRefusal refusal;
    };
    const std::vector<Row> rows{
        {"an older capture generation", picture.update(picture.grid.allTiles(), 1, 1, 4), TileRefusal::staleGeneration},
        {"a newer capture generation", picture.update(picture.grid.allTiles(), 1, 1, 6),
         TileRefusal::doesNotMatchAnnouncement},
        {"another raster", other.update(other.grid.allTiles(), 1, 1, 5), TileRefusal::doesNotMatchAnnouncement},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(harness.send(row.update), row.refusal);
    }

    SCOPED_TRACE("generations compare wrapping at 32 bits");
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster, 0));
    EXPECT_EQ(harness.send(picture.update(picture.grid.allTiles(), 1, 1, 0xFFFF'FFFF)), TileRefusal::staleGeneration);
}

TEST(TileComposerTest, refusesStreamsItCannotTakeAndKeepsTheStreamPreparedBefore) {
    ComposerHarness harness({PixelSize{1920, 1080}, 2, {}});
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    struct Row {
        const char* what;
        TileOverlayStream stream;
    };
    const std::vector<Row> rows{
        {"neither skip nor overlay", ComposerHarness::stream(composerRaster, false, false, composerRaster)},
        {"a stage tile without pixels", ComposerHarness::stream(composerRaster, true, true, {0, 100})},
        {"a raster past the largest side", ComposerHarness::stream({20000, 100}, true, true, {100, 100})},
        {"a raster larger than this display offered", ComposerHarness::stream({2560, 1440}, true, true, {100, 100})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        try {
            harness.prepare(row.stream);
            ADD_FAILURE() << "prepared";
        } catch (const TileAssemblyFailure& failure) {
            EXPECT_EQ(failure.which(), Case::unsupportedStream);
        }
    }
    // The display offered 1920 × 1080; a portrait stream of that size fits.
    EXPECT_NO_THROW(harness.prepare(ComposerHarness::stream({1080, 1920}, true, true, {100, 100})));
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    const auto picture = BlockPicture::make(composerRaster);
    EXPECT_EQ(harness.send(picture.update(picture.grid.allTiles(), 1)), std::nullopt);
    EXPECT_NE(composedPicture(harness.answers->next()), nullptr);
}

/// A paint that holds the compose thread until the test lets it go.
struct HeldComposeThread {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::function<TilePaint()> paint() {
        return [released = released] {
            released.wait();
            return TilePaint{};
        };
    }
};

TEST(TileComposerTest, refusesTheFourthFinishedUpdateInsteadOfBufferingIt) {
    HeldComposeThread held;
    ComposerHarness harness({std::nullopt, 1, held.paint()});
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    const auto picture = BlockPicture::make(composerRaster);
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        EXPECT_EQ(harness.send(picture.update(picture.grid.allTiles(), sequence)), std::nullopt);
    }
    EXPECT_EQ(harness.send(picture.update(picture.grid.allTiles(), 4)), TileRefusal::noBufferAvailable);
    held.release.set_value();
    ASSERT_NE(composedPicture(harness.answers->next()), nullptr);
    // Every body came back before the first picture was answered.
    EXPECT_EQ(harness.send(picture.update(picture.grid.allTiles(), 5)), std::nullopt);
}

TEST(TileComposerTest, dropsAnswersOfAnEpochThatEndedWhileTheyWereMade) {
    HeldComposeThread held;
    ComposerHarness harness({std::nullopt, 1, held.paint()});
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    const auto picture = BlockPicture::make(composerRaster);
    ASSERT_EQ(harness.send(picture.update(picture.grid.allTiles(), 1)), std::nullopt);
    harness.composer->reset();
    ASSERT_EQ(harness.send(picture.update(picture.grid.tiles({0, 0, 1, 1}), 7)), std::nullopt);
    held.release.set_value();
    const auto answer = harness.answers->next();
    const OverlayPicture* overlay = composedPicture(answer);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->sequence, FrameSequenceNumber(7));
    EXPECT_EQ(overlay->validTiles, 1);
}

TEST(TileComposerTest, failsBodiesInOrderAndDropsTilesThatANewerVideoFramePaintedOver) {
    ComposerHarness harness;
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    const auto picture = BlockPicture::make(composerRaster);
    const TileBitmap first(picture.grid.tileCount(), std::vector<std::int64_t>{0, 1, 5});
    ASSERT_EQ(harness.send(picture.update(first, 3)), std::nullopt);
    ASSERT_NE(composedPicture(harness.answers->next()), nullptr);

    // Video frame 10 paints over tile 1: its overlay waits for the region's redraw without tile 1.
    const TileBitmap one(picture.grid.tileCount(), std::vector<std::int64_t>{1});
    harness.composer->invalidate(one, FrameSequenceNumber(10));
    auto answer = harness.answers->next();
    ASSERT_TRUE(answer && std::holds_alternative<RecordedAnswers::Prepared>(*answer));
    const auto& prepared = std::get<RecordedAnswers::Prepared>(*answer);
    EXPECT_EQ(prepared.video, FrameSequenceNumber(10));
    EXPECT_EQ(overlayDifference(prepared.picture, picture,
                                TileBitmap(picture.grid.tileCount(), std::vector<std::int64_t>{0, 5})),
              "");

    // A body older than that frame leaves tile 1 alone; a truncated body fails in its place.
    ASSERT_EQ(harness.send(picture.update(one, 9)), std::nullopt);
    auto broken = picture.update(one, 10);
    broken.bands.back() = 'x';
    ASSERT_EQ(harness.send(broken), std::nullopt);
    answer = harness.answers->next();
    ASSERT_TRUE(answer && std::holds_alternative<TileAssemblyFailure>(*answer));
    EXPECT_EQ(std::get<TileAssemblyFailure>(*answer).which(), Case::decompressionFailed);

    ASSERT_EQ(harness.send(picture.update(one, 10)), std::nullopt);
    answer = harness.answers->next();
    const OverlayPicture* overlay = composedPicture(answer);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->sequence, FrameSequenceNumber(10));
    EXPECT_EQ(overlayDifference(*overlay, picture, first), "");
}

TEST(TileComposerTest, failsABodyWithABrokenBandReadBesideOthersAndDrawsOnlyTheTilesItLeftAlone) {
    // 17 × 9 tiles in 3 × 2 regions; the second body's four bands are large enough to be read on two
    // threads at once, and the tiles it leaves alone lie in most regions.
    constexpr PixelSize raster{1088, 576};
    TileComposer::Options options;
    options.decodeThreads = 2;
    ComposerHarness harness(options);
    harness.prepare(ComposerHarness::stream(raster, true, true, raster));
    const auto first = BlockPicture::make(raster, 0);
    const auto second = BlockPicture::make(raster, 5);
    const TileGrid& grid = first.grid;
    ASSERT_EQ(harness.send(first.update(grid.allTiles(), 1, 4)), std::nullopt);
    ASSERT_NE(composedPicture(harness.answers->next()), nullptr);

    std::vector<std::int64_t> covered;
    std::vector<std::int64_t> untouched;
    for (std::int64_t tile = 0; tile < grid.tileCount(); ++tile) {
        (tile % 9 != 0 ? covered : untouched).push_back(tile);
    }
    const TileBitmap coveredTiles(grid.tileCount(), covered);
    auto broken = second.update(coveredTiles, 2, 4);
    broken.bands.back() = 'x'; // the last band's end marker
    ASSERT_EQ(harness.send(broken), std::nullopt);
    auto answer = harness.answers->next();
    ASSERT_TRUE(answer && std::holds_alternative<TileAssemblyFailure>(*answer));
    EXPECT_EQ(std::get<TileAssemblyFailure>(*answer).which(), Case::decompressionFailed);
    answer = harness.answers->next();
    const OverlayPicture* redrawn = composedPicture(answer);
    ASSERT_NE(redrawn, nullptr);
    EXPECT_EQ(redrawn->validTiles, static_cast<std::int64_t>(untouched.size()));
    EXPECT_EQ(layeredDifference(*redrawn, grid, {{&first, TileBitmap(grid.tileCount(), untouched)}}), "");

    // The readers take the next body as if nothing had failed. While the redrawn overlay is held,
    // only some regions get a surface: the new tiles of the others still reach the texture, and those
    // regions are drawn from it once surfaces are free again.
    ASSERT_EQ(harness.send(second.update(coveredTiles, 3, 4)), std::nullopt);
    const std::vector<Layer> both{{&first, TileBitmap(grid.tileCount(), untouched)}, {&second, coveredTiles}};
    std::set<std::int64_t> drawn;
    for (int round = 0; round < 4 && drawn.size() < 6; ++round) {
        answer = harness.answers->next();
        const OverlayPicture* overlay = composedPicture(answer);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->validTiles, grid.tileCount());
        EXPECT_EQ(layeredDifference(*overlay, grid, both, true), "");
        for (const auto& region : std::get<OverlayContent::Regions>(overlay->content.value).regions) {
            drawn.insert(region.index);
        }
        answer.reset();
    }
    EXPECT_EQ(drawn.size(), 6U);
}

TEST(TileComposerTest, reportsAnIncompleteBodyAsAFailure) {
    ComposerHarness harness;
    harness.prepare(ComposerHarness::stream(composerRaster, true, true, composerRaster));
    const auto picture = BlockPicture::make(composerRaster);
    const auto update = picture.update(picture.grid.allTiles(), 1);
    const TileAssemblyStart start = harness.composer->beginTiles(update.header);
    ASSERT_TRUE(std::holds_alternative<FrameBodySink*>(start));
    std::get<FrameBodySink*>(start)->write(wire::FrameBodyChunk{0, 0, update.descriptor});
    harness.composer->endTiles(FrameEnd::complete);
    const auto answer = harness.answers->next();
    ASSERT_TRUE(answer && std::holds_alternative<TileAssemblyFailure>(*answer));
    EXPECT_EQ(std::get<TileAssemblyFailure>(*answer).which(), Case::incompleteBody);
}

} // namespace
} // namespace ov::blockvideo::tile_composer_test
