/*
 * Covers the bodies for how the stage is presented, the list of remote screens and the choice
 * among them. Exact JSON is matched with values through expectRoundTrip, and faulty bodies are
 * matched with the WireError that decodeBody must raise, down to the path of a nested member. The
 * screen list has rules across its entries as well as within each one: a count limit, unique ids
 * and a shown id that is in the list. A choice is instead a set of alternatives of which one may
 * be present.
 */
#include <string>

#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/RemoteScreens.h"
#include "wire/control/StagePresentation.h"

namespace ov::wire::stage_and_remote_screens_test {
namespace {

constexpr auto kScreens = MessageKind::remoteScreens;
constexpr auto kChoice = MessageKind::remoteScreenChoice;

// Builds one valid screen so that a case can vary only what it tests. The id goes in unquoted, the
// name goes between quotes without escaping, and extra lands after the last member, so it has to
// bring its own leading comma.
std::string screenObject(std::string_view id, std::string_view extra = {}, std::string_view name = "Main") {
    return std::string(R"({"id":)") + std::string(id) + R"(,"name":")" + std::string(name) +
           R"(","x":0,"y":0,"width":1512,"height":982,"pixelsWide":3024,"pixelsHigh":1964,"kind":"builtIn","isMain":true)" +
           std::string(extra) + "}";
}

TEST(StagePresentationTest, BothBodiesRoundTripAndTolerateUnknownTokens) {
    expectRoundTrip(R"({"presentation":"pictureInPicture"})",
                    StagePresentationRequest{{WireStagePresentation::pictureInPicture}});
    expectRoundTrip(R"({"presentation":"fullScreen"})", StagePresentationState{{WireStagePresentation::fullScreen}});
    // An unknown presentation falls back to fullScreen and is listed as ignored, while an absent
    // one is an error.
    const auto unknown = decodeBody<StagePresentationState>(R"({"presentation":"hologram"})");
    EXPECT_EQ(unknown.body.presentation, WireStagePresentation::fullScreen);
    EXPECT_EQ(unknown.ignored, (Paths{"presentation"}));
    EXPECT_WIRE_ERROR(decodeBody<StagePresentationRequest>("{}"),
                      WireError::missingField(MessageKind::stagePresentationRequest, "presentation"));
}

TEST(RemoteScreensTest, ScreenListRoundTrips) {
    // The x position is the lowest 32-bit integer. It is spelled as a subtraction because
    // 2147483648 does not fit an int, and the minus sign would be applied only afterwards. The
    // quotes in the name check that escaping survives both directions.
    WireRemoteScreen main{7, "Built-in \"Retina\"", -2147483647 - 1, 40, 1512, 982, 3024, 1964,
                          WireRemoteScreenKind::builtIn, true};
    WireRemoteScreen side{9, "LG", 1512, 0, 2560, 1440, 2560, 1440, WireRemoteScreenKind::external, false};
    expectRoundTrip(
        R"({"screens":[{"id":7,"name":"Built-in \"Retina\"","x":-2147483648,"y":40,"width":1512,"height":982,)"
        R"("pixelsWide":3024,"pixelsHigh":1964,"kind":"builtIn","isMain":true},)"
        R"({"id":9,"name":"LG","x":1512,"y":0,"width":2560,"height":1440,"pixelsWide":2560,"pixelsHigh":1440,)"
        R"("kind":"external","isMain":false}],"shown":9,"cause":"pointer"})",
        WireRemoteScreens{{main, side}, 9, WireRemoteScreenCause::pointer});
}

