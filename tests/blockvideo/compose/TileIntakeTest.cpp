/*
 * Cuts a generated tile update into chunks, feeds them to a TileIntake and checks that a whole
 * body or the expected failure comes out. The chunk plans are plain data, so a test can misplace,
 * drop or lengthen a piece without building wire frames by hand. Each run uses a new intake,
 * writes the chunks in list order and calls finish once at the end, which is where a bad order or
 * a missing byte shows up.
 */
#include "blockvideo/compose/TileIntake.h"

#include "blockvideo/support/TileUpdates.h"

#include <gtest/gtest.h>

namespace ov::blockvideo::tile_intake_test {
namespace {

using testing::BlockPicture;
using Case = TileAssemblyFailure::Case;

// Section 0 reads from the descriptor and any other number reads from the bands. The number itself
// is passed on unchanged, so section 2 carries real band bytes under a section the body lacks.
struct IntakeChunk {
    int section;
    std::size_t offset;
    std::size_t length; // taken from the section at `offset`; past the end reads nothing more
};

std::variant<TileBody, TileAssemblyFailure> takeIn(const WrittenTileUpdate& update,
                                                   const std::vector<IntakeChunk>& chunks,
                                                   std::vector<std::uint8_t> extraBand = {}) {
    TileIntake intake(1, update.header, {}, {});
    std::vector<std::uint8_t> bands = update.bands;
    bands.insert(bands.end(), extraBand.begin(), extraBand.end());
    for (const auto& chunk : chunks) {
        const auto& section = chunk.section == 0 ? update.descriptor : bands;
        // The start is clamped before the subtraction below, because an offset past the end would
        // make the unsigned difference wrap. The chunk still announces the offset that was asked
        // for.
        const std::size_t from = std::min(chunk.offset, section.size());
        const std::size_t length = std::min(chunk.length, section.size() - from);
        intake.write(wire::FrameBodyChunk{chunk.section, chunk.offset, {section.data() + from, length}});
    }
    return intake.finish();
}

std::optional<Case> failureOf(const std::variant<TileBody, TileAssemblyFailure>& result) {
    if (const auto* failure = std::get_if<TileAssemblyFailure>(&result)) {
        return failure->which();
    }
    return std::nullopt;
}

TEST(TileIntakeTest, assemblesBodiesDeliveredInPiecesAndRefusesOutOfOrderOrOverlongOnes) {
    const auto picture = BlockPicture::make({200, 150});
    const auto update = picture.update(picture.grid.allTiles(), 3, 2);
    const std::size_t d = update.descriptor.size();
    const std::size_t b = update.bands.size();
    struct Row {
        const char* what;
        std::vector<IntakeChunk> chunks;
        std::optional<Case> failure;
    };
    // The failure depends on what is broken. With 10 descriptor bytes written, a chunk that claims
    // offset 9 leaves the body incomplete, while band bytes arriving at that point make it
    // malformed.
    const std::vector<Row> rows{
        {"whole sections", {{0, 0, d}, {1, 0, b}}, std::nullopt},
        {"pieces in order", {{0, 0, 10}, {0, 10, d - 10}, {1, 0, 5}, {1, 5, b - 5}}, std::nullopt},
        {"a descriptor chunk at the wrong offset", {{0, 0, 10}, {0, 9, d - 9}, {1, 0, b}}, Case::incompleteBody},
        {"band bytes before the descriptor is whole", {{0, 0, 10}, {1, 0, b}, {0, 10, d - 10}}, Case::malformedBody},
        {"a band chunk at the wrong offset", {{0, 0, d}, {1, 1, b - 1}}, Case::incompleteBody},
        {"a section the body does not have", {{0, 0, d}, {2, 0, 1}, {1, 0, b}}, Case::incompleteBody},
        {"bands one byte short", {{0, 0, d}, {1, 0, b - 1}}, Case::incompleteBody},
        {"no bands at all", {{0, 0, d}}, Case::incompleteBody},
        {"nothing", {}, Case::incompleteBody},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failureOf(takeIn(update, row.chunks)), row.failure);
    }
    SCOPED_TRACE("one band byte too many");
    // The extra zero byte makes the section b + 1 bytes long. Without it takeIn would clip the
    // chunk to b bytes and the body would be accepted.
    EXPECT_EQ(failureOf(takeIn(update, {{0, 0, d}, {1, 0, b + 1}}, {0})), Case::incompleteBody);
}

TEST(TileIntakeTest, aDescriptorThatDoesNotDecodeForItsHeaderIsMalformed) {
    const auto picture = BlockPicture::make({200, 150});
    auto update = picture.update(picture.grid.allTiles(), 3);
    // Flipping one bit keeps both section sizes, so the chunks still arrive in order and in full
    // and the failure has to come from decoding.
    update.descriptor[0] ^= 0x01; // another column count than the header's grid
    EXPECT_EQ(failureOf(takeIn(update, {{0, 0, update.descriptor.size()}, {1, 0, update.bands.size()}})),
              Case::malformedBody);
}

TEST(TileIntakeTest, aFinishedBodyCarriesItsDescriptorAndExactlyItsBands) {
    const auto picture = BlockPicture::make({200, 150});
    // The 64 by 64 rectangle at the origin touches just tile 0, the one index expected below.
    const auto update = picture.update(picture.grid.tiles({0, 0, 64, 64}), 9);
    auto result = takeIn(update, {{0, 0, update.descriptor.size()}, {1, 0, update.bands.size()}});
    ASSERT_TRUE(std::holds_alternative<TileBody>(result));
    const auto& body = std::get<TileBody>(result);
    EXPECT_EQ(body.bands, update.bands);
    EXPECT_EQ(body.header.sequence, 9U);
    EXPECT_EQ(body.descriptor.changedTiles(), std::vector<std::uint32_t>{0});
}

} // namespace
} // namespace ov::blockvideo::tile_intake_test
