/*
 * Checks the frame header in both directions: headers built by the shared fixtures are encoded,
 * compared with literal bytes and lengths, and decoded again. encoded() yields the header alone,
 * while messagePrefix() puts a six-byte envelope ahead of it, so offsets into a prefix run 6 ahead
 * of header offsets. Picture data counts towards the body length but is in neither output. Tile
 * invalidation records follow the 128 fixed bytes and count towards the header length, whether
 * encoded with the header or stamped into a finished prefix.
 */
#include "wire/media/FrameHeader.h"

#include "wire/WireTestSupport.h"
#include "wire/media/CameraFrame.h"
#include "wire/media/MediaFixtures.h"
#include "wire/framing/ByteOrder.h"

namespace ov::wire::frame_header_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace fixtures;

WireError frameFault(FrameHeaderFault f) { return WireError::invalidFrameHeader(f); }

TEST(FrameHeaderTest, FullHdBgraSingleStripeEnvelopeAndHeader) {
    const FrameHeader h = bgra(1920, 1080, 7680);
    // 1080 rows of 7680 bytes make 8'294'400, and the 128 header bytes bring the body to
    // 8'294'528. The body length leaves out the six envelope bytes, so the prefix is 128 + 6 = 134
    // bytes.
    EXPECT_EQ(h.content.firstSectionLength(), 8'294'400u);
    EXPECT_EQ(h.content.secondSectionLength(), 0u);
    EXPECT_EQ(h.encodedHeaderLength(), 128u);
    EXPECT_EQ(h.messageBodyLength(), 8'294'528u);
    const Bytes prefix = h.messagePrefix();
    ASSERT_EQ(prefix.size(), 134u);
    // The envelope is the body length as four little-endian bytes, 0x007E9080, then a two-byte
    // little-endian message code, here 0x0100.
    EXPECT_EQ(Bytes(prefix.begin(), prefix.begin() + 6), (Bytes{0x80, 0x90, 0x7E, 0x00, 0x00, 0x01}));
    EXPECT_EQ(Bytes(prefix.begin() + 6, prefix.begin() + 10), (Bytes{'O', 'V', 'V', 'F'}));
    EXPECT_EQ(prefix[6 + 4], 1);
    EXPECT_EQ(prefix[6 + 6], 128);
    EXPECT_EQ(prefix[6 + 8], 1);
    // Untagged colour is four zero bytes.
    EXPECT_EQ(Bytes(prefix.begin() + 66, prefix.begin() + 70), (Bytes{0, 0, 0, 0}));
    const auto decoded = FrameHeader::decode(std::span(prefix).subspan(6));
    EXPECT_EQ(decoded.header, h);
    EXPECT_EQ(decoded.encodedLength, 128u);
}

TEST(FrameHeaderTest, EveryContentRoundTripsThroughItsBytes) {
    const auto [tileHeader, descriptor] = tiles(1920, 1080);
    FrameHeader speed = header({SpeedTestPayload{42, 1000}}, FrameFlags{0x18});
    FrameHeader striped = header({RawPicture::make(WirePixelLayout::nv12VideoRange, 1280, 720, FrameStripe{1, 4, 180, 180},
                                                   1280 + 64, 1280, {WireColourPrimaries::bt709, WireTransferFunction::sRGB,
                                                                     WireYCbCrMatrix::bt709, WireChromaLocation::left})});
    // Every flag bit but the unchecked ones survives.
    FrameHeader allFlags = compressed(WireCodec::hevc, 30, 5000);
    allFlags.flags = FrameFlags{~0x1Cu};
    for (const FrameHeader& h : {bgra(64, 64), nv12(1280, 720), compressed(WireCodec::h264, 20, 100),
                                 compressed(WireCodec::hevc, 0, 100, 0), speed, striped, tileHeader, allFlags}) {
        const Bytes bytes = h.encoded();
        EXPECT_EQ(FrameHeader::decode(bytes).header, h);
    }
}

