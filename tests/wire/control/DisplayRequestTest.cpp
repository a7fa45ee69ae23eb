/*
 * Checks that a display request carries one optional action: known actions round-trip, an unknown
 * one reads as none, and a request with none cannot be encoded.
 */
#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/DisplayRequest.h"

namespace ov::wire::display_request_test {
namespace {

constexpr auto kKind = MessageKind::displayRequest;

TEST(DisplayRequestTest, BothActionsRoundTrip) {
    expectRoundTrip(R"({"action":"quality","level":"high"})",
                    DisplayRequest{WireDisplayRequestAction::quality(WireQualityLevel::high)});
    expectRoundTrip(R"({"action":"testConnection"})", DisplayRequest{WireDisplayRequestAction::testConnection()});
}

TEST(DisplayRequestTest, UnknownActionReadsAsNoneAndIsReported) {
    const auto decoded = decodeBody<DisplayRequest>(R"({"action":"reboot","level":"high"})");
    EXPECT_EQ(decoded.body.action, std::nullopt);
    // The level is reported too, because no known action claimed it. It comes first, ahead of the
    // action that was read but not recognised.
    EXPECT_EQ(decoded.ignored, (Paths{"level", "action"}));
}

TEST(DisplayRequestTest, ReaderFaults) {
    EXPECT_WIRE_ERROR(decodeBody<DisplayRequest>("{}"), WireError::missingField(kKind, "action"));
    EXPECT_WIRE_ERROR(decodeBody<DisplayRequest>(R"({"action":"quality"})"), WireError::missingField(kKind, "level"));
    // An unknown level fails the request, while an unknown action is tolerated.
    EXPECT_WIRE_ERROR(decodeBody<DisplayRequest>(R"({"action":"quality","level":"ultra"})"),
                      WireError::unsupportedValue(kKind, "level"));
}

TEST(DisplayRequestTest, RequestWithoutActionIsRefusedRatherThanWritten) {
    // Its reader would refuse the empty object, so the writer must not produce it.
    EXPECT_WIRE_ERROR(encodeBody(DisplayRequest{}), WireError::missingField(kKind, "action"));
    // Decoding can itself yield a body without an action, so a request that was read successfully
    // cannot always be written again.
    const auto unknown = decodeBody<DisplayRequest>(R"({"action":"reboot"})").body;
    EXPECT_WIRE_ERROR(encodeBody(unknown), WireError::missingField(kKind, "action"));
}

}  // namespace
}  // namespace ov::wire::display_request_test
