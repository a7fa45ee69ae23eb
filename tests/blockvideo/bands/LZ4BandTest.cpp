/*
 * Bands are decoded with LZ4BandReader and compared with reference data or with the bytes that
 * LZ4Band::compress was given. A reader is used in a fixed order: start with the band and its
 * decoded length, read until that length is consumed, then finish, which succeeds only if the band
 * ends exactly there. The refusal cases separate failures that show up in read from those that
 * only finish can notice.
 */
#include "blockvideo/bands/LZ4Band.h"

#include "blockvideo/support/BlockFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::blockvideo::lz4_band_test {
namespace {

using testing::ReferenceBand;

// Calls finish only if the read succeeded. The buffer is returned even after a failure, so callers
// must check finished as well as the bytes.
std::vector<std::uint8_t> readWholeBand(LZ4BandReader& reader, std::span<const std::uint8_t> band, std::size_t length,
                                        bool* finished) {
    std::vector<std::uint8_t> out(length);
    reader.start(band, length);
    const bool read = reader.read(out.data(), out.size());
    *finished = read && reader.finish();
    return out;
}

TEST(LZ4BandTest, readsBandsThatPythonsLz4BindingLinkedAndLeftRaw) {
    // One reader serves both bands, so start has to discard what the previous band left behind.
    LZ4BandReader reader;
    for (const char* name : {"band_linked.bin", "band_repeat.bin"}) {
        SCOPED_TRACE(name);
        const auto reference = ReferenceBand::load(name);
        bool finished = false;
        EXPECT_EQ(readWholeBand(reader, reference.band, reference.decoded.size(), &finished), reference.decoded);
        EXPECT_TRUE(finished);
    }
}

TEST(LZ4BandTest, readsInPiecesAcrossBlockBoundaries) {
    const auto reference = ReferenceBand::load("band_linked.bin");
    LZ4BandReader reader;
    reader.start(reference.band, reference.decoded.size());
    std::vector<std::uint8_t> out(reference.decoded.size());
    std::size_t at = 0;
    // The pieces add up to 9101 bytes, and the zero-length read must succeed without moving the
    // position.
    for (const std::size_t piece : {100, 4000, 1, 0, 5000}) {
        ASSERT_TRUE(reader.read(out.data() + at, piece));
        at += piece;
    }
    ASSERT_TRUE(reader.read(nullptr, 1000)); // dropped, as stale tiles are
    at += 1000;
    ASSERT_TRUE(reader.read(out.data() + at, out.size() - at));
    EXPECT_TRUE(reader.finish());
    // The comparison starts at 10101, the 9101 bytes read in pieces plus the 1000 dropped ones,
    // because out still holds zeros where the bytes were dropped.
    EXPECT_TRUE(std::equal(out.begin() + 10101, out.end(), reference.decoded.begin() + 10101));
}

TEST(LZ4BandTest, refusesBandsThatDoNotEndExactlyWithTheirTiles) {
    const auto reference = ReferenceBand::load("band_linked.bin");
    const std::size_t length = reference.decoded.size();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> band;
        std::size_t expected;
        // Tells whether read alone succeeds. Where it is true, as with an extra byte or no end
        // marker, finish has to refuse the band.
        bool readsAll;
    };
    auto withExtraByte = reference.band;
    withExtraByte.push_back(0);
    auto truncated = reference.band;
    truncated.resize(truncated.size() - 10);
    // The end marker is four bytes long, so this removes exactly the marker and leaves the blocks
    // whole.
    auto withoutEnd = reference.band;
    withoutEnd.resize(withoutEnd.size() - 4);
    // Index 3 is the last byte of the first block's four-byte tag, the one that tells block kinds
    // apart.
    auto badMagic = reference.band;
    badMagic[3] = 'X';
    const std::vector<Case> cases{
        {"one extra byte after the end marker", withExtraByte, length, true},
        {"a truncated block", truncated, length, false},
        {"no end marker", withoutEnd, length, true},
        {"an unknown block kind", badMagic, length, false},
        {"a band one byte longer than its tiles", reference.band, length - 1, false},
        {"a band shorter than its tiles", reference.band, length + 1, false},
    };
    // The reader is shared by all cases, so each start must also recover from the failure before
    // it.
    LZ4BandReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> out(c.expected);
        reader.start(c.band, c.expected);
        const bool read = reader.read(out.data(), out.size());
        EXPECT_EQ(read, c.readsAll);
        EXPECT_FALSE(read && reader.finish());
    }
}

TEST(LZ4BandTest, compressWritesBandsTheReaderTakesBack) {
    std::vector<std::uint8_t> scratch(LZ4Band::scratchSize());
    LZ4BandReader reader;
    for (const std::size_t length : {std::size_t{1}, std::size_t{4096}, std::size_t{200'000}}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> source(length);
        for (std::size_t i = 0; i < length; ++i) {
            // Mixes varied stretches with repetitive ones: i = 5 gives 35, below 40, so the byte
            // is 5; i = 6 gives 42, so it is 6 % 5 = 1.
            source[i] = static_cast<std::uint8_t>((i * 7) % 251 < 40 ? i : i % 5);
        }
        std::vector<std::uint8_t> band(LZ4Band::bound(length));
        const std::size_t written = LZ4Band::compress(source, band, scratch);
        ASSERT_GT(written, 0U);
        // The buffer was sized for the worst case; bytes left after the end marker would make
        // finish fail.
        band.resize(written);
        bool finished = false;
        EXPECT_EQ(readWholeBand(reader, band, length, &finished), source);
        EXPECT_TRUE(finished);
    }
}

TEST(LZ4BandTest, compressFramesIncompressibleBytesAsPlainBlocks) {
    std::vector<std::uint8_t> scratch(LZ4Band::scratchSize());
    const std::vector<std::uint8_t> source{1, 2, 3};
    std::vector<std::uint8_t> band(64);
    const std::size_t written = LZ4Band::compress(source, band, scratch);
    // A four-byte tag, the length 3 as four little-endian bytes, the three bytes unchanged, then
    // the end marker: 15 bytes in all.
    const std::vector<std::uint8_t> expected{'b', 'v', '4', '-', 3, 0, 0, 0, 1, 2, 3, 'b', 'v', '4', '$'};
    EXPECT_EQ(std::vector<std::uint8_t>(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(written)), expected);

    EXPECT_EQ(LZ4Band::compress({}, band, scratch), 0U);
    // Ten bytes cannot hold the 15 needed, and compress reports that with 0, as it does for an
    // empty source.
    std::vector<std::uint8_t> small(10);
    EXPECT_EQ(LZ4Band::compress(source, small, scratch), 0U);
}

} // namespace
} // namespace ov::blockvideo::lz4_band_test
