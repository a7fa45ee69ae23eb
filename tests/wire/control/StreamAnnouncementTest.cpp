/*
 * Tests the body that announces a video stream, with its optional block describing a tile layer.
 * Two small builders produce JSON in which a case changes only the members it needs, and
 * decodeBody must then accept it or raise the expected WireError. Many checks span several
 * members, such as stripes against streams, layout against codec and grid against size, so the
 * tests also fix which member is blamed. The last two tests skip decoding and call the value types
 * directly, for matching tile messages and for the longest frame allowed.
 */
#include <string>

#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/media/FrameHeader.h"
#include "wire/media/WireTileGrid.h"

namespace ov::wire::stream_announcement_test {
namespace {

constexpr auto kKind = MessageKind::streamAnnouncement;
// Shared by the builder and the full announcement, so both expect the colour members in this
// order.
constexpr std::string_view kColour =
    R"({"primaries":"bt709","transfer":"bt709","matrix":"bt709","chromaLocation":"left"})";

/// An announcement body with members replaceable by key (an empty value leaves it out).
std::string announcement(std::string_view codec = "hevc", std::string_view layout = "nv12VideoRange",
                         std::string_view width = "1920", std::string_view height = "1080",
                         std::string_view streams = "1", std::string_view stripes = "1", std::string_view extra = {}) {
    // Only codec and layout are put between quotes here. The numeric arguments are inserted as
    // they are, which lets a case pass a number beyond what a C++ integer type could hold.
    return std::string(R"({"generation":5,"codec":")") + std::string(codec) + R"(","layout":")" + std::string(layout) +
           R"(","width":)" + std::string(width) + R"(,"height":)" + std::string(height) + R"(,"colour":)" +
           std::string(kColour) + R"(,"quality":"high","videoStreams":)" + std::string(streams) + R"(,"stripes":)" +
           std::string(stripes) + std::string(extra) + "}";
}

// Starts with a comma because the result is passed as extra and follows the stripes member
// directly.
std::string tiles(std::string_view members) { return std::string(R"(,"tiles":{)") + std::string(members) + "}"; }
// The grid follows from the size in 64-pixel tiles, rounded up: 1920 / 64 is 30 columns, and 1080
// / 64 is 16.875, so 17 rows.
constexpr std::string_view kTiles1080 =
    R"("tile":64,"columns":30,"rows":17,"width":1920,"height":1080,"compression":"lz4","skip":false,"overlay":true)";

TEST(StreamAnnouncementTest, FullAnnouncementRoundTrips) {
    StreamAnnouncement a;
    a.generation = 5;
    a.codec = WireCodec::hevc;
    a.layout = WirePixelLayout::nv12VideoRange;
    a.width = 1920;
    a.height = 1080;
    a.colour = {WireColourPrimaries::bt709, WireTransferFunction::bt709, WireYCbCrMatrix::bt709, WireChromaLocation::left};
    a.quality = WireQualityLevel::high;
    a.frameRateCap = 60;
    a.bitRate = 40'000'000;
    a.videoStreams = 2;
    a.stripes = 2;
    // Only the size and the skip and overlay flags are given. The columns and rows in the expected
    // text have to be worked out from the size.
    a.tiles = WireTileBlock{1920, 1080, false, true};
    expectRoundTrip(std::string(R"({"generation":5,"codec":"hevc","layout":"nv12VideoRange","width":1920,"height":1080,"colour":)") +
                        std::string(kColour) +
                        R"(,"quality":"high","frameRateCap":60,"bitRate":40000000,"videoStreams":2,"stripes":2,"tiles":{)" +
                        std::string(kTiles1080) + "}}",
                    a);
    // Clears the optional members and goes back to one stream and one stripe, so that the value
    // equals what announcement() builds from its defaults.
    a.frameRateCap.reset();
    a.bitRate.reset();
    a.tiles.reset();
    a.videoStreams = 1;
    a.stripes = 1;
    expectRoundTrip(announcement(), a);
}

// An empty expectation means that the body must decode; otherwise the error has to name the member
// that the reader reaches first.
TEST(StreamAnnouncementTest, CrossMemberChecksInReadingOrder) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<WireError> expected;
    };
    // Three streams cannot carry four stripes, but four can. Odd sizes fail with nv12VideoRange
    // and pass with bgra, so 1367 is valid only in the latter. An unknown codec is an error here,
    // with no fallback token. The bit rate 9223372036854775808 is one above the signed 64-bit
    // maximum. The last case shows that the tile block is read and checked before the codec is
    // asked whether it may have tiles at all.
    const Case cases[] = {
        {"3 streams 4 stripes", announcement("hevc", "nv12VideoRange", "1920", "1080", "3", "4"),
         WireError::valueOutOfRange(kKind, "stripes")},
        {"4 streams 4 stripes", announcement("hevc", "nv12VideoRange", "1920", "1080", "4", "4"), std::nullopt},
        {"17 streams", announcement("hevc", "nv12VideoRange", "1920", "1080", "17", "1"),
         WireError::valueOutOfRange(kKind, "videoStreams")},
        {"hevc bgra", announcement("hevc", "bgra"), WireError::unsupportedValue(kKind, "layout")},
        {"raw bgra odd width", announcement("raw", "bgra", "1367"), std::nullopt},
        {"raw nv12 odd width", announcement("raw", "nv12VideoRange", "1367"), WireError::valueOutOfRange(kKind, "width")},
        {"nv12 odd height", announcement("h264", "nv12VideoRange", "1920", "1081"), WireError::valueOutOfRange(kKind, "height")},
        {"width 1", announcement("raw", "bgra", "1"), WireError::valueOutOfRange(kKind, "width")},
        {"width 16385", announcement("raw", "bgra", "16385"), WireError::valueOutOfRange(kKind, "width")},
        {"unknown codec", announcement("av1"), WireError::unsupportedValue(kKind, "codec")},
        {"frame rate cap 0", announcement("hevc", "nv12VideoRange", "1920", "1080", "1", "1", R"(,"frameRateCap":0)"),
         WireError::valueOutOfRange(kKind, "frameRateCap")},
        {"bit rate above signed range",
         announcement("hevc", "nv12VideoRange", "1920", "1080", "1", "1", R"(,"bitRate":9223372036854775808)"),
         WireError::valueOutOfRange(kKind, "bitRate")},
        {"tiles not an object", announcement("hevc", "nv12VideoRange", "1920", "1080", "1", "1", R"(,"tiles":true)"),
         WireError::wrongType(kKind, "tiles")},
        {"tiles on raw", announcement("raw", "bgra", "1920", "1080", "1", "1", tiles(kTiles1080)),
         WireError::unsupportedValue(kKind, "tiles")},
        {"malformed tiles on raw report the block first",
         announcement("raw", "bgra", "1920", "1080", "1", "1",
                      tiles(R"("tile":32,"columns":30,"rows":17,"width":1920,"height":1080,"compression":"lz4","skip":true,"overlay":true)")),
         WireError::unsupportedValue(kKind, "tiles.tile")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_WIRE_ERROR(decodeBody<StreamAnnouncement>(c.body), *c.expected);
        } else {
            EXPECT_NO_THROW(decodeBody<StreamAnnouncement>(c.body));
        }
    }
}

