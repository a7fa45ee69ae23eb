/*
 * Checks how wire colour tags become attachments on a display surface and how a chroma location is
 * read back. The first two tests work on plain values: the tag list made from a set of tags, and
 * the tags left after an override. The other two use small 8×8 surfaces and look at the
 * attachments after each step, so the order of the steps matters in them.
 */
#include "video/colour/ColourAttachments.h"

#include <gtest/gtest.h>

namespace ov::video::colour_attachments_test {
namespace {

using namespace wire;

// The chroma location is no part of the list: four fields go in and three tags come out, in the
// order primaries, transfer function, matrix.
TEST(ColourAttachmentsTest, TagListsNameEachTagWithAValue) {
    const auto list = colourTagList(WireColourTags{WireColourPrimaries::bt2020, WireTransferFunction::pq,
                                                   WireYCbCrMatrix::bt2020, WireChromaLocation::left});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (ColourTag{ColourTagKind::primaries, ColourValue::primariesBT2020, 9}));
    EXPECT_EQ(list[1], (ColourTag{ColourTagKind::transferFunction, ColourValue::transferPQ, 16}));
    EXPECT_EQ(list[2], (ColourTag{ColourTagKind::yCbCrMatrix, ColourValue::matrixBT2020, 9}));
    // Unrecognised primaries and an explicit gamma have no attachment value and are left out, so
    // the matrix moves up from index 2 to index 0.
    const auto gamma = colourTagList(WireColourTags{WireColourPrimaries::unrecognised, WireTransferFunction::explicitGamma,
                                                    WireYCbCrMatrix::bt601, WireChromaLocation::top});
    ASSERT_EQ(gamma.size(), 1u);
    EXPECT_EQ(gamma[0].attachmentKey(), AttachmentKey::yCbCrMatrix);
    const auto desktop = colourTagList(ColourTags::desktop);
    ASSERT_EQ(desktop.size(), 3u);
    EXPECT_EQ(desktop[1].value, ColourValue::transferSRGB);
    EXPECT_EQ(desktop[1].code, 13);
    EXPECT_TRUE(colourTagList(ColourTags::untagged).empty());
}

// An override replaces primaries, transfer and matrix together, not only the one it is named
// after: `bt601Matrix` turns bt2020, hlg and bt709 into unspecified, unspecified and bt601, while
// the location stays `top`.
TEST(ColourAttachmentsTest, OverridesReplaceTheTagsButNotTheChromaLocation) {
    const WireColourTags hdr{WireColourPrimaries::bt2020, WireTransferFunction::hlg, WireYCbCrMatrix::bt709,
                             WireChromaLocation::top};
    EXPECT_EQ(overridden(hdr, ColourTagOverride::bt601Matrix),
              (WireColourTags{WireColourPrimaries::unspecified, WireTransferFunction::unspecified, WireYCbCrMatrix::bt601,
                              WireChromaLocation::top}));
    EXPECT_EQ(overridden(hdr, ColourTagOverride::automatic), hdr);
    EXPECT_EQ(overridden(hdr, ColourTagOverride::displayP3),
              (WireColourTags{WireColourPrimaries::p3D65, WireTransferFunction::sRGB, WireYCbCrMatrix::bt709,
                              WireChromaLocation::top}));
}

TEST(ColourAttachmentsTest, ApplyingChangesOnlyWhatDiffers) {
    auto surface = DisplaySurface::make(SurfacePixelFormat::bgra, 8, 8).surface;
    const WireColourTags tags{WireColourPrimaries::bt709, WireTransferFunction::sRGB, WireYCbCrMatrix::unspecified, {}};
    ColourAttachments::apply(tags, PixelLayout::bgra, *surface);
    // No tag names a colour space: it follows from bt709 primaries with an sRGB transfer on a BGRA
    // surface.
    EXPECT_EQ(surface->attachment(AttachmentKey::colourSpace), std::optional<std::string_view>("sRGB"));
    // A colour space set by someone else survives a second, unchanged apply.
    surface->setAttachment(AttachmentKey::colourSpace, "kept");
    // False means that nothing was changed, as the first apply had already set this value.
    EXPECT_FALSE(ColourAttachments::ensure(AttachmentKey::colourPrimaries, ColourValue::primariesBT709, *surface));
    ColourAttachments::apply(tags, PixelLayout::bgra, *surface);
    EXPECT_EQ(surface->attachment(AttachmentKey::colourSpace), std::optional<std::string_view>("kept"));
    auto gamma = tags;
    gamma.transfer = WireTransferFunction::explicitGamma;
    // The changed transfer has no attachment value, so the old attachment has to go rather than
    // stay stale. The colour space goes with it, even though its present value was set from
    // outside.
    ColourAttachments::apply(gamma, PixelLayout::bgra, *surface);
    EXPECT_FALSE(surface->attachment(AttachmentKey::transferFunction));
    EXPECT_FALSE(surface->attachment(AttachmentKey::colourSpace));

    // The same tags on an NV12 surface give no colour space, so the pixel layout takes part in the
    // choice.
    auto nv12 = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 8, 8).surface;
    ColourAttachments::apply(tags, PixelLayout::nv12VideoRange, *nv12);
    EXPECT_FALSE(nv12->attachment(AttachmentKey::colourSpace));
}

// A missing attachment and one with an unknown value read back differently: unspecified for the
// first, unrecognised for the second.
TEST(ColourAttachmentsTest, ChromaLocationsReadBackFromAttachments) {
    auto surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 8, 8).surface;
    EXPECT_EQ(ColourAttachments::chromaLocation(*surface), WireChromaLocation::unspecified);
    surface->setAttachment(AttachmentKey::chromaLocationTopField, ColourValue::chromaBottomLeft);
    EXPECT_EQ(ColourAttachments::chromaLocation(*surface), WireChromaLocation::bottomLeft);
    surface->setAttachment(AttachmentKey::chromaLocationTopField, "Somewhere else");
    EXPECT_EQ(ColourAttachments::chromaLocation(*surface), WireChromaLocation::unrecognised);
}

} // namespace
} // namespace ov::video::colour_attachments_test