TEST(FrameHeaderTest, RawPictureGeometry) {
    const auto picture = RawPicture::make(WirePixelLayout::nv12VideoRange, 1280, 720, std::nullopt, 1280, 1280, {});
    EXPECT_EQ(picture.stripe, (FrameStripe{0, 1, 0, 720}));
    EXPECT_EQ(picture.primaryPlaneLength(), 921'600u);
    EXPECT_EQ(picture.secondaryRowCount(), 360u);
    EXPECT_EQ(picture.secondaryPlaneLength(), 460'800u);
    // BGRA has a single plane, so the second stride of 999 adds no length. make() accepts it; a
    // nonzero second stride is refused when the header is written.
    const auto asBgra = RawPicture::make(WirePixelLayout::bgra, 1280, 720, std::nullopt, 5120, 999, {});
    EXPECT_EQ(asBgra.primaryPlaneLength(), 3'686'400u);
    EXPECT_EQ(asBgra.secondaryPlaneLength(), 0u);
    // An odd stripe height rounds down: 5 rows give 2 chroma rows.
    EXPECT_EQ(RawPicture::make(WirePixelLayout::nv12VideoRange, 8, 8, FrameStripe{0, 2, 0, 5}, 8, 8, {}).secondaryRowCount(), 2u);
}

TEST(FrameHeaderTest, WritersRefuseWhatReadersRefuse) {
    struct Case {
        const char* what;
        FrameHeader header;
        WireError expected;
    };
    // Builds invalid pictures on purpose. This relies on make() not validating, so that the error
    // comes from encoded() and write() inside the expectations.
    auto raw = [](WirePixelLayout layout, std::uint32_t w, std::uint32_t h, FrameStripe stripe, std::uint32_t bpr,
                  std::uint32_t second) { return header({RawPicture::make(layout, w, h, stripe, bpr, second, {})}); };
    const auto nv = WirePixelLayout::nv12VideoRange;
    const auto bg = WirePixelLayout::bgra;
    FrameHeader standsAloneOnly = compressed(WireCodec::hevc, 10, 10);
    standsAloneOnly.flags = FrameFlags::standsAlone();
    // The numbers are the byte length of the parameter sets, the byte length of the access unit
    // and the count of sets. The next header fails because 5 bytes are too few for 2 sets.
    FrameHeader tooManySets = compressed(WireCodec::hevc, 100, 10, 17);
    FrameHeader shortSets = compressed(WireCodec::hevc, 5, 10, 2);
    FrameHeader rawWithoutAlone = bgra(64, 64);
    rawWithoutAlone.flags = {};
    FrameHeader rawWithSets = bgra(64, 64);
    rawWithSets.flags = FrameFlags::standsAlone() | FrameFlags::carriesParameterSets();
    // Stripes are given as index, count, first row and row count. A lone stripe has to cover the
    // full height, so 32 of 64 rows fails, and 40 + 32 = 72 runs past row 64.
    const Case cases[] = {
        {"odd nv12 width", raw(nv, 63, 64, FrameStripe::whole(64), 63, 63), frameFault(FrameHeaderFault::raster())},
        {"odd nv12 first row", raw(nv, 64, 64, {0, 2, 1, 32}, 64, 64), frameFault(FrameHeaderFault::stripe())},
        {"17 stripes", raw(bg, 64, 64, {0, 17, 0, 4}, 256, 0), frameFault(FrameHeaderFault::stripe())},
        {"one stripe short", raw(bg, 64, 64, {0, 1, 0, 32}, 256, 0), frameFault(FrameHeaderFault::stripe())},
        {"stripe past the end", raw(bg, 64, 64, {1, 2, 40, 32}, 256, 0), frameFault(FrameHeaderFault::stripe())},
        {"raster too small", raw(bg, 1, 64, FrameStripe::whole(64), 4, 0), frameFault(FrameHeaderFault::raster())},
        {"bgra padding 4097", raw(bg, 64, 64, FrameStripe::whole(64), 256 + 4097, 0), frameFault(FrameHeaderFault::bytesPerRow())},
        {"bgra second plane", raw(bg, 64, 64, FrameStripe::whole(64), 256, 1), frameFault(FrameHeaderFault::bytesPerRow())},
        {"raw flags", rawWithoutAlone, frameFault(FrameHeaderFault::flags())},
        {"raw with sets", rawWithSets, frameFault(FrameHeaderFault::flags())},
        {"stands alone without sets", standsAloneOnly, frameFault(FrameHeaderFault::flags())},
        {"17 parameter sets", tooManySets, frameFault(FrameHeaderFault::compressedFields())},
        {"sets too short", shortSets, frameFault(FrameHeaderFault::compressedFields())},
        {"empty access unit", compressed(WireCodec::hevc, 10, 0), frameFault(FrameHeaderFault::sectionLength())},
        {"empty speed test", header({SpeedTestPayload{1, 0}}), frameFault(FrameHeaderFault::speedTestFields())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 200 bytes are more than these 128-byte headers need, so buffer size cannot be the cause
        // of an error. The buffer must stay zero: write() validates before it stores anything, so
        // a refusal leaves no partial header behind.
        std::array<std::uint8_t, 200> out{};
        EXPECT_WIRE_ERROR(c.header.encoded(), c.expected);
        EXPECT_WIRE_ERROR(c.header.write(out), c.expected);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0; }));
    }
    // Accepted neighbours of the refused cases: padding of exactly 4096 bytes, then an odd width
    // and odd first row, which NV12 refuses but BGRA allows.
    EXPECT_NO_THROW(raw(bg, 64, 64, FrameStripe::whole(64), 256 + 4096, 0).encoded());
    EXPECT_NO_THROW(raw(bg, 63, 64, {0, 2, 1, 32}, 252, 0).encoded());
    std::array<std::uint8_t, 127> small{};
    EXPECT_WIRE_ERROR(bgra(64, 64).write(small), WireError::bufferTooSmall(128, 127));
}

