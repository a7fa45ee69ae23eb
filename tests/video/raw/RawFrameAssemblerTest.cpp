/*
 * Exercises the raw frame assembler without a network: a test prepares it for a stream, begins a
 * frame from a header, writes the plane sections into the sink it gets back and ends the frame to
 * receive a sample or a failure. Together the tests pin down which frames are refused, how padding
 * is dropped, how many surfaces the ring may hold and when their memory goes back to the shared
 * budget. A frame can be begun only after a successful prepare(), and a sample keeps its surface
 * in use for as long as the sample lives.
 */
#include "video/raw/RawFrameAssembler.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "video/support/VideoTestSupport.h"
#include "video/colour/ColourAttachments.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ov::video::raw_frame_assembler_test {
namespace {

using videotest::patternBytes;
using videotest::rawHeader;
using videotest::rawProfile;

// The picture as a NumPy-style array would hold it: rows of the visible bytes only.
std::vector<std::uint8_t> visibleRows(std::span<const std::uint8_t> plane, std::size_t stride, std::size_t visible,
                                      std::size_t rows) {
    std::vector<std::uint8_t> out;
    out.reserve(visible * rows);
    for (std::size_t row = 0; row < rows; ++row) {
        // Steps by the stride but copies just the visible bytes, so two planes with different
        // padding can be compared. With 34 visible bytes and a stride of 40, row 1 is bytes 40 to
        // 73, and the padding at 34 to 39 is skipped.
        out.insert(out.end(), plane.begin() + static_cast<std::ptrdiff_t>(row * stride),
                   plane.begin() + static_cast<std::ptrdiff_t>(row * stride + visible));
    }
    return out;
}

// GoogleTest builds a new fixture for every test, so each one starts with an empty budget and log.
// Assemblers made within one test share them, which is why budget checks must count every
// assembler still alive.
struct RawAssemblerFixture : ::testing::Test {
    std::shared_ptr<DisplaySurfaceBudget> budget = std::make_shared<DisplaySurfaceBudget>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    // Nothing in these tests moves the clock, so samples are expected to carry the presentation
    // time 5'000.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(MonotonicInstant(5'000));

    std::unique_ptr<RawFrameAssembler> make(ColourTagOverride colourOverride = ColourTagOverride::automatic,
                                            RawSurfaceLimits limits = RawSurfaceLimits{}) {
        return std::make_unique<RawFrameAssembler>(clock, log, colourOverride, budget, limits);
    }

