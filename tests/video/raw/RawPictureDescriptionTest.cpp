/*
 * Checks how a captured picture's pixel layout, colour tags, size, strides and time stamps become
 * the values its wire header carries, and which inputs are refused. The picture described from a
 * valid geometry is put into a header, which then goes through the acceptance check.
 */
#include "video/raw/RawPictureDescription.h"

#include "video/colour/ColourAttachments.h"

#include <gtest/gtest.h>

namespace ov::video::raw_picture_description_test {
namespace {

TEST(RawPictureDescriptionTest, DescribesCapturedSurfacesForTheWire) {
    EXPECT_EQ(RawPictureDescription::pixelLayout(SurfacePixelFormat::nv12VideoRange), PixelLayout::nv12VideoRange);
    EXPECT_EQ(RawPictureDescription::pixelLayout(SurfacePixelFormat::bgra), PixelLayout::bgra);
    EXPECT_EQ(RawPictureDescription::pixelLayout(SurfacePixelFormat::nv12FullRange), std::nullopt);

    const ColourTags source{ColourPrimaries::displayP3, TransferFunction::sRGB, YCbCrMatrix::bt709};
    EXPECT_EQ(RawPictureDescription::capturedDesktopTags(ColourTags::untagged, source, PixelLayout::bgra,
                                                         wire::WireChromaLocation::left),
              (wire::WireColourTags{wire::WireColourPrimaries::p3D65, wire::WireTransferFunction::sRGB,
                                    wire::WireYCbCrMatrix::unspecified, wire::WireChromaLocation::unspecified}));
    // Primaries and transfer come from the source, but the matrix comes from the first argument:
    // the result is bt601 although the source says bt709. The BGRA result above carries neither a
    // matrix nor a chroma location.
    EXPECT_EQ(RawPictureDescription::capturedDesktopTags({ColourPrimaries::bt709, TransferFunction::bt709, YCbCrMatrix::bt601},
                                                         source, PixelLayout::nv12VideoRange, wire::WireChromaLocation::left),
              (wire::WireColourTags{wire::WireColourPrimaries::p3D65, wire::WireTransferFunction::sRGB,
                                    wire::WireYCbCrMatrix::bt601, wire::WireChromaLocation::left}));

    const RawPictureGeometry geometry{PixelLayout::bgra, {1920, 1080}};
    const auto picture = RawPictureDescription::picture(geometry, {7680, 0}, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->stripe, wire::FrameStripe::whole(1080));
    // Narrowed to 32 bits this stride would turn into 0, so it has to be refused before any
    // conversion.
    EXPECT_FALSE(RawPictureDescription::picture(geometry, {1LL << 32, 0}, {}));
    EXPECT_FALSE(RawPictureDescription::picture(geometry, {-1, 0}, {}));

    wire::FrameHeader header;
    header.content.value = *picture;
    header.flags = wire::FrameFlags::standsAlone();
    EXPECT_TRUE(RawPictureDescription::isAcceptedByWire(header));
    // The same header passed just above, so adding the tile invalidation is what gets it refused.
    header.tileInvalidation = wire::WireTileInvalidation::everyTile(2, 2);
    EXPECT_FALSE(RawPictureDescription::isAcceptedByWire(header));

    FrameStageStamps stamps;
    stamps.captured = MonotonicInstant(5);
    const auto wireStamps = RawPictureDescription::frameStamps(stamps, MonotonicInstant(7), MonotonicInstant(9));
    // Stages without a stamp go out as 0.
    EXPECT_EQ(wireStamps, (wire::FrameStamps{0, 5, 0, 7, 9, 0}));
}

} // namespace
} // namespace ov::video::raw_picture_description_test
