/*
 * Checks the JSON bodies that acknowledge frames and tiles or ask for a picture, in both
 * directions. Valid bodies go through expectRoundTrip, while faulty ones must raise an error
 * naming the message kind and the member.
 */
#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/PictureControl.h"

namespace ov::wire::picture_control_test {
namespace {

TEST(PictureControlTest, AcknowledgementsAndRequestsRoundTrip) {
    // Both counters sit at their largest values here, 2^32 - 1 and 2^64 - 1, so a narrower integer
    // anywhere on the path would show.
    expectRoundTrip(R"({"generation":4294967295,"sequence":18446744073709551615})",
                    FrameAccepted{{4294967295u, UINT64_MAX}});
    expectRoundTrip(R"({"generation":3,"sequence":0})", TilesReceived{{3, 0}});
    expectRoundTrip(R"({"reason":"stageResumed"})", PictureRequest{WirePictureRequestReason::stageResumed});
    expectRoundTrip("{}", PictureRequest{});
}

// An unknown reason does not fail the message: it reads as no reason, and its path is listed in
// ignored.
TEST(PictureControlTest, UnknownReasonReadsAsNoneAndIsReported) {
    const auto decoded = decodeBody<PictureRequest>(R"({"reason":"bored"})");
    EXPECT_EQ(decoded.body.reason, std::nullopt);
    EXPECT_EQ(decoded.ignored, (Paths{"reason"}));
}

TEST(PictureControlTest, AcknowledgementFaults) {
    // 4294967296 is one above the largest generation that round-trips, and it is refused rather
    // than wrapped to 0.
    EXPECT_WIRE_ERROR(decodeBody<FrameAccepted>(R"({"generation":4294967296,"sequence":1})"),
                      WireError::valueOutOfRange(MessageKind::frameAccepted, "generation"));
    EXPECT_WIRE_ERROR(decodeBody<TilesReceived>(R"({"generation":1})"),
                      WireError::missingField(MessageKind::tilesReceived, "sequence"));
    EXPECT_WIRE_ERROR(decodeBody<TilesReceived>(R"({"generation":1,"sequence":-1})"),
                      WireError::valueOutOfRange(MessageKind::tilesReceived, "sequence"));
}

}  // namespace
}  // namespace ov::wire::picture_control_test
