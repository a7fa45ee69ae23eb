/*
 * Checks the limit that maximumFrameLength derives from a list of format offers and an optional
 * BC7 offer. One table pairs combinations of offers with the exact number expected, and each row
 * runs under a trace that names it when it fails.
 */
#include <vector>

#include "wire/WireTestSupport.h"
#include "wire/control/OfferedFrameLength.h"
#include "wire/control/WireDescriptions.h"
#include "wire/media/WireTileGrid.h"

namespace ov::wire::offered_frame_length_test {
namespace {

WireFormatOffer offer(WireCodec codec, WirePixelLayout layout, std::optional<std::uint32_t> w, std::optional<std::uint32_t> h) {
    WireFormatOffer o;
    o.codec = codec;
    o.layout = layout;
    o.maximumWidth = w;
    o.maximumHeight = h;
    return o;
}

WireBC7Offer bc7(std::uint32_t w, std::uint32_t h) {
    WireBC7Offer o;
    o.maximumWidth = w;
    o.maximumHeight = h;
    return o;
}

TEST(OfferedFrameLengthTest, LimitFollowsTheLargestOffer) {
    const auto bgra1080 = offer(WireCodec::raw, WirePixelLayout::bgra, 1920, 1080);
    const auto nv12_1080 = offer(WireCodec::raw, WirePixelLayout::nv12VideoRange, 1920, 1080);
    const auto hevc4k = offer(WireCodec::hevc, WirePixelLayout::nv12VideoRange, 3840, 2160);
    const auto hevcUnsized = offer(WireCodec::hevc, WirePixelLayout::nv12VideoRange, std::nullopt, std::nullopt);
    // At four bytes a pixel this picture would need almost 2^66 bytes, more than a 64-bit count
    // holds, so the "capped" row also covers sizes past that range.
    const auto hugeRaw = offer(WireCodec::raw, WirePixelLayout::bgra, UINT32_MAX, UINT32_MAX);
    struct Case {
        const char* name;
        std::vector<WireFormatOffer> offers;
        std::optional<WireBC7Offer> bc7;
        std::uint32_t expected;
    };
    // Offers compete and are not added up: BGRA 1080p with unsized HEVC expects 403'702'784, the
    // HEVC figure alone, not the sum 416'421'888. The ceiling is 1'073'741'824, which is 2^30, and
    // an empty set of offers gets that same value rather than zero.
    const Case cases[] = {
        {"no offers", {}, std::nullopt, 1'073'741'824},
        {"raw BGRA 1080p", {bgra1080}, std::nullopt, 12'719'104},
        {"NV12 1080p", {nv12_1080}, std::nullopt, 9'746'944},
        {"HEVC 4K", {hevc4k}, std::nullopt, 13'491'200},
        {"HEVC of unstated size", {hevcUnsized}, std::nullopt, 403'702'784},
        {"the larger of two", {bgra1080, hevcUnsized}, std::nullopt, 403'702'784},
        {"capped", {hugeRaw}, std::nullopt, 1'073'741'824},
        {"BC7 only", {}, bc7(1920, 1080), static_cast<std::uint32_t>(WireTileLimits{1920, 1080}.maximumMessageBodyLength())},
        {"BC7 smaller than NV12", {nv12_1080}, bc7(256, 256), 9'746'944},
        {"BC7 beyond any grid", {}, bc7(UINT32_MAX, UINT32_MAX), 1'073'741'824},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maximumFrameLength(c.offers, c.bc7), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire::offered_frame_length_test