TEST(FrameHeaderTest, ReaderChecksTheFixedFieldsInOrder) {
    const Bytes good = bgra(64, 64).encoded();
    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    EXPECT_WIRE_ERROR(FrameHeader::decode(Bytes(good.begin(), good.begin() + 127)), WireError::truncated(128, 127));
    EXPECT_WIRE_ERROR(FrameHeader::decode(with(0, 'X')), frameFault(FrameHeaderFault::magic()));
    EXPECT_WIRE_ERROR(FrameHeader::decode(with(4, 2)), frameFault(FrameHeaderFault::version(2)));
    EXPECT_WIRE_ERROR(FrameHeader::decode(with(6, 127)), frameFault(FrameHeaderFault::headerLength(127)));
    // The header length is little-endian at bytes 6 and 7: 0x01, 0x04 is 0x0401, or 1025, one over
    // the maximum.
    Bytes h1025 = with(6, 0x01);
    h1025[7] = 0x04;
    EXPECT_WIRE_ERROR(FrameHeader::decode(h1025), frameFault(FrameHeaderFault::headerLength(1025)));
    Bytes h1024 = with(6, 0x00);
    h1024[7] = 0x04;
    // Decoding succeeds although the buffer holds 128 bytes and the field says 1024. decode()
    // reports the claimed length, so encodedLength is no proof that the bytes after the fixed part
    // are present.
    EXPECT_EQ(FrameHeader::decode(h1024).encodedLength, 1024u);
    EXPECT_WIRE_ERROR(FrameHeader::decode(with(8, 5)), frameFault(FrameHeaderFault::contentKind(5)));
    EXPECT_WIRE_ERROR(FrameHeader::decode(with(9, 2)), frameFault(FrameHeaderFault::codec(2)));
    EXPECT_WIRE_ERROR(FrameHeader::decode(with(10, 3)), frameFault(FrameHeaderFault::pixelLayout(3)));
    // Unknown colour codes read as unrecognised and are written as 255.
    const auto decoded = FrameHeader::decode(with(60, 6)).header;
    EXPECT_EQ(decoded.content.as<RawPicture>()->colour.primaries, WireColourPrimaries::unrecognised);
    // The original code 6 is lost, so decoding and encoding again need not reproduce the input
    // bytes.
    EXPECT_EQ(decoded.encoded()[60], 255);
    EXPECT_EQ(FrameHeader::decode(with(61, 255)).header.content.as<RawPicture>()->colour.transfer,
              WireTransferFunction::unrecognised);
}

