/*
 * Checks the values with which two sides describe video formats: raw frame sizes and bit rates,
 * limits, offers, peer capabilities, colour tags and tile settings. Sizes and rates feed the
 * limits, limits sit inside offers, and a capabilities value holds a list of offers that it
 * searches by format, codec or kind. Calculations stop at the 64-bit maximum instead of wrapping.
 * The offer helper gives its offers the same limits, so tests differ only in format and hardware
 * support. Tile checks start from a valid offer or grid and then vary single fields.
 */
#include "core/common/StoredForm.h"
#include "core/format/BC7Offer.h"
#include "core/format/ColourTags.h"
#include "core/format/EncoderOutcome.h"
#include "core/format/FormatOffer.h"
#include "core/format/PeerCapabilities.h"
#include "core/format/PixelLayout.h"
#include "core/format/TileGrid.h"
#include "core/format/TileLayerProfile.h"
#include "core/quality/QualityLevel.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::formats_test {
namespace {

using nlohmann::json;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(PixelLayoutTest, RawFrameByteCounts) {
    struct Case {
        PixelLayout layout;
        PixelSize size;
        std::int64_t bytes;
    };
    // NV12 has one brightness byte per pixel plus two colour bytes for each 2 × 2 block, with odd
    // sides rounded up. So 3 × 3 needs 9 + 2 × 2 × 2 = 17 bytes and 1 × 1 needs 1 + 2 = 3. BGRA
    // takes 4 bytes per pixel. An empty or negative side gives 0, and a product too large gives
    // kMax.
    const Case cases[] = {
        {PixelLayout::nv12VideoRange, {1920, 1080}, 3'110'400},
        {PixelLayout::nv12VideoRange, {3, 3}, 17},
        {PixelLayout::nv12VideoRange, {1, 1}, 3},
        {PixelLayout::bgra, {1920, 1080}, 8'294'400},
        {PixelLayout::bgra, {0, 1080}, 0},
        {PixelLayout::nv12VideoRange, {0, 1080}, 0},
        {PixelLayout::nv12VideoRange, {-4, 1080}, 0},
        {PixelLayout::nv12VideoRange, {kMax, kMax}, kMax},
        {PixelLayout::bgra, {kMax / 2, 3}, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawFrameByteCount(c.layout, c.size), c.bytes) << toToken(c.layout) << " " << c.size.description();
    }
    EXPECT_EQ(bitsPerPixel(PixelLayout::nv12VideoRange), 12);
    EXPECT_EQ(bitsPerPixel(PixelLayout::bgra), 32);
}

TEST(PixelLayoutTest, RawBitRates) {
    const PixelSize hd{1920, 1080};
    // 3,110,400 bytes × 8 bits × 60 frames = 1,492,992,000 bits per second.
    EXPECT_EQ(rawBitRate(PixelLayout::nv12VideoRange, hd, FrameRate(60)), BitRate(1'492'992'000));
    EXPECT_EQ(rawBitRate(PixelLayout::nv12VideoRange, hd, FrameRate(0)), BitRate::zero);
    // A negative frame rate is treated like zero, so the bit rate can't become negative.
    EXPECT_EQ(rawBitRate(PixelLayout::nv12VideoRange, hd, FrameRate(-60)), BitRate::zero);
    // The frame itself still fits, at 2^60 pixels × 4 = 2^62 bytes; it is the step to bits, 2^65,
    // that passes the limit. The next line overflows through the frame rate instead.
    EXPECT_EQ(rawBitRate(PixelLayout::bgra, {1 << 30, 1 << 30}, FrameRate(60)), BitRate(kMax));
    EXPECT_EQ(rawBitRate(PixelLayout::bgra, {1920, 1080}, FrameRate(kMax)), BitRate(kMax));
}

TEST(FormatLimitsTest, AdmissionWithAndWithoutTurning) {
    const FormatLimits uhd{PixelSize{3840, 2160}, FrameRate(60)};
    const FormatLimits rateOnly{std::nullopt, FrameRate(30)};
    struct Case {
        FormatLimits limits;
        PixelSize size;
        std::int64_t fps;
        bool admits;
        bool eitherWay;
    };
    // The limit holds for each side and not for the area: 3841 × 100 is a small picture but too
    // wide, and too long when turned. Turning never relaxes the frame rate, so 61 fails both ways.
    // A missing size or rate limit admits any value.
    const Case cases[] = {
        {uhd, {3840, 2160}, 60, true, true},
        {uhd, {2160, 3840}, 60, false, true},
        {uhd, {3840, 2160}, 61, false, false},
        {uhd, {2160, 3840}, 61, false, false},
        {uhd, {3841, 100}, 30, false, false},
        {rateOnly, {100'000, 100'000}, 30, true, true},
        {rateOnly, {100, 100}, 31, false, false},
        {FormatLimits::unlimited, {kMax, kMax}, kMax, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.limits.admits(c.size, FrameRate(c.fps)), c.admits) << c.size.description() << " @" << c.fps;
        EXPECT_EQ(c.limits.admitsInEitherOrientation(c.size, FrameRate(c.fps)), c.eitherWay)
            << c.size.description() << " @" << c.fps;
    }
}

FormatOffer offer(OfferedFormat format, bool hardware) {
    // The one hardware argument fills both hardware flags, so an accelerated offer here also
    // promises its maximum size.
    return FormatOffer{format, FormatLimits{PixelSize{3840, 2160}, FrameRate(60)}, hardware, hardware};
}

TEST(PeerCapabilitiesTest, HardwareDecodeLooksOnlyAtTheMatchingCodec) {
    // An accelerated raw offer stands ahead of the H.264 offer without acceleration, so a search
    // that ignored the codec would wrongly answer yes for H.264.
    const PeerCapabilities capabilities{{offer(OfferedFormat::raw(PixelLayout::bgra), true),
                                         offer(OfferedFormat::compressed(CompressedCodec::h264), false),
                                         offer(OfferedFormat::compressed(CompressedCodec::hevc), true),
                                         offer(OfferedFormat::raw(PixelLayout::nv12VideoRange), false)},
                                        std::nullopt};
    EXPECT_FALSE(capabilities.decodesInHardware(CompressedCodec::h264));
    EXPECT_TRUE(capabilities.decodesInHardware(CompressedCodec::hevc));
    EXPECT_TRUE(capabilities.decodesHEVCInHardware());
    EXPECT_TRUE(capabilities.decodesCompressedVideo());
    EXPECT_TRUE(capabilities.offersFormat(OfferedFormat::raw(PixelLayout::nv12VideoRange)));
    // The second half is false because H.264 is offered, so the whole condition is false; the line
    // shows that both offers are found in one list.
    EXPECT_FALSE(capabilities.offersFormat(OfferedFormat::raw(PixelLayout::nv12VideoRange)) &&
                 !capabilities.offersFormat(OfferedFormat::compressed(CompressedCodec::h264)));

    const auto raw = capabilities.offersFor(CodecKind::raw);
    // Filtering by kind keeps the offers in the order of the list, BGRA before NV12.
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].format, OfferedFormat::raw(PixelLayout::bgra));
    EXPECT_EQ(raw[1].format, OfferedFormat::raw(PixelLayout::nv12VideoRange));

    const PeerCapabilities rawOnly{{offer(OfferedFormat::raw(PixelLayout::bgra), true)}, std::nullopt};
    // Hardware support for a raw layout says nothing about decoding compressed video, so all three
    // answers are no.
    EXPECT_FALSE(rawOnly.decodesCompressedVideo());
    EXPECT_FALSE(rawOnly.decodesInHardware(CompressedCodec::h264));
    EXPECT_FALSE(rawOnly.decodesHEVCInHardware());

    PeerCapabilities withBC7 = rawOnly;
    withBC7.bc7 = BC7Offer{{2560, 1440}, 64, TileCompression::lz4, true, false, BitRate::megabitsPerSecond(500)};
    // The BC7 offer takes part in the comparison, so capabilities that differ in nothing else are
    // unequal.
    EXPECT_NE(withBC7, rawOnly);
}

TEST(FormatOfferTest, TurningToAShapeDropsTheHardwarePromiseOnlyWhenTheSizeChanges) {
    const FormatOffer landscape = offer(OfferedFormat::compressed(CompressedCodec::hevc), true);
    // A portrait shape swaps the limit to 2160 × 3840. The promise to decode the maximum size in
    // hardware held for the unturned size and is dropped, while the general acceleration flag
    // stays.
    const FormatOffer turned = landscape.turned({1080, 1920});
    EXPECT_EQ(turned.limits.maximumSize, (PixelSize{2160, 3840}));
    EXPECT_FALSE(turned.decodesMaximumSizeInHardware);
    EXPECT_TRUE(turned.isHardwareAccelerated);
    EXPECT_EQ(turned.limits.maximumFrameRate, FrameRate(60));

    // The shape gives only the orientation: 1920 × 1080 is smaller than the limit but also
    // landscape, so nothing changes, the promise included.
    EXPECT_EQ(landscape.turned({1920, 1080}), landscape);
    EXPECT_EQ(landscape.turned({500, 500}), landscape);  // a square shape is not portrait

    FormatOffer square = landscape;
    square.limits.maximumSize = PixelSize{2000, 2000};
    // Swapping equal sides changes nothing, so the promise survives even for a portrait shape; an
    // offer without a size limit has nothing to swap.
    EXPECT_EQ(square.turned({1080, 1920}), square);
    FormatOffer unlimited = landscape;
    unlimited.limits = FormatLimits::unlimited;
    EXPECT_EQ(unlimited.turned({1080, 1920}), unlimited);
}

TEST(QualityLevelTest, StepsAndOrder) {
    // There is no step below the lowest level or above the highest; both give an empty result
    // instead of wrapping round.
    EXPECT_FALSE(lower(QualityLevel::low));
    EXPECT_FALSE(higher(QualityLevel::highest));
    EXPECT_EQ(lower(QualityLevel::highest), QualityLevel::high);
    EXPECT_EQ(higher(QualityLevel::low), QualityLevel::medium);
    EXPECT_LT(QualityLevel::high, QualityLevel::highest);
    for (const auto level : allCases<QualityLevel>()) {
        // Going through all cases makes sure that the highest level is the only lossless one,
        // including any level added later.
        EXPECT_EQ(isLossless(level), level == QualityLevel::highest);
    }
}

TEST(ColourTagsTest, DesktopTagsAndStrictStoredForm) {
    EXPECT_EQ(ColourTags::desktopIn(DesktopColourSpace::standard), ColourTags::desktop);
    EXPECT_EQ(ColourTags::desktopIn(DesktopColourSpace::displayP3),
              (ColourTags{ColourPrimaries::displayP3, TransferFunction::sRGB, YCbCrMatrix::bt709}));
    EXPECT_EQ(ColourTags::untagged,
              (ColourTags{ColourPrimaries::unspecified, TransferFunction::unspecified, YCbCrMatrix::unspecified}));

    const json stored = ColourTags::desktop;
    EXPECT_EQ(stored, (json{{"primaries", "bt709"}, {"transfer", "sRGB"}, {"matrix", "bt709"}}));
    EXPECT_EQ(stored.get<ColourTags>(), ColourTags::desktop);

    json wrongCase = stored;
    // The token differs only in case from "sRGB" and must be refused, not mapped to a default; the
    // missing key below is handled the same way.
    wrongCase["transfer"] = "srgb";
    EXPECT_THROW(wrongCase.get<ColourTags>(), StoredFormError);
    json missing = stored;
    missing.erase("matrix");
    EXPECT_THROW(missing.get<ColourTags>(), StoredFormError);
}

TEST(BlockVideoValuesTest, OfferGridAndProfileRules) {
    const BC7Offer offerValue{{2560, 1440}, 64, TileCompression::lz4, true, false, BitRate::megabitsPerSecond(500)};
    EXPECT_TRUE(offerValue.isUsable());
    // The raster limit of 2560 × 1440 holds in either orientation, so the turned size passes,
    // while one extra pixel of width fails.
    EXPECT_TRUE(offerValue.admits({1440, 2560}));
    EXPECT_FALSE(offerValue.admits({2561, 1440}));
    // An offer with the layer mode is shown as an overlay. One that has only the full mode, as
    // built below, is the picture itself.
    EXPECT_EQ(offerValue.presentation(), TilePresentation::overlay);
    BC7Offer fullOnly = offerValue;
    fullOnly.layer = false;
    fullOnly.full = true;
    EXPECT_EQ(fullOnly.presentation(), TilePresentation::picture);
    // Each copy breaks one rule: a tile side of 32, neither layer nor full mode, and a largest
    // raster without width.
    BC7Offer narrowTiles = offerValue;
    narrowTiles.tileSide = 32;
    BC7Offer noMode = offerValue;
    noMode.layer = false;
    BC7Offer emptyRaster = offerValue;
    emptyRaster.largestRaster = {0, 1080};
    for (const auto& broken : {narrowTiles, noMode, emptyRaster}) {
        EXPECT_FALSE(broken.isUsable()) << broken.tileSide << " " << broken.largestRaster.description();
    }

    // An empty raster has no tiles, so the factory gives no grid rather than one with zero
    // columns.
    EXPECT_FALSE(TileGrid::make({0, 1080}));
    const auto grid = TileGrid::make({1921, 1081});
    ASSERT_TRUE(grid);
    // Sides are padded up to whole blocks of 4 pixels: 1921 needs 481 blocks, or 1924 pixels, and
    // 1081 needs 271 blocks, or 1084.
    EXPECT_EQ(grid->paddedRaster(), (PixelSize{1924, 1084}));
    EXPECT_EQ(grid->columns(), 31);  // 481 blocks / 16, rounded up
    EXPECT_EQ(grid->rows(), 17);     // 271 blocks / 16, rounded up
    EXPECT_EQ(grid->tileCount(), 31 * 17);

    // The picture presentation passed in is overridden, because layer mode lies over the video and
    // has to report an overlay.
    const TileLayerProfile layer(*grid, TileLayerMode::layer, FrameRate(60), TileTier::fast, true,
                                 TilePresentation::picture, true, false);
    EXPECT_EQ(layer.presentation(), TilePresentation::overlay);
    EXPECT_TRUE(layer.sendsTypedUpdates());
    // In full mode the same argument is kept, so the presentation depends on mode and argument
    // together.
    const TileLayerProfile full(*grid, TileLayerMode::full, FrameRate(60), TileTier::better, true,
                                TilePresentation::picture, true, false);
    EXPECT_EQ(full.presentation(), TilePresentation::picture);
    EXPECT_TRUE(full.skipsVideo());
    EXPECT_FALSE(full.refreshesBase());

    // Only some reasons count as limiting the pick: a link that is too slow does, and successful
    // adoption doesn't.
    EXPECT_TRUE(limitsBC7Pick(TileLayerReason::linkTooSlow));
    EXPECT_FALSE(limitsBC7Pick(TileLayerReason::adopted));
    EXPECT_EQ(json(TileLayerReason::videoNotHEVC), json("videoNotHEVC"));
    EXPECT_EQ((EncoderOutcome{TileLayerReason::adopted, CompressedCodec::h264}),
              (EncoderOutcome{TileLayerReason::adopted, CompressedCodec::h264}));
}

} // namespace
} // namespace ov::formats_test
