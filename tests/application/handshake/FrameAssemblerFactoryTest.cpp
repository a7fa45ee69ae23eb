/*
 * Checks how the factory turns a list of maker functions into stated offers and a lookup from
 * format to maker. Building the factory calls each maker once and keeps the assembler it returns
 * to state offers; later lookups read those assemblers again. The test drives this with a stub
 * whose offers can be changed after the factory exists.
 */
#include "application/handshake/FrameAssemblerFactory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ov::frame_assembler_factory_test {
namespace {

// Stub that states formats and assembles nothing. offers_ is public so the test can change it
// behind the factory's back.
class OfferingOnlyAssembler final : public FrameAssembler {
public:
    explicit OfferingOnlyAssembler(std::vector<FormatOffer> offers) : offers_(std::move(offers)) {}
    std::vector<FormatOffer> offers() const override { return offers_; }
    void prepare(const StreamProfile&, CaptureGeneration) override {}
    FrameAssemblyStart beginFrame(const wire::FrameHeader&) override { return {}; }
    // Abandoning a frame gets an ordinary failure result; any other end throws, so a test that
    // wrongly completes a frame fails loudly.
    FrameAssemblyResult endFrame(FrameEnd end) override {
        if (end == FrameEnd::abandoned) {
            return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
        }
        throw std::logic_error("no frames here");
    }

    std::vector<FormatOffer> offers_;
};

FormatOffer factoryOffer(OfferedFormat format) {
    FormatOffer offer;
    offer.format = format;
    return offer;
}

TEST(FrameAssemblerFactory, OffersInMakerOrderAndTheFirstMakerOfAFormat) {
    int made = 0;
    const auto hevc = OfferedFormat::compressed(CompressedCodec::hevc);
    const auto bgra = OfferedFormat::raw(PixelLayout::bgra);
    FrameAssemblerFactory factory({
        [&] {
            ++made;
            return std::make_shared<OfferingOnlyAssembler>(std::vector{factoryOffer(bgra)});
        },
        [&] {
            ++made;
            return std::make_shared<OfferingOnlyAssembler>(std::vector{factoryOffer(hevc)});
        },
        [&] {
            ++made;
            return std::make_shared<OfferingOnlyAssembler>(
                std::vector{factoryOffer(hevc), factoryOffer(OfferedFormat::compressed(CompressedCodec::h264))});
        },
        [] { return std::shared_ptr<FrameAssembler>(); },
    });
    EXPECT_EQ(made, 3) << "each stating assembler is made once";
    EXPECT_EQ(factory.makers().size(), 3u);
    // The four makers leave three entries because the last returns null. Offers are joined without
    // removing duplicates: bgra, hevc, hevc, h264 make 4.
    EXPECT_EQ(factory.offers().size(), 4u);
    EXPECT_EQ(factory.maker(hevc), 1u) << "two makers offer HEVC: the first wins";
    EXPECT_EQ(factory.maker(OfferedFormat::compressed(CompressedCodec::h264)), 2u);
    EXPECT_EQ(factory.maker(OfferedFormat::raw(PixelLayout::nv12VideoRange)), std::nullopt);

    // The stated offers are the stating assemblers' current ones, and so are the formats that find
    // a maker: one withdrawn after the start finds none, one offered only later finds its maker.
    auto& first = static_cast<OfferingOnlyAssembler&>(*factory.makers()[0].stating);
    // Removing bgra from the first assembler leaves 3 offers, and the entry itself stays, so index
    // 0 can find a maker again below.
    first.offers_.clear();
    EXPECT_EQ(factory.offers().size(), 3u);
    EXPECT_EQ(factory.maker(bgra), std::nullopt);
    first.offers_.push_back(factoryOffer(OfferedFormat::raw(PixelLayout::nv12VideoRange)));
    EXPECT_EQ(factory.maker(OfferedFormat::raw(PixelLayout::nv12VideoRange)), 0u);
    // make() builds a fresh assembler, so a stream never shares state with the one kept for
    // stating offers.
    EXPECT_NE(factory.makers()[1].make(), factory.makers()[1].stating);
}

} // namespace
} // namespace ov::frame_assembler_factory_test
