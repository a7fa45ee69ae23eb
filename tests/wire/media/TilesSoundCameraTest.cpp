#include "wire/WireTestSupport.h"
#include "wire/framing/ByteOrder.h"
#include "wire/media/CameraFrame.h"
#include "wire/media/MediaFixtures.h"
#include "wire/media/SoundPacketHeader.h"
#include "wire/media/WireTileDescriptor.h"

namespace ov::wire::tiles_sound_camera_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace fixtures;

TEST(WireTileGridTest, FullHdGridAndLimits) {
    const WireTileGrid grid(1920, 1080);
    EXPECT_EQ(grid.blockColumns, 480u);
    EXPECT_EQ(grid.blockRows, 270u);
    EXPECT_EQ(grid.tileColumns, 30u);
    EXPECT_EQ(grid.tileRows, 17u);
    EXPECT_EQ(grid.bitmapBytes(), 64u);
    EXPECT_EQ(grid.blocksInTile(0) * 16, 4096u);
    EXPECT_EQ(grid.blocksInTile(16 * 30) * 16, 3584u);
    const WireTileLimits limits{3840, 2160};
    EXPECT_TRUE(limits.admits(2160, 3840));
    EXPECT_FALSE(limits.admits(3841, 1000));
}

TEST(WireTileDescriptorTest, SmallestPictureAndBandSharing) {
    auto [frame, d] = tiles(2, 2, 5);
    EXPECT_EQ(d.bitmap, Bytes{0x01});
    EXPECT_EQ(d.uncompressedLength, 16u);
    EXPECT_EQ(d.encodedLength(), 21u);
    const Bytes bytes = d.encoded(frame);
    EXPECT_EQ(bytes.size(), 21u);
    EXPECT_EQ(WireTileDescriptor::decode(bytes, frame), d);
    EXPECT_EQ(WireTileDescriptor::bandTileCounts(10, 4), (std::vector<std::int64_t>{3, 3, 2, 2}));
    EXPECT_TRUE(WireTileDescriptor::bandTileCounts(10, 0).empty());
}

TEST(WireTileDescriptorTest, ValidationFaults) {
    // 200 × 64: four tiles of which three changed.
    const Bytes bitmap{0x07};
    auto frameFor = [](const WireTileDescriptor& d, FrameFlags flags = {}) {
        return header({tileUpdate(200, 64, {}, d)}, flags);
    };
    auto d3 = WireTileDescriptor::make(200, 64, WireTileTier::better, {}, bitmap, {10, 10, 10});
    EXPECT_NO_THROW(d3.validate(frameFor(d3)));
    auto d4 = WireTileDescriptor::make(200, 64, WireTileTier::better, {}, bitmap, {10, 10, 10, 10});
    EXPECT_WIRE_ERROR(d4.validate(frameFor(d4)), WireError::invalidTiles(TileFault::bandCount()));
    // Covering every tile with one clear bit.
    EXPECT_WIRE_ERROR(d3.validate(frameFor(d3, FrameFlags::standsAlone())), WireError::invalidTiles(TileFault::bitmap()));
    // The compressed bound of a band is accepted, one byte more is not.
    const std::uint32_t bound = static_cast<std::uint32_t>(WireTileDescriptor::compressedBound(d3.bands(200, 64)[0].uncompressedLength));
    auto atBound = WireTileDescriptor::make(200, 64, WireTileTier::fast, {}, bitmap, {bound, 1, 1});
    EXPECT_NO_THROW(atBound.validate(frameFor(atBound)));
    auto over = WireTileDescriptor::make(200, 64, WireTileTier::fast, {}, bitmap, {bound + 1, 1, 1});
    EXPECT_WIRE_ERROR(over.validate(frameFor(over)), WireError::invalidTiles(TileFault::bandLengths()));
    auto wrongCount = d3;
    wrongCount.tileCount = 2;
    EXPECT_WIRE_ERROR(wrongCount.validate(frameFor(d3)), WireError::invalidTiles(TileFault::tileCount()));
    auto wrongLength = d3;
    wrongLength.uncompressedLength += 16;
    EXPECT_WIRE_ERROR(wrongLength.validate(frameFor(d3)), WireError::invalidTiles(TileFault::uncompressedLength()));
    EXPECT_WIRE_ERROR(d3.validate(bgra(64, 64)), WireError::invalidFrameHeader(FrameHeaderFault::contentKind(1)));

    Bytes bytes = d3.encoded(frameFor(d3));
    Bytes badCompression = bytes;
    badCompression[5] = 2;
    EXPECT_WIRE_ERROR(WireTileDescriptor::decode(badCompression, frameFor(d3)), WireError::invalidTiles(TileFault::compression(2)));
    Bytes badTier = bytes;
    badTier[4] = 0;
    EXPECT_WIRE_ERROR(WireTileDescriptor::decode(badTier, frameFor(d3)), WireError::invalidTiles(TileFault::tier(0)));
    Bytes badGrid = bytes;
    badGrid[0] = 9;
    EXPECT_WIRE_ERROR(WireTileDescriptor::decode(badGrid, frameFor(d3)), WireError::invalidTiles(TileFault::grid()));
    Bytes shortBytes(bytes.begin(), bytes.end() - 1);
    EXPECT_WIRE_ERROR(WireTileDescriptor::decode(shortBytes, frameFor(d3)), WireError::invalidTiles(TileFault::descriptorLength()));
}