TEST(FrameHeaderTest, TileInvalidationRecords) {
    FrameHeader h = compressed(WireCodec::hevc, 20, 100);
    // 256 * 256 tiles need 65'536 / 8 = 8192 bitmap bytes. A 1024-byte header has 884 left after
    // the 128 fixed bytes and 12 record bytes, so this bitmap is dropped and the header takes 128
    // + 12 = 140.
    h.tileInvalidation = WireTileInvalidation{256, 256, Bytes(8192, 0xFF)};
    // A bitmap over 884 bytes is written as an every-tile record.
    EXPECT_EQ(h.encodedHeaderLength(), 140u);
    Bytes bytes = h.encoded();
    ASSERT_EQ(bytes.size(), 140u);
    EXPECT_EQ(bytes[128 + 8], 1);
    EXPECT_EQ(FrameHeader::decodeTileInvalidation(std::span(bytes).subspan(128)), WireTileInvalidation::everyTile(256, 256));

    // Ten tiles fit in two bytes, low bits first: eight in 0xFF and the last two in 0x03. The
    // header grows by 12 + 2 with no padding after the bitmap.
    h.tileInvalidation = WireTileInvalidation{5, 2, Bytes{0xFF, 0x03}};
    bytes = h.encoded();
    ASSERT_EQ(bytes.size(), 142u);
    EXPECT_EQ(FrameHeader::decodeTileInvalidation(std::span(bytes).subspan(128)), h.tileInvalidation);

    // 0x04 is bit 10 and 0x80 is bit 15, both past tile 9. Set bits beyond the grid are refused,
    // not masked off.
    for (std::uint8_t last : {0x04, 0x80}) {
        h.tileInvalidation = WireTileInvalidation{5, 2, Bytes{0xFF, last}};
        EXPECT_WIRE_ERROR(h.encoded(), WireError::invalidTiles(TileFault::headerExtension()));
    }
    // Tile invalidation goes with compressed content; raw, speed test and tile headers refuse even
    // a well-formed one.
    for (FrameHeader other : {bgra(64, 64), header({SpeedTestPayload{1, 1}}), tiles(64, 64).first}) {
        other.tileInvalidation = WireTileInvalidation::everyTile(1, 1);
        EXPECT_WIRE_ERROR(other.encoded(), WireError::invalidTiles(TileFault::headerExtension()));
    }

    // An unknown record before the invalidation is skipped; two invalidations or 3 stray bytes fail.
    const Bytes unknown{9, 0, 8, 0, 1, 2, 3, 4};
    const Bytes record{1, 0, 12, 0, 3, 0, 3, 0, 1, 0, 0, 0};
    Bytes area = unknown;
    area.insert(area.end(), record.begin(), record.end());
    EXPECT_EQ(FrameHeader::decodeTileInvalidation(area), WireTileInvalidation::everyTile(3, 3));
    Bytes twice = area;
    twice.insert(twice.end(), record.begin(), record.end());
    EXPECT_WIRE_ERROR(FrameHeader::decodeTileInvalidation(twice), WireError::invalidTiles(TileFault::headerExtension()));
    Bytes stray = area;
    stray.insert(stray.end(), {0, 0, 0});
    EXPECT_WIRE_ERROR(FrameHeader::decodeTileInvalidation(stray), WireError::invalidTiles(TileFault::headerExtension()));
    EXPECT_EQ(FrameHeader::decodeTileInvalidation(unknown), std::nullopt);
}

TEST(FrameHeaderTest, StampingAddsARecordToAWrittenPrefixOnce) {
    const FrameHeader h = compressed(WireCodec::hevc, 20, 100);
    Bytes prefix = h.messagePrefix();
    // stamp() writes in place past the end of the 134-byte prefix, so the buffer needs the room
    // beforehand.
    prefix.resize(FrameHeader::maximumMessagePrefixLength);
    const Bytes bitmap{0x05};
    // Four tiles need one bitmap byte, so the record takes 12 + 1 = 13 bytes and 134 becomes 147.
    // Both stored lengths must grow by the same 13: the header length at 6 + 6, from 128 to 141,
    // and the body length at the front. The result must equal encoding the header with the
    // invalidation already set.
    EXPECT_EQ(WireTileInvalidation::stamp(2, 2, std::span<const std::uint8_t>(bitmap), prefix), 147u);
    EXPECT_EQ(prefix[12], 141);
    EXPECT_EQ(bytes::loadLE32(prefix, 0), h.messageBodyLength() + 13);
    FrameHeader expected = h;
    expected.tileInvalidation = WireTileInvalidation{2, 2, bitmap};
    EXPECT_EQ(Bytes(prefix.begin(), prefix.begin() + 147), expected.messagePrefix());
    EXPECT_WIRE_ERROR(WireTileInvalidation::stamp(2, 2, std::nullopt, prefix), WireError::invalidTiles(TileFault::headerExtension()));
    Bytes raw = bgra(64, 64).messagePrefix();
    raw.resize(200);
    EXPECT_WIRE_ERROR(WireTileInvalidation::stamp(2, 2, std::nullopt, raw), frameFault(FrameHeaderFault::contentKind(1)));
}

TEST(FrameHeaderTest, CameraPrefixIsCompressedH264WithinTwoMegabytes) {
    const FrameHeader camera = compressed(WireCodec::h264, 20, 1000);
    const auto prefix = camera.cameraMessagePrefix();
    EXPECT_EQ(bytes::loadLE16(prefix, 4), 259);
    EXPECT_EQ(bytes::loadLE32(prefix, 0), 128u + 20 + 1000);
    EXPECT_WIRE_ERROR(compressed(WireCodec::hevc, 20, 1000).cameraMessagePrefix(), frameFault(FrameHeaderFault::cameraFrame()));
    // The limit covers the whole body, so an access unit of exactly 2'097'152 bytes fails because
    // of the 148 bytes in front of it.
    EXPECT_WIRE_ERROR(compressed(WireCodec::h264, 20, 2'097'152).cameraMessagePrefix(),
                      WireError::messageTooLarge(259, 128 + 20 + 2'097'152, 2'097'152));
}

}  // namespace
}  // namespace ov::wire::frame_header_test