// The columns and rows are sent although they follow from the size, and a mismatch fails: 31
// columns for a width of 1920 is refused because 30 are needed. At least one of skip and overlay
// must be true; if both are false, the error names overlay. Here unknown compression tokens are
// refused rather than replaced by a fallback.
TEST(StreamAnnouncementTest, TileBlockChecks) {
    struct Case {
        const char* members;
        std::optional<WireError> expected;
    };
    const Case cases[] = {
        {R"("tile":64,"columns":31,"rows":17,"width":1920,"height":1080,"compression":"lz4","skip":false,"overlay":true)",
         WireError::valueOutOfRange(kKind, "tiles.columns")},
        {R"("tile":64,"columns":30,"rows":16,"width":1920,"height":1080,"compression":"lz4","skip":false,"overlay":true)",
         WireError::valueOutOfRange(kKind, "tiles.rows")},
        {R"("tile":64,"columns":30,"rows":17,"width":1920,"height":1080,"compression":"lz4","skip":false,"overlay":false)",
         WireError::unsupportedValue(kKind, "tiles.overlay")},
        {R"("tile":64,"columns":30,"rows":17,"width":1920,"height":1080,"compression":"lz4","skip":true,"overlay":false)",
         std::nullopt},
        {R"("tile":64,"columns":30,"rows":17,"width":1920,"height":1080,"compression":"unrecognised","skip":true,"overlay":true)",
         WireError::unsupportedValue(kKind, "tiles.compression")},
        {R"("tile":64,"columns":30,"rows":17,"width":1920,"height":1080,"compression":"zstd","skip":true,"overlay":true)",
         WireError::unsupportedValue(kKind, "tiles.compression")},
        {R"("tile":64,"columns":0,"rows":17,"width":1920,"height":1080,"compression":"lz4","skip":true,"overlay":true)",
         WireError::valueOutOfRange(kKind, "tiles.columns")},
        {R"("tile":64,"columns":30,"rows":17,"width":1920,"compression":"lz4","skip":true,"overlay":true)",
         WireError::missingField(kKind, "tiles.height")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        // The surrounding announcement is valid, and its codec accepts tiles, so a failure can
        // come only from the block under test.
        const std::string body = announcement("hevc", "nv12VideoRange", "1920", "1080", "1", "1", tiles(c.members));
        if (c.expected) {
            EXPECT_WIRE_ERROR(decodeBody<StreamAnnouncement>(body), *c.expected);
        } else {
            EXPECT_NO_THROW(decodeBody<StreamAnnouncement>(body));
        }
    }
    // An unknown member inside the block does no harm and is reported with its full path.
    const auto extra = decodeBody<StreamAnnouncement>(
        announcement("hevc", "nv12VideoRange", "1920", "1080", "1", "1", tiles(std::string(kTiles1080) + R"(,"bands":4)")));
    EXPECT_EQ(extra.ignored, (Paths{"tiles.bands"}));
}

TEST(StreamAnnouncementTest, TileBlockAdmitsOnlyItsOwnSizeAndGrid) {
    // A tile update must match the exact size, not just the grid: a height of 1088 also gives 17
    // rows, yet it is refused. An invalidation is checked by its grid, so 18 rows against 17
    // fails.
    const WireTileBlock block{1920, 1080, true, false};
    EXPECT_EQ(block.columns(), 30);
    EXPECT_EQ(block.rows(), 17);
    EXPECT_TRUE(block.admits(WireTileUpdate{1920, 1080, {}, 0, 0}));
    EXPECT_FALSE(block.admits(WireTileUpdate{1920, 1088, {}, 0, 0}));
    EXPECT_TRUE(block.admits(WireTileInvalidation::everyTile(30, 17)));
    EXPECT_FALSE(block.admits(WireTileInvalidation::everyTile(30, 18)));
}

// The limit depends on codec, layout, size and tile block. These values are built directly instead
// of being decoded, which lets the cases use sizes that a decoded body could not have.
TEST(StreamAnnouncementTest, MaximumFrameLengthByEncoding) {
    struct Case {
        WireCodec codec;
        WirePixelLayout layout;
        std::uint32_t width;
        std::uint32_t height;
        std::optional<WireTileBlock> tiles;
        std::uint32_t expected;
    };
    // For hevc at 16384 by 16384, 12 bits per pixel come to 402,653,184 bytes, and the expected
    // limit is 1,048,576 above that. Raw bgra at the same size needs 4 bytes per pixel, exactly
    // the cap of 1,073,741,824. With both sides at UINT32_MAX, the product with 4 would need about
    // 66 bits, so a plain 64-bit multiplication would wrap to a wrong, smaller limit.
    const Case cases[] = {
        {WireCodec::raw, WirePixelLayout::nv12VideoRange, 1920, 1080, std::nullopt, 9'746'944},
        {WireCodec::hevc, WirePixelLayout::nv12VideoRange, 16384, 16384, std::nullopt, 403'702'784},
        {WireCodec::raw, WirePixelLayout::bgra, 16384, 16384, std::nullopt, 1'073'741'824},
        {WireCodec::raw, WirePixelLayout::bgra, 1920, 1080, std::nullopt, 12'719'104},
        // A tile layer larger than its picture sets the limit.
        {WireCodec::h264, WirePixelLayout::nv12VideoRange, 64, 64, WireTileBlock{1920, 1080, true, true},
         static_cast<std::uint32_t>(WireTileLimits{1920, 1080}.maximumMessageBodyLength())},
        // Sizes no reader admits still give the cap, not an overflowed product.
        {WireCodec::raw, WirePixelLayout::bgra, UINT32_MAX, UINT32_MAX, std::nullopt, 1'073'741'824},
        {WireCodec::hevc, WirePixelLayout::nv12VideoRange, 2, 2, WireTileBlock{UINT32_MAX, 4, true, true}, 1'073'741'824},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh value for each case keeps a tile block from one case out of the next.
        StreamAnnouncement a;
        a.codec = c.codec;
        a.layout = c.layout;
        a.width = c.width;
        a.height = c.height;
        a.tiles = c.tiles;
        EXPECT_EQ(a.maximumFrameLength(), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire::stream_announcement_test
