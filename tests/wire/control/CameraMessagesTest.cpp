/*
 * Tests of the camera control bodies, run through the shared decodeBody, encodeBody and
 * expectRoundTrip helpers. They hold a camera state to one rule, that a format is present exactly
 * when the camera is ready, both when constructed and when read from text. They also separate
 * input that is adjusted and reported from input that throws.
 */
#include <string>

#include "wire/control/CameraMessages.h"
#include "wire/control/ControlBodyTestSupport.h"

namespace ov::wire::camera_messages_test {
namespace {

TEST(CameraMessagesTest, ReadyStateAndFormatRequestRoundTrip) {
    // The texts carry no holdsPicture, and the round trip compares bytes, so a state built without
    // that argument must leave the member out when written.
    expectRoundTrip(R"({"availability":"ready","width":1920,"height":1080,"frameRate":30})",
                    CameraState(WireCameraAvailability::ready, WireCameraFormat{1920, 1080, 30}));
    expectRoundTrip(R"({"width":1280,"height":720,"frameRate":60})", CameraFormatRequest{{1280, 720, 60}});
    expectRoundTrip(R"({"availability":"turnedOff"})", CameraState(WireCameraAvailability::turnedOff));
    expectRoundTrip("{}", CameraPermissionRequest{});
    expectRoundTrip("{}", CameraPictureRequest{});
    expectRoundTrip("{}", CameraPermissionWithdrawal{});
}

TEST(CameraMessagesTest, ConstructorKeepsFormatPairedWithReadiness) {
    // Ready without a format cannot be represented, so the constructor turns it into failed.
    const CameraState readyWithout(WireCameraAvailability::ready);
    EXPECT_EQ(readyWithout.availability(), WireCameraAvailability::failed);
    EXPECT_EQ(readyWithout.largest(), std::nullopt);

    // The reverse case: the format given with denied is dropped, while the holdsPicture flag is
    // independent of readiness and is still written.
    const CameraState denied(WireCameraAvailability::denied, WireCameraFormat{640, 480, 30}, true);
    EXPECT_EQ(denied.largest(), std::nullopt);
    EXPECT_EQ(encodeBody(denied), R"({"availability":"denied","holdsPicture":true})");
}

TEST(CameraMessagesTest, FormatMembersAreClampedMadeEvenAndReported) {
    struct Case {
        const char* body;
        WireCameraFormat expected;
        Paths clamped;
    };
    // Sizes are limited to 2 to 16384 and odd ones go down to the next even number, so 1281
    // becomes 1280 and 16383 becomes 16382, but 1 goes up to 2 because 0 is below the minimum.
    // Frame rates are held to 1 to 240 and need not be even. Only members whose value changed are
    // reported.
    const Case cases[] = {
        {R"({"width":1281,"height":721,"frameRate":60})", {1280, 720, 60}, {"width", "height"}},
        {R"({"width":1,"height":2,"frameRate":0})", {2, 2, 1}, {"width", "frameRate"}},
        {R"({"width":20000,"height":16385,"frameRate":500})", {16384, 16384, 240}, {"width", "height", "frameRate"}},
        {R"({"width":16383,"height":4,"frameRate":240})", {16382, 4, 240}, {"width"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto decoded = decodeBody<CameraFormatRequest>(c.body);
        EXPECT_EQ(decoded.body.format, c.expected);
        EXPECT_EQ(decoded.clamped, c.clamped);
    }
}

TEST(CameraMessagesTest, FormatIsReadOnlyWhenReady) {
    const auto denied = decodeBody<CameraState>(R"({"availability":"denied","width":640,"height":480,"frameRate":30})");
    EXPECT_EQ(denied.body.availability(), WireCameraAvailability::denied);
    EXPECT_EQ(denied.body.largest(), std::nullopt);
    EXPECT_EQ(denied.ignored, (Paths{"frameRate", "height", "width"}));

    // An unknown word of acceptable length does not throw: it reads as failed, and availability
    // itself joins the ignored paths after the unread members.
    const auto unknown = decodeBody<CameraState>(R"({"availability":"borrowed","width":640,"height":480,"frameRate":30})");
    EXPECT_EQ(unknown.body.availability(), WireCameraAvailability::failed);
    EXPECT_EQ(unknown.body.largest(), std::nullopt);
    EXPECT_EQ(unknown.ignored, (Paths{"frameRate", "height", "width", "availability"}));
}

TEST(CameraMessagesTest, MissingMembersFail) {
    constexpr auto k = MessageKind::cameraState;
    EXPECT_WIRE_ERROR(decodeBody<CameraState>(R"({"availability":"ready","width":1920,"height":1080})"),
                      WireError::missingField(k, "frameRate"));
    EXPECT_WIRE_ERROR(decodeBody<CameraState>(R"({"availability":"ready","height":1080,"frameRate":30})"),
                      WireError::missingField(k, "width"));
    EXPECT_WIRE_ERROR(decodeBody<CameraState>(R"({"holdsPicture":true})"), WireError::missingField(k, "availability"));
    // At 65 characters the word is refused for its length, unlike the short unknown word above,
    // which is tolerated.
    EXPECT_WIRE_ERROR(decodeBody<CameraState>(R"({"availability":")" + std::string(65, 'r') + "\"}"),
                      WireError::valueOutOfRange(k, "availability"));
    // A number in quotes is not converted.
    EXPECT_WIRE_ERROR(decodeBody<CameraFormatRequest>(R"({"width":"1280","height":720,"frameRate":60})"),
                      WireError::wrongType(MessageKind::cameraFormatRequest, "width"));
}

}  // namespace
}  // namespace ov::wire::camera_messages_test