    // Gives null for a refusal, so callers can assert on the pointer; those that skip the
    // assertion rely on the frame being accepted.
    static FrameBodySink* accepted(const FrameAssemblyStart& start) {
        auto* const* sink = std::get_if<FrameBodySink*>(&start);
        return sink ? *sink : nullptr;
    }
};

TEST_F(RawAssemblerFixture, PaddedNV12AndBGRAFramesLandByteExactInPooledSurfaces) {
    struct Case {
        PixelLayout layout;
        std::uint32_t width, height, primaryStride, secondaryStride;
        // Size of the pieces in which a section is written. Sizes that do not divide the stride
        // make pieces straddle rows: with stride 40 and pieces of 7, the sixth covers bytes 35 to
        // 41, which is the end of row 0's padding and the first two bytes of row 1.
        std::size_t chunk;
    };
    const Case cases[] = {
        {PixelLayout::nv12VideoRange, 1920, 1080, 1920, 1920, 65536},
        {PixelLayout::nv12VideoRange, 1918, 1080, 2048, 1984, 1000},
        {PixelLayout::nv12VideoRange, 34, 6, 40, 36, 7},
        {PixelLayout::bgra, 1920, 1080, 7680, 0, 262144},
        {PixelLayout::bgra, 1920, 1080, 8192, 0, 8191},
        {PixelLayout::bgra, 30, 5, 124, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " stride " << c.primaryStride);
        auto assembler = make();
        // Each case uses a new assembler, which is why every sample below has to begin a new
        // format.
        assembler->prepare(rawProfile(c.layout, {c.width, c.height}), CaptureGeneration(1));
        const auto header = rawHeader(c.layout, c.width, c.height, c.primaryStride, c.secondaryStride);
        const auto& picture = *header.content.as<wire::RawPicture>();
        // The pattern fills the padding as well, and the two planes use different seeds. Padding
        // copied into the picture or swapped planes would thus show up in the comparison.
        const auto luma = patternBytes(picture.primaryPlaneLength(), c.width);
        const auto chroma = patternBytes(picture.secondaryPlaneLength(), c.height);
        auto* sink = accepted(assembler->beginFrame(header));
        ASSERT_NE(sink, nullptr);
        videotest::writeSection(*sink, 0, luma, c.chunk);
        videotest::writeSection(*sink, 1, chroma, c.chunk);
        auto result = assembler->endFrame(FrameEnd::complete);
        ASSERT_TRUE(std::holds_alternative<DisplaySample>(result));
        const auto& sample = std::get<DisplaySample>(result);
        const auto& buffer = *sample.sampleBuffer.picture;
        ASSERT_EQ(buffer.size(), (PixelSize{c.width, c.height}));
        // A BGRA pixel takes four bytes, so a width of 30 gives 120 visible bytes in a stride of
        // 124. NV12 luma takes one byte per pixel.
        const auto visible = c.layout == PixelLayout::bgra ? std::size_t{c.width} * 4 : c.width;
        const auto plane0 = buffer.plane(0);
        EXPECT_EQ(visibleRows(plane0.bytes, plane0.stride, visible, c.height), visibleRows(luma, c.primaryStride, visible, c.height));
        // NV12 chroma has half the rows, but each row is as wide in bytes as a luma row because Cb
        // and Cr are interleaved: 34x6 gives 3 rows of 34 bytes. BGRA has no second plane to
        // compare.
        if (c.layout == PixelLayout::nv12VideoRange) {
            const auto plane1 = buffer.plane(1);
            EXPECT_EQ(visibleRows(plane1.bytes, plane1.stride, c.width, c.height / 2),
                      visibleRows(chroma, c.secondaryStride, c.width, c.height / 2));
        }
        EXPECT_EQ(sample.codec, CodecKind::raw);
        EXPECT_TRUE(sample.standsAlone);
        EXPECT_TRUE(sample.beginsNewFormat);
        EXPECT_EQ(sample.sequence, FrameSequenceNumber(7));
        EXPECT_EQ(sample.sampleBuffer.presentationNanoseconds, 5'000);
        EXPECT_TRUE(sample.sampleBuffer.displayImmediately);
    }
}

TEST_F(RawAssemblerFixture, SurfacesReturnToTheRingOnceNothingShowsThemAndTheRingGrowsToFive) {
    auto assembler = make();
    assembler->prepare(rawProfile(PixelLayout::bgra, {64, 16}), CaptureGeneration(1));
    EXPECT_TRUE(log->contains("Display surfaces ready: 3 of 64×16 px bgra"));
    const auto body = patternBytes(64 * 4 * 16, 3);
    // Keeping the samples here keeps their surfaces in use, which is what forces the ring to grow.
    std::vector<DisplaySample> shown;
    // Sends one whole frame and keeps its sample, or returns the refusal without writing or ending
    // anything. Stride 256 is 64 * 4, so these rows have no padding.
    const auto sendOne = [&]() -> std::optional<FrameRefusal> {
        const auto start = assembler->beginFrame(rawHeader(PixelLayout::bgra, 64, 16, 256, 0));
        if (const auto* refusal = std::get_if<FrameRefusal>(&start)) {
            return *refusal;
        }
        videotest::writeSection(*accepted(start), 0, body, body.size());
        shown.push_back(std::get<DisplaySample>(assembler->endFrame(FrameEnd::complete)));
        return std::nullopt;
    };
    // The first three frames use the surfaces made by prepare(); the fourth and fifth find them
    // all in use and make the ring grow.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(sendOne(), std::nullopt);
    }
    EXPECT_EQ(assembler->surfaceCount(), 5);
    EXPECT_TRUE(log->contains("Every display surface was still in use; the ring grew to 5"));
    // Five is the ceiling: with five samples still held, the sixth frame is refused rather than
    // given another surface.
    EXPECT_EQ(sendOne(), FrameRefusal::noSurfaceAvailable);
    // Letting go of the oldest sample frees one surface, so the next frame is accepted while the
    // count stays at five.
    shown.erase(shown.begin());
    EXPECT_EQ(sendOne(), std::nullopt);
    EXPECT_EQ(assembler->surfaceCount(), 5);
    EXPECT_EQ(budget->held(), 5 * static_cast<std::int64_t>(DisplaySurface::allocationSizeFor(SurfacePixelFormat::bgra, 64, 16)));
    // Both the samples and the assembler have to go before the budget is checked, since either can
    // hold on to a surface.
    shown.clear();
    assembler.reset();
    EXPECT_EQ(budget->held(), 0);
}

TEST_F(RawAssemblerFixture, RefusesFramesThatDoNotMatchThePreparedStream) {
    auto assembler = make();
    EXPECT_EQ(std::get<FrameRefusal>(assembler->beginFrame(rawHeader(PixelLayout::bgra, 64, 16, 256, 0))),
              FrameRefusal::notPrepared);
    // The generation is wider than the 32 bits used in the headers, and its low 32 bits are 0. A
    // header with 0 therefore belongs to this stream, 0xFFFF'FFFF is the one just before it across
    // the wrap, and 1 is the one just after. A plain numeric comparison would take 0xFFFF'FFFF for
    // a newer one.
    assembler->prepare(rawProfile(PixelLayout::bgra, {64, 16}), CaptureGeneration(0x1'0000'0000));
    struct Case {
        wire::FrameHeader header;
        FrameRefusal refusal;
    };
    auto stale = rawHeader(PixelLayout::bgra, 64, 16, 256, 0, 0xFFFF'FFFF);
    // A generation ahead of the prepared one is not stale; it is refused because it has not been
    // announced to the assembler yet.
    auto newer = rawHeader(PixelLayout::bgra, 64, 16, 256, 0, 1);
    auto wrongLayout = rawHeader(PixelLayout::nv12VideoRange, 64, 16, 64, 64, 0);
    auto wrongSize = rawHeader(PixelLayout::bgra, 64, 18, 256, 0, 0);
    // Matches the stream in layout, size and generation, so the stripe set on the next line is the
    // sole reason for its refusal.
    auto striped = rawHeader(PixelLayout::bgra, 64, 16, 256, 0, 0);
    std::get<wire::RawPicture>(striped.content.value).stripe = wire::FrameStripe{0, 2, 0, 8};
    // A BGRA row of 64 pixels needs 256 bytes, so a stride of 100 cannot hold it.
    auto invalid = rawHeader(PixelLayout::bgra, 64, 16, 100, 0, 0);
    const Case cases[] = {
        {stale, FrameRefusal::staleGeneration},
        {newer, FrameRefusal::doesNotMatchAnnouncement},
        {wrongLayout, FrameRefusal::doesNotMatchAnnouncement},
        {wrongSize, FrameRefusal::doesNotMatchAnnouncement},
        {striped, FrameRefusal::doesNotMatchAnnouncement},
        {invalid, FrameRefusal::doesNotMatchAnnouncement},
    };
    for (const auto& c : cases) {
        const auto start = assembler->beginFrame(c.header);
        ASSERT_TRUE(std::holds_alternative<FrameRefusal>(start));
        EXPECT_EQ(std::get<FrameRefusal>(start), c.refusal);
    }
    // The refusals above must leave the assembler usable: a matching frame is still accepted
    // without another prepare().
    EXPECT_NE(accepted(assembler->beginFrame(rawHeader(PixelLayout::bgra, 64, 16, 256, 0, 0))), nullptr);
}

TEST_F(RawAssemblerFixture, UnsupportedStreamsReleaseTheirSurfaces) {
    auto assembler = make(ColourTagOverride::automatic, RawSurfaceLimits{8191, 0});
    // The odd width limit 8191 is rounded down to 8190, as NV12 needs even sizes, and the height
    // limit 0 yields 16384 instead of an empty picture.
    EXPECT_EQ(assembler->largestPicture(), (PixelSize{8190, 16384}));
    ASSERT_EQ(assembler->offers().size(), 2u);
    EXPECT_EQ(assembler->offers()[0].format, OfferedFormat::raw(PixelLayout::nv12VideoRange));
    EXPECT_EQ(assembler->offers()[1].limits.maximumSize, (PixelSize{8190, 16384}));

    // A valid stream comes first so that surfaces are held; otherwise the zero budget after the
    // failed prepare() would prove nothing.
    assembler->prepare(rawProfile(PixelLayout::bgra, {64, 16}), CaptureGeneration(1));
    EXPECT_GT(budget->held(), 0);
    // True only if prepare() throws with the case unsupportedStream. Success and other failure
    // cases both give false, so the expectation catches either.
    const auto unsupported = [&](const StreamProfile& profile) {
        try {
            assembler->prepare(profile, CaptureGeneration(1));
        } catch (const FrameAssemblyFailure& failure) {
            return failure.which() == FrameAssemblyFailure::Case::unsupportedStream;
        }
        return false;
    };
    // 8192 is just above the 8190 limit. The failed prepare() must also drop the surfaces of the
    // 64x16 stream before it.
    EXPECT_TRUE(unsupported(rawProfile(PixelLayout::bgra, {8192, 16})));
    EXPECT_EQ(budget->held(), 0);
    EXPECT_EQ(assembler->surfaceCount(), 0);
    // NV12 shares one chroma pair between two columns, so an odd width of 63 has no valid layout.
    EXPECT_TRUE(unsupported(rawProfile(PixelLayout::nv12VideoRange, {63, 16})));
    CompressedEncoding h264;
    h264.codec = CompressedCodec::h264;
    EXPECT_TRUE(unsupported(StreamProfile::make(QualityLevel::high, {64, 16}, {}, StreamEncoding::compressed(h264))));
    auto wide = make();
    // With default limits the bound is 16384, so 16385 is the first width beyond it.
    EXPECT_THROW(wide->prepare(rawProfile(PixelLayout::bgra, {16385, 16}), CaptureGeneration(1)), FrameAssemblyFailure);
    // This header fits the stream that was prepared first, yet it is refused: a failed prepare()
    // leaves no earlier stream active.
    EXPECT_EQ(std::get<FrameRefusal>(assembler->beginFrame(rawHeader(PixelLayout::bgra, 64, 16, 256, 0))),
              FrameRefusal::notPrepared);
}

TEST_F(RawAssemblerFixture, TheLargestStreamOfEveryOfferIsPreparedAndHeldInTheBudget) {
    // What the display offers it takes: a stream at an offer's maximum gets its three surfaces,
    // however much of the budget they take. The surfaces' memory is only reserved here; nothing
    // is written into it.
    const RawSurfaceLimits limitsCases[] = {RawSurfaceLimits{}, RawSurfaceLimits{5120, 2880}, RawSurfaceLimits{8191, 4321}};
    for (const RawSurfaceLimits& limits : limitsCases) {
        auto assembler = make(ColourTagOverride::automatic, limits);
        ASSERT_EQ(assembler->offers().size(), 2u);
        // One assembler prepares both offers in turn. The budget must then equal three surfaces of
        // the current stream alone, which shows that changing the geometry gives back the previous
        // ring.
        for (const FormatOffer& offer : assembler->offers()) {
            const auto layout = offer.format.pixelLayout();
            ASSERT_TRUE(layout && offer.limits.maximumSize);
            const PixelSize largest = *offer.limits.maximumSize;
            SCOPED_TRACE(largest.description() + (*layout == PixelLayout::bgra ? " BGRA" : " NV12"));
            const RawPictureGeometry geometry{*layout, largest};
            // Checked before preparing, so that an offer whose maximum the wire format could not
            // describe fails here, including those derived from the odd limits 8191 and 4321.
            ASSERT_TRUE(geometry.isCarriedByWire());
            EXPECT_NO_THROW(assembler->prepare(rawProfile(*layout, largest), CaptureGeneration(1)));
            EXPECT_EQ(assembler->surfaceCount(), 3);
            EXPECT_EQ(budget->held(), 3 * static_cast<std::int64_t>(DisplaySurface::allocationSizeFor(
                                              geometry.pixelFormat(), largest.width, largest.height)));
        }
    }
    EXPECT_EQ(budget->held(), 0) << "every assembler gave its surfaces back";
}

TEST_F(RawAssemblerFixture, PreparingTheSameGeometryKeepsTheRingButAnnouncesNewColour) {
    auto assembler = make();
    assembler->prepare(rawProfile(PixelLayout::bgra, {64, 16}), CaptureGeneration(1));
    const auto body = patternBytes(64 * 4 * 16, 3);
    // Runs one complete frame and returns its sample. The callers use it as a temporary, so the
    // surface is free again by the next frame.
    const auto finishOne = [&] {
        auto* sink = accepted(assembler->beginFrame(rawHeader(PixelLayout::bgra, 64, 16, 256, 0)));
        videotest::writeSection(*sink, 0, body, body.size());
        return std::get<DisplaySample>(assembler->endFrame(FrameEnd::complete));
    };
    EXPECT_TRUE(finishOne().beginsNewFormat);
    EXPECT_FALSE(finishOne().beginsNewFormat);
    // Clears the message logged by the first prepare(), so a later match could only come from a
    // ring that was built again.
    log->clear();
    assembler->prepare(rawProfile(PixelLayout::bgra, {64, 16}), CaptureGeneration(1));
    EXPECT_FALSE(log->contains("Display surfaces ready"));
    // Preparing again with the same geometry and colour must not announce a new format.
    EXPECT_FALSE(finishOne().beginsNewFormat);
    assembler->prepare(rawProfile(PixelLayout::bgra, {64, 16}, ColourTags::untagged), CaptureGeneration(1));
    // A refused frame comes between the colour change and the next good one. The new format must
    // still be announced on the frame that succeeds, so a refusal may not use up that
    // announcement.
    EXPECT_EQ(std::get<FrameRefusal>(assembler->beginFrame(rawHeader(PixelLayout::bgra, 64, 18, 256, 0))),
              FrameRefusal::doesNotMatchAnnouncement);
    EXPECT_TRUE(finishOne().beginsNewFormat);
    EXPECT_FALSE(log->contains("Display surfaces ready"));
}

TEST_F(RawAssemblerFixture, ColourTagsBecomeAttachmentsAndBGRALosesItsMatrix) {
    auto assembler = make();
    assembler->prepare(rawProfile(PixelLayout::bgra, {64, 16}), CaptureGeneration(1));
    const auto body = patternBytes(64 * 4 * 16, 3);
    const wire::WireColourTags tags{wire::WireColourPrimaries::p3D65, wire::WireTransferFunction::sRGB,
                                    wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left};
    auto* sink = accepted(assembler->beginFrame(rawHeader(PixelLayout::bgra, 64, 16, 256, 0, 1, tags)));
    videotest::writeSection(*sink, 0, body, body.size());
    const auto sample = std::get<DisplaySample>(assembler->endFrame(FrameEnd::complete));
    const auto attached = sample.sampleBuffer.picture->colourAttachments();
    // BGRA is already RGB, so a YCbCr matrix and a chroma location have no meaning for it and
    // become unspecified. Primaries and transfer function are kept as sent.
    EXPECT_EQ(attached, (wire::WireColourTags{wire::WireColourPrimaries::p3D65, wire::WireTransferFunction::sRGB,
                                              wire::WireYCbCrMatrix::unspecified, wire::WireChromaLocation::unspecified}));
    // The cast to a reference throws std::bad_cast if the picture is some other type, so the test
    // fails instead of reading a wrong object.
    const auto& surface = dynamic_cast<const DisplaySurface&>(*sample.sampleBuffer.picture);
    EXPECT_EQ(surface.attachment(AttachmentKey::colourSpace), std::optional<std::string_view>("Display P3"));

    // The override is tested with NV12 because BGRA loses its matrix anyway. The header still says
    // bt709, so bt601 in the result can come only from the override.
    auto overriding = make(ColourTagOverride::bt601Matrix);
    overriding->prepare(rawProfile(PixelLayout::nv12VideoRange, {64, 16}), CaptureGeneration(1));
    EXPECT_TRUE(log->contains("Colour tags of raw surfaces overridden for an A/B run: bt601Matrix"));
    const auto luma = patternBytes(64 * 16, 1);
    // Half the rows at the full stride: 8 rows of 64 bytes, 512 in all.
    const auto chroma = patternBytes(64 * 8, 2);
    auto* nv12 = accepted(overriding->beginFrame(rawHeader(PixelLayout::nv12VideoRange, 64, 16, 64, 64, 1, tags)));
    videotest::writeSection(*nv12, 0, luma, 100);
    videotest::writeSection(*nv12, 1, chroma, 100);
    const auto overridden = std::get<DisplaySample>(overriding->endFrame(FrameEnd::complete));
    EXPECT_EQ(overridden.sampleBuffer.picture->colourAttachments().matrix, wire::WireYCbCrMatrix::bt601);
}

TEST_F(RawAssemblerFixture, BrokenBodiesFailAndTheNextFrameGoesOn) {
    auto assembler = make();
    // Ending without a begun frame, even before prepare(), must report a failure instead of
    // touching a surface that does not exist.
    EXPECT_EQ(std::get<FrameAssemblyFailure>(assembler->endFrame(FrameEnd::complete)).which(),
              FrameAssemblyFailure::Case::incompleteBody);
    assembler->prepare(rawProfile(PixelLayout::nv12VideoRange, {64, 16}), CaptureGeneration(1));
    const auto header = rawHeader(PixelLayout::nv12VideoRange, 64, 16, 64, 64);
    const auto luma = patternBytes(64 * 16, 1);
    const auto chroma = patternBytes(64 * 8, 2);

    auto* first = accepted(assembler->beginFrame(header));
    videotest::writeSection(*first, 0, luma, 64);
    // The new frame starts from nothing: luma written for the first one must not count towards it.
    auto* second = accepted(assembler->beginFrame(header)); // begun again without an end
    ASSERT_NE(second, nullptr);
    videotest::writeSection(*second, 0, luma, 64);
    // Leaves out the last byte, so 511 of 512 chroma bytes arrive. A body that is short by one
    // byte must already count as incomplete.
    videotest::writeSection(*second, 1, std::span(chroma).first(chroma.size() - 1), 64);
    EXPECT_EQ(std::get<FrameAssemblyFailure>(assembler->endFrame(FrameEnd::complete)).which(),
              FrameAssemblyFailure::Case::incompleteBody);

    auto* third = accepted(assembler->beginFrame(header));
    videotest::writeSection(*third, 0, luma, 1024);
    EXPECT_EQ(std::get<FrameAssemblyFailure>(assembler->endFrame(FrameEnd::abandoned)).which(),
              FrameAssemblyFailure::Case::incompleteBody);
    // The sink pointer must stay valid after endFrame(), since a receiver may still be delivering.
    // This chunk holds the whole chroma plane, the very part the frame lacked, yet the next
    // endFrame() must still fail because the frame is over.
    third->write(wire::FrameBodyChunk{1, 0, chroma}); // a late write lands in a closed sink
    EXPECT_EQ(std::get<FrameAssemblyFailure>(assembler->endFrame(FrameEnd::complete)).which(),
              FrameAssemblyFailure::Case::incompleteBody);

    // After four failed endings a complete frame must go through without another prepare(), so no
    // failure may leave the assembler stuck or short of a surface.
    auto* fourth = accepted(assembler->beginFrame(header));
    ASSERT_NE(fourth, nullptr);
    videotest::writeSection(*fourth, 0, luma, 1024);
    videotest::writeSection(*fourth, 1, chroma, 1024);
    EXPECT_TRUE(std::holds_alternative<DisplaySample>(assembler->endFrame(FrameEnd::complete)));
}

} // namespace
} // namespace ov::video::raw_frame_assembler_test