// An empty expectation means that the body must decode. The faulty bodies fix which path is
// blamed: a shown id of 8 with only screen 7 listed is blamed on shown, two screens with id 3 on
// screens, and a zero width on screens[0].width.
TEST(RemoteScreensTest, ListRulesAndScreenFaults) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // four UTF-8 bytes, one scalar
    std::string name64;
    // Sixty-four emoji make 64 scalars and 256 bytes, which is accepted. The added letter gives 65
    // scalars and 257 bytes, which is refused. The name of 257 plain letters in the table is
    // refused too.
    for (int i = 0; i < 64; ++i) name64 += emoji;
    std::string name65 = name64 + "a";

    struct Case {
        std::string body;
        std::optional<WireError> expected;
    };
    const Case cases[] = {
        {R"({"screens":[)" + screenObject("7") + R"(],"shown":7,"cause":"chosen"})", std::nullopt},
        {R"({"screens":[)" + screenObject("7") + R"(],"shown":8,"cause":"chosen"})",
         WireError::unsupportedValue(kScreens, "shown")},
        {R"({"screens":[)" + screenObject("3") + "," + screenObject("3") + R"(],"shown":3,"cause":"chosen"})",
         WireError::unsupportedValue(kScreens, "screens")},
        {R"({"screens":[],"shown":3,"cause":"chosen"})", WireError::valueOutOfRange(kScreens, "screens")},
        {R"({"shown":3,"cause":"chosen"})", WireError::missingField(kScreens, "screens")},
        {R"({"screens":[)" + screenObject("7") + R"(],"shown":7})", WireError::missingField(kScreens, "cause")},
        {R"({"screens":[)" + screenObject("7") + R"(,5],"shown":7,"cause":"chosen"})",
         WireError::wrongType(kScreens, "screens[1]")},
        {R"({"screens":[)" + screenObject("7", "", name64) + R"(],"shown":7,"cause":"chosen"})", std::nullopt},
        {R"({"screens":[)" + screenObject("7", "", name65) + R"(],"shown":7,"cause":"chosen"})",
         WireError::valueOutOfRange(kScreens, "screens[0].name")},
        {R"({"screens":[)" + screenObject("7", "", std::string(257, 'a')) + R"(],"shown":7,"cause":"chosen"})",
         WireError::valueOutOfRange(kScreens, "screens[0].name")},
        {R"({"screens":[{"id":1,"name":"a","x":0,"y":0,"width":0,"height":1,"pixelsWide":1,"pixelsHigh":1,"kind":"display","isMain":false}],"shown":1,"cause":"chosen"})",
         WireError::valueOutOfRange(kScreens, "screens[0].width")},
        {R"({"screens":[{"id":1,"name":"a","x":0,"y":0,"width":1,"height":1,"pixelsWide":1,"pixelsHigh":1,"isMain":false}],"shown":1,"cause":"chosen"})",
         WireError::missingField(kScreens, "screens[0].kind")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        if (c.expected) {
            EXPECT_WIRE_ERROR(decodeBody<WireRemoteScreens>(c.body), *c.expected);
        } else {
            EXPECT_NO_THROW(decodeBody<WireRemoteScreens>(c.body));
        }
    }
    // Seventeen screens are too many, whatever they hold.
    std::string many = R"({"screens":[)";
    // The ids 0 to 16 are distinct and the shown id 0 is among them, so the count is the only rule
    // this body breaks.
    for (int i = 0; i < 17; ++i) many += (i ? "," : "") + screenObject(std::to_string(i));
    many += R"(],"shown":0,"cause":"chosen"})";
    EXPECT_WIRE_ERROR(decodeBody<WireRemoteScreens>(many), WireError::valueOutOfRange(kScreens, "screens"));
}

// Unknown tokens give an external screen and a chosen cause. In the ignored list the unknown
// member hdr comes before kind although the text has it later, and the paths inside the screen
// come before the outer cause.
TEST(RemoteScreensTest, UnknownKindAndCauseReadAsFallbacks) {
    const auto decoded = decodeBody<WireRemoteScreens>(
        R"({"screens":[{"id":1,"name":"a","x":0,"y":0,"width":1,"height":1,"pixelsWide":1,"pixelsHigh":1,"kind":"holo","isMain":false,"hdr":true}],"shown":1,"cause":"magic"})");
    EXPECT_EQ(decoded.body.screens[0].kind, WireRemoteScreenKind::external);
    EXPECT_EQ(decoded.body.cause, WireRemoteScreenCause::chosen);
    EXPECT_EQ(decoded.ignored, (Paths{"screens[0].hdr", "screens[0].kind", "cause"}));
}

// Each choice writes a single member. previous and next share step, as -1 and 1, and
// followsPointer is written even when false.
TEST(RemoteScreenChoiceTest, EachChoiceRoundTrips) {
    expectRoundTrip(R"({"id":5})", WireRemoteScreenChoice::screen(5));
    expectRoundTrip(R"({"followsPointer":false})", WireRemoteScreenChoice::followsPointer(false));
    expectRoundTrip(R"({"step":-1})", WireRemoteScreenChoice::previous());
    expectRoundTrip(R"({"step":1})", WireRemoteScreenChoice::next());
}

TEST(RemoteScreenChoiceTest, ConflictingOrMissingMembersFail) {
    struct Case {
        const char* body;
        WireError expected;
    };
    // Two members conflict by being present, whatever they hold, so followsPointer set to false
    // still clashes with an id. When step and followsPointer meet, followsPointer is blamed
    // although step stands first in the text. With no member at all, the error names id.
    const Case cases[] = {
        {R"({"step":2})", WireError::valueOutOfRange(kChoice, "step")},
        {R"({"step":0})", WireError::valueOutOfRange(kChoice, "step")},
        {"{}", WireError::missingField(kChoice, "id")},
        {R"({"id":5,"followsPointer":false})", WireError::unsupportedValue(kChoice, "followsPointer")},
        {R"({"step":1,"followsPointer":true})", WireError::unsupportedValue(kChoice, "followsPointer")},
        {R"({"id":5,"step":1})", WireError::unsupportedValue(kChoice, "step")},
        {R"({"id":-5})", WireError::valueOutOfRange(kChoice, "id")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<WireRemoteScreenChoice>(c.body), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire::stage_and_remote_screens_test
