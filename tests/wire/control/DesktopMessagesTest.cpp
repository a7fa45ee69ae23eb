/*
 * Checks how desktop-control, desktop-input and keyboard-and-mouse bodies are read from JSON and
 * written back. Texts the reader tolerates go through decodeBody, which yields the body along with
 * the paths it ignored and the paths it clamped. Texts it refuses are matched against an exact
 * WireError with message kind and field path. The desktop and the forwarded input bodies share
 * much of their event vocabulary, so their tests sit together and show where the rules of the two
 * part.
 */
#include "wire/control/DesktopMessages.h"
#include "wire/control/KeyboardMouseMessages.h"

#include <string>

#include "wire/control/ControlBodyTestSupport.h"

namespace ov::wire::desktop_messages_test {
namespace {

TEST(DesktopControlTest, StatesAndReasons) {
    expectRoundTrip("{\"active\":true}", DesktopControlRequest{true});
    EXPECT_WIRE_ERROR(decodeBody<DesktopControlRequest>("{}"), WireError::missingField(MessageKind::desktopControlRequest, "active"));

    // An end reason belongs to the state "off". Beside "heldByOther" it is dropped from the body
    // and its path is reported, though "declined" is itself a known reason.
    const auto held = decodeBody<DesktopControlState>("{\"state\":\"heldByOther\",\"ended\":\"declined\"}");
    EXPECT_EQ(held.body, DesktopControlState(WireDesktopControlState::heldByOther));
    EXPECT_EQ(held.ignored, (Paths{"ended"}));

    // An unknown state falls back to off, and the reason is judged against that fallback. So
    // "declined" survives here, while the same reason was dropped above, and the state is the one
    // path reported.
    const auto unknown = decodeBody<DesktopControlState>("{\"state\":\"paused\",\"ended\":\"declined\"}");
    EXPECT_EQ(unknown.body, DesktopControlState(WireDesktopControlState::off, WireDesktopControlEnd::declined));
    EXPECT_EQ(unknown.ignored, (Paths{"state"}));

    // The reverse case: an unknown reason costs just the reason, and the stated "off" stands.
    const auto strangeReason = decodeBody<DesktopControlState>("{\"state\":\"off\",\"ended\":\"bored\"}");
    EXPECT_EQ(strangeReason.body, DesktopControlState(WireDesktopControlState::off));
    EXPECT_EQ(strangeReason.ignored, (Paths{"ended"}));

    // Absent is stricter than unknown: without a state there is nothing to fall back from, so the
    // body fails even though its reason is valid.
    EXPECT_WIRE_ERROR(decodeBody<DesktopControlState>("{\"ended\":\"declined\"}"),
                      WireError::missingField(MessageKind::desktopControlState, "state"));
    // The reason handed over together with active must not reach the text, which matches the
    // reader's rule that a reason counts beside "off".
    expectRoundTrip("{\"state\":\"active\"}",
                    DesktopControlState(WireDesktopControlState::active, WireDesktopControlEnd::declined));
    expectRoundTrip("{\"state\":\"off\",\"ended\":\"lostPermission\"}",
                    DesktopControlState(WireDesktopControlState::off, WireDesktopControlEnd::lostPermission));
}

TEST(DesktopInputTest, EveryEventRoundTripsInItsWritingOrder) {
    using S = WireDesktopSample;
    // The scrolls cover both ends of the optional fields: the first has no phase and no momentum,
    // the second has both. The last usage, 65535, is the largest a 16-bit value can hold.
    const DesktopInput input{{
        S{S::Move{-1500, 2}},
        S{S::Down{WireMouseButton::back}},
        S{S::Up{WireMouseButton::forward}},
        S{S::Scroll{WireScrollUnit::pixel, 1, -2, std::nullopt, WireMomentumPhase::none}},
        S{S::Scroll{WireScrollUnit::line, 3, 4, WireGesturePhase::changed, WireMomentumPhase::ended}},
        S{S::KeyDown{4, {WireKeyModifier::capsLock, WireKeyModifier::control}}},
        S{S::KeyUp{65535, {}}},
    }};
    // Modifiers are written in a fixed order, not in the order of the initialiser: {capsLock,
    // control} comes out as control, capsLock. A missing phase, a momentum of none and an empty
    // modifier set leave no field behind.
    expectRoundTrip("{\"samples\":[{\"event\":\"move\",\"dx\":-1500,\"dy\":2},{\"event\":\"down\",\"button\":\"back\"},"
                    "{\"event\":\"up\",\"button\":\"forward\"},{\"event\":\"scroll\",\"unit\":\"pixel\",\"dx\":1,\"dy\":-2},"
                    "{\"event\":\"scroll\",\"unit\":\"line\",\"dx\":3,\"dy\":4,\"phase\":\"changed\",\"momentum\":\"ended\"},"
                    "{\"event\":\"keyDown\",\"usage\":4,\"modifiers\":[\"control\",\"capsLock\"]},"
                    "{\"event\":\"keyUp\",\"usage\":65535}]}",
                    input);
}

// An unknown event, button or scroll unit costs the whole sample, while an unknown phase or
// momentum costs just that field, since a scroll still has a meaning without them.
TEST(DesktopInputTest, UnknownSamplesAreSkippedAndOtherFaultsFail) {
    const auto r = decodeBody<DesktopInput>(
        "{\"samples\":[{\"event\":\"move\",\"dx\":12000000,\"dy\":0},{\"event\":\"teleport\",\"dx\":1},"
        "{\"event\":\"keyDown\",\"usage\":4},{\"event\":\"down\",\"button\":\"sixth\"},"
        "{\"event\":\"scroll\",\"unit\":\"page\",\"dx\":1,\"dy\":1},"
        "{\"event\":\"scroll\",\"unit\":\"line\",\"dx\":1,\"dy\":1,\"phase\":\"wobbling\",\"momentum\":\"drifting\"}]}");
    using S = WireDesktopSample;
    // Six samples go in and three come out: the move with dx cut from 12000000 to 10000000, the
    // key press with an empty modifier set, and the line scroll with phase and momentum at their
    // defaults.
    EXPECT_EQ(r.body.samples, (std::vector<S>{S{S::Move{10'000'000, 0}}, S{S::KeyDown{4, {}}},
                                              S{S::Scroll{WireScrollUnit::line, 1, 1, std::nullopt, WireMomentumPhase::none}}}));
    EXPECT_EQ(r.clamped, (Paths{"samples[0].dx"}));
    // Indexes count positions in the received array, not in the result. The scroll is the third
    // survivor but is still reported as samples[5].
    EXPECT_EQ(r.ignored, (Paths{"samples[1]", "samples[3]", "samples[4]", "samples[5].phase", "samples[5].momentum"}));

    // A batch whose samples are all skipped still reads successfully, as an empty body. Code that
    // takes a decoded DesktopInput must therefore cope with no samples.
    const auto allSkipped = decodeBody<DesktopInput>("{\"samples\":[{\"event\":\"teleport\"}]}");
    EXPECT_TRUE(allSkipped.body.samples.empty());

    constexpr auto k = MessageKind::desktopInput;
    struct Case {
        const char* sample;
        WireError expected;
    };
    // A missing member fails the whole body, where an unknown token merely skips the sample:
    // "down" without a button is an error, yet "down" with the button "sixth" was skipped above. A
    // usage of 0 is refused, not clamped.
    const Case cases[] = {
        {"{\"event\":\"down\"}", WireError::missingField(k, "samples[0].button")},
        {"{\"dx\":1}", WireError::missingField(k, "samples[0].event")},
        {"{\"event\":\"keyDown\",\"usage\":0}", WireError::valueOutOfRange(k, "samples[0].usage")},
        {"{\"event\":\"move\",\"dx\":1}", WireError::missingField(k, "samples[0].dy")},
        {"{\"event\":\"scroll\",\"dx\":1,\"dy\":1}", WireError::missingField(k, "samples[0].unit")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_WIRE_ERROR(decodeBody<DesktopInput>(std::string("{\"samples\":[") + c.sample + "]}"), c.expected);
    }
}

TEST(KeyboardMouseInputTest, SamplesReadThroughTheDesktopFormWithTheirOwnRules) {
    const auto r = decodeBody<KeyboardMouseInput>(
        "{\"samples\":[{\"event\":\"move\",\"dx\":25000000,\"dy\":1,\"time\":0},"
        "{\"event\":\"magnify\",\"phase\":\"wobbling\",\"delta\":1},"
        "{\"event\":\"keyDown\",\"usage\":4,\"modifiers\":[\"shift\"]},"
        "{\"event\":\"down\",\"button\":\"left\",\"modifiers\":[\"command\"],\"time\":9},"
        "{\"event\":\"point\",\"x\":2000000,\"y\":5},"
        "{\"event\":\"magnify\",\"phase\":\"began\",\"delta\":-3000000}]}");
    using E = WireKeyboardMouseEvent;
    // Modifiers and time sit beside the event here, so a mouse button can carry them too. Three
    // values are clamped: dx 25000000 to 10000000, x 2000000 to 1000000 and delta -3000000 to
    // -1000000, which shows that the limit holds on the negative side as well.
    const std::vector<WireKeyboardMouseSample> expected{
        {E{E::Move{10'000'000, 1}}, {}, MonotonicInstant(0)},
        {E{E::KeyDown{4}}, {WireKeyModifier::shift}, std::nullopt},
        {E{E::Down{WireMouseButton::left}}, {WireKeyModifier::command}, MonotonicInstant(9)},
        {E{E::Point{{1'000'000, 5}}}, {}, std::nullopt},
        {E{E::Magnify{WireGesturePhase::began, -1'000'000}}, {}, std::nullopt},
    };
    EXPECT_EQ(r.body.samples, expected);
    // A magnify with an unknown phase is skipped whole, unlike a desktop scroll, which merely
    // loses its phase.
    EXPECT_EQ(r.ignored, (Paths{"samples[1]"}));
    EXPECT_EQ(r.clamped, (Paths{"samples[0].dx", "samples[4].x", "samples[5].delta"}));

    constexpr auto k = MessageKind::keyboardMouseInput;
    struct Case {
        const char* sample;
        WireError expected;
    };
    // The time may be absent, but a stated one must be a whole number from 0 up: -1 is out of
    // range and 1.5 has the wrong type. Usage 70000 exceeds the 16-bit limit of 65535.
    const Case cases[] = {
        {"{\"event\":\"magnify\",\"phase\":\"began\"}", WireError::missingField(k, "samples[0].delta")},
        {"{\"event\":\"point\",\"x\":1}", WireError::missingField(k, "samples[0].y")},
        {"{\"time\":1}", WireError::missingField(k, "samples[0].event")},
        {"{\"event\":\"keyUp\",\"usage\":70000}", WireError::valueOutOfRange(k, "samples[0].usage")},
        {"{\"event\":\"point\",\"x\":1,\"y\":1,\"time\":-1}", WireError::valueOutOfRange(k, "samples[0].time")},
        {"{\"event\":\"point\",\"x\":1,\"y\":1,\"time\":1.5}", WireError::wrongType(k, "samples[0].time")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_WIRE_ERROR(decodeBody<KeyboardMouseInput>(std::string("{\"samples\":[") + c.sample + "]}"), c.expected);
    }
}

TEST(KeyboardMouseInputTest, WritingPutsModifiersOnceAfterTheEvent) {
    using E = WireKeyboardMouseEvent;
    const KeyboardMouseInput input{{
        {E{E::KeyDown{4}}, {WireKeyModifier::option}, MonotonicInstant(12)},
        {E{E::Scroll{WireScrollUnit::pixel, 1, 2, WireGesturePhase::began, WireMomentumPhase::none}}, {WireKeyModifier::shift}, std::nullopt},
        {E{E::Point{{7, 8}}}, {}, MonotonicInstant(1)},
        {E{E::Magnify{WireGesturePhase::ended, 5}}, {}, std::nullopt},
        {E{E::Up{WireMouseButton::middle}}, {}, std::nullopt},
        {E{E::KeyUp{4}}, {}, std::nullopt},
    }};
    // The event's own fields come first, then modifiers, then time. The key press shows that
    // modifiers appear once although the desktop form of a key event has a modifier set of its
    // own. Empty sets and absent times are left out.
    expectRoundTrip("{\"samples\":[{\"event\":\"keyDown\",\"usage\":4,\"modifiers\":[\"option\"],\"time\":12},"
                    "{\"event\":\"scroll\",\"unit\":\"pixel\",\"dx\":1,\"dy\":2,\"phase\":\"began\",\"modifiers\":[\"shift\"]},"
                    "{\"event\":\"point\",\"x\":7,\"y\":8,\"time\":1},{\"event\":\"magnify\",\"phase\":\"ended\",\"delta\":5},"
                    "{\"event\":\"up\",\"button\":\"middle\"},{\"event\":\"keyUp\",\"usage\":4}]}",
                    input);

    // split takes the modifiers out of a desktop key event: KeyUp{9, {shift}} becomes the bare
    // event KeyUp{9} plus the set {shift}, so the two can be stored side by side.
    const auto [event, modifiers] = WireKeyboardMouseSample::split(WireDesktopSample{WireDesktopSample::KeyUp{9, {WireKeyModifier::shift}}});
    EXPECT_EQ(event, E{E::KeyUp{9}});
    EXPECT_EQ(modifiers, WireKeyModifiers{WireKeyModifier::shift});
}

TEST(KeyboardMouseStateTest, UnknownStatesReadAsTurnedOff) {
    expectRoundTrip("{\"state\":\"needsPermission\"}", KeyboardMouseState{WireKeyboardMouseState::needsPermission});
    // An unknown state reads as turnedOff and is reported, whereas a missing one is an error.
    const auto r = decodeBody<KeyboardMouseState>("{\"state\":\"sleepy\"}");
    EXPECT_EQ(r.body.state, WireKeyboardMouseState::turnedOff);
    EXPECT_EQ(r.ignored, (Paths{"state"}));
    EXPECT_WIRE_ERROR(decodeBody<KeyboardMouseState>("{}"), WireError::missingField(MessageKind::keyboardMouseState, "state"));
}

}  // namespace
}  // namespace ov::wire::desktop_messages_test
