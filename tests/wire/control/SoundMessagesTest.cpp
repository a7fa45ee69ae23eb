/*
 * Pins the JSON text of the brightness, sound and microphone control bodies. Accepted bodies go
 * through expectRoundTrip, which pairs exact text with a value. Refused ones go through
 * EXPECT_WIRE_ERROR, which compares the failure from decodeBody with an expected WireError naming
 * the message kind and the member. Between the two lie bodies that decode with a fallback, where
 * the result's ignored list tells which members were not understood.
 */
#include <string>

#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/MicrophonePermission.h"
#include "wire/control/SoundMessages.h"

namespace ov::wire::sound_messages_test {
namespace {

TEST(SoundMessagesTest, BodiesRoundTripByteForByte) {
    expectRoundTrip(R"({"levelMillionths":1000000})", BrightnessRequest{1'000'000});
    // An absent level leaves the optional empty and writes no member, while the level 0 on the
    // next line is a real value and is written.
    expectRoundTrip("{}", BrightnessState{});
    expectRoundTrip(R"({"levelMillionths":0})", BrightnessState{0});
    expectRoundTrip(R"({"playback":"ready","muted":false})", SoundState{WireSoundPlayback::ready, std::nullopt, false});
    expectRoundTrip(R"({"playback":"turnedOff","output":"airPlay","muted":true})",
                    SoundState{WireSoundPlayback::turnedOff, WireSoundOutputClass::airPlay, true});
    expectRoundTrip(R"({"levelMillionths":500000,"muted":false,"levelSettable":true,"muteSettable":false})",
                    SoundVolumeState{500'000, false, true, false});
    expectRoundTrip(R"({"muted":true,"levelSettable":false,"muteSettable":true})",
                    SoundVolumeState{std::nullopt, true, false, true});
    expectRoundTrip(R"({"levelMillionths":250000,"muted":true})", SoundVolumeRequest{250'000, true});
    // holdsPicture is written only when true, so a false value and an absent member are the same
    // text.
    expectRoundTrip(R"({"availability":"denied"})", MicrophoneState{WireMicrophoneAvailability::denied, false});
    expectRoundTrip(R"({"availability":"denied","holdsPicture":true})",
                    MicrophoneState{WireMicrophoneAvailability::denied, true});
    expectRoundTrip("{}", MicrophonePermissionRequest{});
    expectRoundTrip("{}", MicrophonePermissionWithdrawal{});
}

// One past either end of 0 to 1,000,000 must fail: 1,000,000 round-trips above, 1,000,001 does
// not. A fraction such as 0.5 lies inside the range, yet fails on its type, because levels are
// integers.
TEST(SoundMessagesTest, LevelsAreStrictNotClamped) {
    struct Case {
        std::string body;
        WireError expected;
    };
    const Case cases[] = {
        {R"({"levelMillionths":1000001})", WireError::valueOutOfRange(MessageKind::brightnessRequest, "levelMillionths")},
        {R"({"levelMillionths":-1})", WireError::valueOutOfRange(MessageKind::brightnessRequest, "levelMillionths")},
        {R"({"levelMillionths":0.5})", WireError::wrongType(MessageKind::brightnessRequest, "levelMillionths")},
        {"{}", WireError::missingField(MessageKind::brightnessRequest, "levelMillionths")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<BrightnessRequest>(c.body), c.expected);
    }
    // The level is optional in the two state bodies, but once present it meets the same range
    // check as in a request.
    EXPECT_WIRE_ERROR(decodeBody<BrightnessState>(R"({"levelMillionths":2000000})"),
                      WireError::valueOutOfRange(MessageKind::brightnessState, "levelMillionths"));
    EXPECT_WIRE_ERROR(decodeBody<SoundVolumeState>(R"({"levelMillionths":-5,"muted":false,"levelSettable":true,"muteSettable":true})"),
                      WireError::valueOutOfRange(MessageKind::soundVolumeState, "levelMillionths"));
}

// A token from outside the known set must not fail the body. It becomes the enum's fallback, and
// its path joins ignored in the order the members are read, here playback before output.
TEST(SoundMessagesTest, UnknownTokensReadAsTheirFallbackAndAreReported) {
    const auto sound = decodeBody<SoundState>(R"({"playback":"exploded","output":"hologram","muted":false})");
    EXPECT_EQ(sound.body.playback, WireSoundPlayback::failed);
    EXPECT_EQ(sound.body.output, WireSoundOutputClass::other);
    EXPECT_EQ(sound.ignored, (Paths{"playback", "output"}));

    const auto microphone = decodeBody<MicrophoneState>(R"({"availability":"borrowed"})");
    EXPECT_EQ(microphone.body.availability, WireMicrophoneAvailability::failed);
    EXPECT_EQ(microphone.ignored, (Paths{"availability"}));
}

// Fallbacks cover unknown tokens only. A required token that is absent or null is a missing field,
// and the number 0 is not taken as false for a boolean.
TEST(SoundMessagesTest, RequiredTokensAbsentOrNullFail) {
    EXPECT_WIRE_ERROR(decodeBody<SoundState>(R"({"muted":false})"),
                      WireError::missingField(MessageKind::soundState, "playback"));
    EXPECT_WIRE_ERROR(decodeBody<MicrophoneState>(R"({"availability":null})"),
                      WireError::missingField(MessageKind::microphoneState, "availability"));
    EXPECT_WIRE_ERROR(decodeBody<SoundState>(R"({"playback":"ready"})"),
                      WireError::missingField(MessageKind::soundState, "muted"));
    EXPECT_WIRE_ERROR(decodeBody<MicrophoneState>(R"({"availability":"ready","holdsPicture":0})"),
                      WireError::wrongType(MessageKind::microphoneState, "holdsPicture"));
}

// This body has no members of its own, so whatever it carries is ignored without failing. The
// paths come back as now, please although the text has them the other way round.
TEST(SoundMessagesTest, PermissionRequestListsEveryMemberAsIgnored) {
    const auto decoded = decodeBody<MicrophonePermissionRequest>(R"({"please":true,"now":1})");
    EXPECT_EQ(decoded.ignored, (Paths{"now", "please"}));
}

}  // namespace
}  // namespace ov::wire::sound_messages_test