TEST(SoundPacketHeaderTest, PcmPrefixBodyLengthAndExactPayload) {
    const auto h = pcm(4096, 2);
    const auto prefix = h.messagePrefix(MessageKind::soundPacket, std::nullopt);
    EXPECT_EQ(bytes::loadLE32(prefix, 0), 16'432u);
    EXPECT_EQ(bytes::loadLE16(prefix, 4), 257);
    Bytes body(prefix.begin() + 6, prefix.end());
    body.resize(16'432, 0x11);
    const SoundPacket packet(body);
    EXPECT_EQ(packet.header, h);
    EXPECT_EQ(packet.samples.size(), 16'384u);
    for (const std::size_t size : {16'431u, 16'433u}) {
        Bytes wrong = body;
        wrong.resize(size);
        EXPECT_WIRE_ERROR(SoundPacket{wrong}, WireError::soundLengthMismatch(size, 16'432));
    }
    const auto mic = h.messagePrefix(MessageKind::microphonePacket, std::nullopt);
    EXPECT_EQ(bytes::loadLE16(mic, 4), 258);
    EXPECT_WIRE_ERROR(h.messagePrefix(MessageKind::videoFrame, std::nullopt), WireError::unexpectedMessage(256));
    std::array<std::uint8_t, 53> small{};
    EXPECT_WIRE_ERROR(h.writeMessagePrefix(small, MessageKind::soundPacket, std::nullopt), WireError::bufferTooSmall(54, 53));
}

TEST(SoundPacketHeaderTest, FieldValidation) {
    struct Case {
        const char* what;
        SoundPacketHeader header;
        WireError expected;
    };
    auto with = [](auto change) {
        SoundPacketHeader h = pcm();
        change(h);
        return h;
    };
    const Case cases[] = {
        {"frames 0", with([](auto& h) { h.frameCount = 0; }), WireError::invalidSoundHeader(SoundHeaderFault::frameCount())},
        {"frames 4097", with([](auto& h) { h.frameCount = 4097; }), WireError::invalidSoundHeader(SoundHeaderFault::frameCount())},
        {"channels 0", with([](auto& h) { h.channels = 0; }), WireError::invalidSoundHeader(SoundHeaderFault::channels(0))},
        {"channels 3", with([](auto& h) { h.channels = 3; }), WireError::invalidSoundHeader(SoundHeaderFault::channels(3))},
        {"rate 7999", with([](auto& h) { h.sampleRate = 7999; }), WireError::invalidSoundHeader(SoundHeaderFault::sampleRate())},
        {"rate 192001", with([](auto& h) { h.sampleRate = 192001; }), WireError::invalidSoundHeader(SoundHeaderFault::sampleRate())},
        {"opus 44100", with([](auto& h) { h.format = WireSampleFormat::opus; h.sampleRate = 44100; h.frameCount = 960; }),
         WireError::invalidSoundHeader(SoundHeaderFault::sampleRate())},
        {"opus 1000 frames", with([](auto& h) { h.format = WireSampleFormat::opus; h.frameCount = 1000; }),
         WireError::invalidSoundHeader(SoundHeaderFault::frameCount())},
        {"latency", with([](auto& h) { h.reportedLatency = 5'000'001; }), WireError::invalidSoundHeader(SoundHeaderFault::reportedLatency())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_WIRE_ERROR(c.header.encoded(), c.expected);
    }
    EXPECT_NO_THROW(with([](auto& h) { h.reportedLatency = 5'000'000; }).encoded());
}

TEST(SoundPacketHeaderTest, OpusAndSilencePayloads) {
    SoundPacketHeader silent = pcm();
    silent.format = WireSampleFormat::opus;
    silent.frameCount = 1000;
    silent.flags = SoundPacketFlags::silence() | SoundPacketFlags{0x80};
    const auto silentHeader = silent.encoded();
    Bytes body(silentHeader.begin(), silentHeader.end());
    const SoundPacket quiet(body);
    EXPECT_EQ(quiet.header.flags.rawValue, 0x81);
    EXPECT_TRUE(quiet.samples.empty());
    body.push_back(0);
    EXPECT_WIRE_ERROR(SoundPacket{body}, WireError::soundLengthMismatch(49, 48));

    SoundPacketHeader opus = pcm(960);
    opus.format = WireSampleFormat::opus;
    const auto header = opus.encoded();
    for (const auto& [payload, expected] : {std::pair<std::size_t, std::size_t>{0, 49}, {1277, 1324}}) {
        Bytes b(header.begin(), header.end());
        b.resize(48 + payload);
        EXPECT_WIRE_ERROR(SoundPacket{b}, WireError::soundLengthMismatch(48 + payload, expected));
    }
    for (const std::size_t payload : {1u, 1276u}) {
        Bytes b(header.begin(), header.end());
        b.resize(48 + payload);
        EXPECT_EQ(SoundPacket{b}.samples.size(), payload);
    }
    EXPECT_WIRE_ERROR(opus.messagePrefix(MessageKind::soundPacket, std::nullopt), WireError::soundLengthMismatch(48, 49));
    EXPECT_WIRE_ERROR(opus.messagePrefix(MessageKind::soundPacket, 1277), WireError::soundLengthMismatch(1325, 1324));
    EXPECT_EQ(opus.admittedPayloadLength(5000), 1276u);
}

TEST(SoundPacketHeaderTest, ReaderChecksAndLongerHeaders) {
    const auto h = pcm(2, 1);
    const auto encoded = h.encoded();
    Bytes body(encoded.begin(), encoded.end());
    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = body;
        b[at] = v;
        return b;
    };
    EXPECT_WIRE_ERROR(SoundPacketHeader::decode(Bytes(47, 0)), WireError::truncated(48, 47));
    EXPECT_WIRE_ERROR(SoundPacketHeader::decode(with(0, 'x')), WireError::invalidSoundHeader(SoundHeaderFault::magic()));
    EXPECT_WIRE_ERROR(SoundPacketHeader::decode(with(4, 2)), WireError::invalidSoundHeader(SoundHeaderFault::version(2)));
    EXPECT_WIRE_ERROR(SoundPacketHeader::decode(with(6, 47)), WireError::invalidSoundHeader(SoundHeaderFault::headerLength(47)));
    EXPECT_WIRE_ERROR(SoundPacketHeader::decode([&] { Bytes b = with(6, 1); b[7] = 1; return b; }()),
                      WireError::invalidSoundHeader(SoundHeaderFault::headerLength(257)));
    for (std::uint8_t format : {0, 3}) {
        EXPECT_WIRE_ERROR(SoundPacketHeader::decode(with(8, format)), WireError::invalidSoundHeader(SoundHeaderFault::sampleFormat(format)));
    }
    // A 64-byte header: the payload starts at 64.
    Bytes longer = with(6, 64);
    longer.resize(64, 0xEE);
    longer.insert(longer.end(), {1, 2, 3, 4});
    const SoundPacket packet(longer);
    EXPECT_EQ(Bytes(packet.samples.begin(), packet.samples.end()), (Bytes{1, 2, 3, 4}));
}

TEST(ParameterSetSectionTest, EncodingAndRanges) {
    const Bytes section = ParameterSetSection::encode({{0x67, 0x42}, {0x68, 0xCE, 0x3C}});
    EXPECT_EQ(section, (Bytes{2, 0, 0x67, 0x42, 3, 0, 0x68, 0xCE, 0x3C}));
    const std::size_t lengths[] = {2, 3};
    EXPECT_EQ(ParameterSetSection::encodedLength(lengths), 9u);
    EXPECT_EQ(ParameterSetSection::ranges(section, 2),
              (std::vector<ParameterSetSection::Range>{{2, 2}, {6, 3}}));
    EXPECT_WIRE_ERROR(ParameterSetSection::ranges(section, 1), WireError::invalidParameterSets());
    for (const Bytes& bad : {Bytes{1, 0, 5, 7}, Bytes{0, 0}, Bytes{}}) {
        EXPECT_WIRE_ERROR(ParameterSetSection::ranges(bad, 1), WireError::invalidParameterSets());
    }
    EXPECT_WIRE_ERROR(ParameterSetSection::encode(std::vector<Bytes>(17, Bytes{1})), WireError::invalidParameterSets());
    EXPECT_WIRE_ERROR(ParameterSetSection::encode({Bytes(65536, 1)}), WireError::invalidParameterSets());
    EXPECT_WIRE_ERROR(ParameterSetSection::encode({}), WireError::invalidParameterSets());
}

Bytes cameraBody(const FrameHeader& h, const Bytes& sets, std::size_t accessUnit) {
    Bytes body = h.encoded();
    body.insert(body.end(), sets.begin(), sets.end());
    body.resize(body.size() + accessUnit, 0xAB);
    return body;
}

TEST(CameraFrameTest, DecodingAndGatheringInPieces) {
    const Bytes sets = ParameterSetSection::encode({{0x67, 0x42}, {0x68, 0xCE, 0x3C}});
    const FrameHeader h = compressed(WireCodec::h264, 9, 500, 2);
    const Bytes body = cameraBody(h, sets, 500);
    const CameraFrame frame(body);
    EXPECT_EQ(frame.parameterSets.size(), 9u);
    EXPECT_EQ(frame.accessUnit.size(), 500u);
    Bytes longer = body;
    longer.push_back(0);
    EXPECT_WIRE_ERROR(CameraFrame{longer}, WireError::frameLengthMismatch(body.size() + 1, body.size()));
    EXPECT_WIRE_ERROR(CameraFrame{cameraBody(compressed(WireCodec::hevc, 9, 500, 2), sets, 500)},
                      WireError::invalidFrameHeader(FrameHeaderFault::cameraFrame()));

    CameraFrameGathering gathering;
    int delivered = 0;
    std::vector<bool> results;
    const std::size_t cuts[] = {0, 100, 300, body.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        const auto piece = std::span(body).subspan(cuts[i], cuts[i + 1] - cuts[i]);
        std::size_t position = 0;
        results.push_back(gathering.gather(body.size(), piece, position, [&](const CameraFrame& f) {
            ++delivered;
            EXPECT_EQ(f.accessUnit.size(), 500u);
        }));
        EXPECT_EQ(position, piece.size());
    }
    EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(gathering.body.empty());
}

}  // namespace
}  // namespace ov::wire::tiles_sound_camera_test

namespace ov::wire::tiles_sound_camera_test {
namespace {

TEST(WireTileGridTest, TilesOutsideTheGridHoldNoBlocks) {
    EXPECT_EQ(WireTileGrid(0, 0).blocksInTile(0), 0u);
    EXPECT_EQ(WireTileGrid(64, 64).blocksInTile(1), 0u);
    // A descriptor asked for the bands of another picture size does not divide by zero.
    const auto [frame, d] = fixtures::tiles(128, 64);
    EXPECT_EQ(d.bands(0, 0).front().uncompressedLength, 0u);
}

}  // namespace
}  // namespace ov::wire::tiles_sound_camera_test
