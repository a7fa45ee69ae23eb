/*
 * Checks how a computer's stream announcement is read, written back and judged against what the
 * display offered. AnnouncedStream::from() turns the wire form into a stream profile and
 * announcement() does the reverse, throwing when the wire cannot carry the stream.
 * ConnectionOffers gathers the recorded offers and judges at two levels: acceptsAnnouncement()
 * allows for the formats and the tile limits, while problem() names the exact ground for refusal,
 * including the picture size.
 */
#include "application/handshake/ConnectionOffers.h"
#include "application/handshake/HandshakeFixtures.h"
#include "application/handshake/WireMapping.h"

#include <gtest/gtest.h>

namespace ov::stream_offers_test {
namespace {

using namespace handshake_test;

// A plain HEVC stream that the default hevcOffer() covers; each test changes the one part it is
// about.
wire::StreamAnnouncement hevcAnnouncement(std::uint32_t width = 2560, std::uint32_t height = 1440) {
    wire::StreamAnnouncement a;
    a.generation = 7;
    a.codec = wire::WireCodec::hevc;
    a.layout = wire::WirePixelLayout::nv12VideoRange;
    a.width = width;
    a.height = height;
    a.colour = {wire::WireColourPrimaries::p3D65, wire::WireTransferFunction::sRGB, wire::WireYCbCrMatrix::bt2020,
                wire::WireChromaLocation::left};
    a.quality = wire::WireQualityLevel::high;
    a.frameRateCap = 60;
    a.bitRate = 40'000'000;
    return a;
}

// Records the offers once with a single stripe allowed, so announcements with two stripes go
// beyond them.
ConnectionOffers offersStated(std::vector<FormatOffer> formats, std::optional<BC7Offer> bc7 = std::nullopt) {
    ConnectionOffers offers;
    offers.record(PeerCapabilities{std::move(formats), bc7}, 1);
    return offers;
}

TEST(AnnouncedStreamReading, MapsEncodingColourAndTiles) {
    auto announcement = hevcAnnouncement();
    // The wire value is unsigned and BitRate is signed, so the largest wire value is capped at the
    // signed maximum and does not turn negative.
    announcement.bitRate = std::numeric_limits<std::uint64_t>::max();
    announcement.tiles = wire::WireTileBlock{2560, 1440, true, false};
    const auto stream = AnnouncedStream::from(announcement);
    EXPECT_EQ(stream.generation, CaptureGeneration(7));
    EXPECT_EQ(stream.profile.level, QualityLevel::high);
    // The bt2020 matrix that was announced reads as unspecified, while the primaries and the
    // transfer function are kept.
    EXPECT_EQ(stream.profile.colourTags,
              (ColourTags{ColourPrimaries::displayP3, TransferFunction::sRGB, YCbCrMatrix::unspecified}));
    const auto* compressed = stream.profile.encoding.compressedEncoding();
    ASSERT_NE(compressed, nullptr);
    EXPECT_EQ(compressed->averageBitRate, BitRate(std::numeric_limits<std::int64_t>::max()));
    EXPECT_TRUE(compressed->usesLowLatencyRateControl);
    ASSERT_TRUE(stream.profile.tileLayer);
    EXPECT_EQ(stream.profile.tileLayer->mode(), TileLayerMode::full);
    EXPECT_EQ(stream.profile.tileLayer->presentation(), TilePresentation::picture);

    // A tile block with a zero side is read as no tile layer at all, and the rest of the stream
    // still stands.
    announcement.tiles = wire::WireTileBlock{0, 1440, false, true};
    EXPECT_FALSE(AnnouncedStream::from(announcement).profile.tileLayer);

    wire::StreamAnnouncement raw = hevcAnnouncement();
    raw.codec = wire::WireCodec::raw;
    raw.layout = wire::WirePixelLayout::bgra;
    EXPECT_EQ(AnnouncedStream::from(raw).profile.encoding, StreamEncoding::raw(PixelLayout::bgra));
}

TEST(AnnouncedStreamWriting, RoundTripsAndRefusesWhatTheWireCannotCarry) {
    auto announcement = hevcAnnouncement();
    announcement.colour.chromaLocation = wire::WireChromaLocation::unspecified;
    // The matrix has to be one that reading preserves. The helper's bt2020 becomes unspecified and
    // could not come back equal.
    announcement.colour.matrix = wire::WireYCbCrMatrix::bt709;
    EXPECT_EQ(AnnouncedStream::from(announcement).announcement(), announcement);

    // Tells a refusal for this exact problem from success or another announcement problem; other
    // exception types pass through and fail the test.
    const auto notRepresentable = [](const AnnouncedStream& stream) {
        try {
            (void)stream.announcement();
        } catch (const StreamAnnouncementFailure& failure) {
            return failure.problem() == StreamAnnouncementProblem::notRepresentable;
        }
        return false;
    };
    auto odd = AnnouncedStream::from(hevcAnnouncement());
    // An odd width of 1921 does not fit formats whose colour samples cover two pixels across. It
    // is refused for HEVC and for raw nv12, but raw bgra has full colour for each pixel and can
    // carry it.
    odd.profile.raster = PixelSize{1921, 1080};
    EXPECT_TRUE(notRepresentable(odd));
    odd.profile.encoding = StreamEncoding::raw(PixelLayout::nv12VideoRange);
    EXPECT_TRUE(notRepresentable(odd));
    odd.profile.encoding = StreamEncoding::raw(PixelLayout::bgra);
    EXPECT_FALSE(notRepresentable(odd));
    // The bgra stream was accepted a moment ago, so the two stripes are what the wire cannot
    // carry.
    odd.stripesPerFrame = 2;
    EXPECT_TRUE(notRepresentable(odd));
}

TEST(ConnectionOffersJudging, AnnouncementsAgainstStatedOffers) {
    const auto hevc = AnnouncedStream::from(hevcAnnouncement());
    EXPECT_FALSE(ConnectionOffers{}.acceptsAnnouncement(hevc)) << "nothing stated yet";
    EXPECT_EQ(ConnectionOffers{}.problem(hevc), StreamAnnouncementProblem::formatNotOffered);

    FormatOffer h264 = hevcOffer();
    h264.format = OfferedFormat::compressed(CompressedCodec::h264);
    EXPECT_FALSE(offersStated({h264}).acceptsAnnouncement(hevc));
    // The announced 2560 by 1440 is larger than the offered 1920 by 1080 and is still accepted, as
    // the HEVC format matches. problem() does look at the size and refuses the same pair on the
    // next line.
    EXPECT_TRUE(offersStated({h264, hevcOffer({1920, 1080})}).acceptsAnnouncement(hevc)) << "sizes play no part here";
    EXPECT_EQ(offersStated({hevcOffer({1920, 1080})}).problem(hevc), StreamAnnouncementProblem::exceedsOfferedLimits);
    // The sides are compared without regard to rotation, so an offer of 1440 by 2560 covers a
    // picture of 2560 by 1440.
    EXPECT_EQ(offersStated({hevcOffer({1440, 2560})}).problem(hevc), std::nullopt) << "either orientation";

    auto raw = hevcAnnouncement();
    raw.codec = wire::WireCodec::raw;
    raw.layout = wire::WirePixelLayout::bgra;
    EXPECT_FALSE(offersStated({rawOffer(PixelLayout::nv12VideoRange)}).acceptsAnnouncement(AnnouncedStream::from(raw)));

    // Format and size are fine; two streams and stripes against the one that offersStated() allows
    // cause the refusal. Unlike the size, this counts at both levels.
    auto striped = hevcAnnouncement();
    striped.videoStreams = 2;
    striped.stripes = 2;
    EXPECT_FALSE(offersStated({hevcOffer()}).acceptsAnnouncement(AnnouncedStream::from(striped)));
    EXPECT_EQ(offersStated({hevcOffer()}).problem(AnnouncedStream::from(striped)), StreamAnnouncementProblem::exceedsOfferedLimits);
}

TEST(ConnectionOffersJudging, TileLimitsGrowAndNeverShrink) {
    const auto bc7 = [](std::int64_t w, std::int64_t h) {
        return BC7Offer{PixelSize{w, h}, 64, TileCompression::lz4, true, true, BitRate(0)};
    };
    ConnectionOffers offers = offersStated({hevcOffer()}, bc7(2560, 1440));
    // A portrait tile block within landscape limits: tiles may be turned as well.
    auto tiled = hevcAnnouncement(1440, 2560);
    tiled.tiles = wire::WireTileBlock{1440, 2560, false, true};
    EXPECT_TRUE(offers.acceptsAnnouncement(AnnouncedStream::from(tiled)));

    // Each side keeps its own maximum. After 2560 by 1440, an offer of 1920 by 1200 changes
    // nothing, and 3000 by 1000 raises the width alone, giving 3000 by 1440, a size no single
    // offer had.
    offers.record(PeerCapabilities{{hevcOffer()}, bc7(1920, 1200)}, 1);
    EXPECT_EQ(offers.tileLimits, (wire::WireTileLimits{2560, 1440}));
    offers.record(PeerCapabilities{{hevcOffer()}, bc7(3000, 1000)}, 1);
    EXPECT_EQ(offers.tileLimits, (wire::WireTileLimits{3000, 1440}));
    // Recording without a BC7 offer and with 0 stripes lowers neither the tile limits nor the
    // stripe maximum of 1.
    offers.record(PeerCapabilities{{hevcOffer()}, std::nullopt}, 0);
    EXPECT_EQ(offers.tileLimits, (wire::WireTileLimits{3000, 1440}));
    EXPECT_EQ(offers.maximumStripes, 1);
    // The remembered limits would still cover these tiles, but problem() goes by the latest
    // offers, which no longer include BC7.
    EXPECT_EQ(offers.problem(AnnouncedStream::from(tiled)), StreamAnnouncementProblem::formatNotOffered)
        << "a tile layer without a BC7 offer now";

    // The last flag is false here and true in the helper above. Without it, tiles that make up the
    // full picture are refused even at a size that fits.
    ConnectionOffers layerOnly = offersStated({hevcOffer()}, BC7Offer{PixelSize{2560, 1440}, 64, TileCompression::lz4, true,
                                                                  false, BitRate(0)});
    auto fullPicture = hevcAnnouncement();
    fullPicture.tiles = wire::WireTileBlock{2560, 1440, true, false};
    EXPECT_EQ(layerOnly.problem(AnnouncedStream::from(fullPicture)), StreamAnnouncementProblem::exceedsOfferedLimits);
    auto tooLarge = hevcAnnouncement();
    // The video itself stays at 2560 by 1440, so the refusal comes from the tile block being
    // larger than the tile limits.
    tooLarge.tiles = wire::WireTileBlock{3840, 2160, false, true};
    EXPECT_FALSE(layerOnly.acceptsAnnouncement(AnnouncedStream::from(tooLarge)));
}

} // namespace
} // namespace ov::stream_offers_test
