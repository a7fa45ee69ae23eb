/*
 * Checks how pointer, pen, scroll and magnify bodies are read from JSON and written back. Reading
 * has three outcomes: a bad structure or an unknown required name raises an error with the
 * member's path, an excessive coordinate or angle is pulled into range and listed in clamped, and
 * a member with no use is listed in ignored. The sample constructors apply the phase rules as
 * well, so that what is written can be read again. The expected texts also fix the order in which
 * members are written.
 */
#include "wire/control/PointerMessages.h"

#include <string>

#include "wire/control/ControlBodyTestSupport.h"

namespace ov::wire::pointer_messages_test {
namespace {

constexpr MessageKind kPointer = MessageKind::pointerEvents;
constexpr MessageKind kPen = MessageKind::penEvents;

// Joins count copies of one sample with commas, so a count of 2 gives {"samples":[s,s]} and a
// count of 0 gives an empty array. The sample must already be valid JSON text, as nothing is
// escaped here.
std::string batchOf(const std::string& sample, int count) {
    std::string text = "{\"samples\":[";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + sample;
    }
    return text + "]}";
}

// Picture coordinates run from 0 to 1'000'000. An x of 1500000 becomes 1'000'000 and a y of -3
// becomes 0, and the sample is kept, with both changes reported by path.
TEST(PictureInputTest, PointsClampIntoThePictureAndReportTheirPaths) {
    const auto r = decodeBody<PointerEvents>("{\"samples\":[{\"phase\":\"move\",\"x\":1500000,\"y\":-3,\"time\":5}]}");
    ASSERT_EQ(r.body.samples.size(), 1U);
    EXPECT_EQ(r.body.samples[0].point, (WirePicturePoint{1'000'000, 0}));
    EXPECT_EQ(r.clamped, (Paths{"samples[0].x", "samples[0].y"}));
}

TEST(PictureInputTest, BatchLimitsAndElementFaults) {
    const std::string move = "{\"phase\":\"move\",\"x\":1,\"y\":2,\"time\":3}";
    // 64 samples is the largest batch accepted. The table below refuses 65 and also 0, so a batch
    // that is present must hold at least one sample.
    EXPECT_EQ(decodeBody<PointerEvents>(batchOf(move, 64)).body.samples.size(), 64U);
    struct Case {
        std::string body;
        WireError expected;
    };
    // One bad element fails the whole batch, even after good ones: the 7 behind two valid moves is
    // reported as samples[2]. A time of -1 is out of range, but 18446744073709551616, one above
    // the 64-bit maximum, counts as the wrong type. A press must name its button, and an unknown
    // button name is refused even on a move, which would not keep a button anyway.
    const Case cases[] = {
        {batchOf(move, 65), WireError::valueOutOfRange(kPointer, "samples")},
        {batchOf(move, 0), WireError::valueOutOfRange(kPointer, "samples")},
        {"{}", WireError::missingField(kPointer, "samples")},
        {"{\"samples\":{}}", WireError::wrongType(kPointer, "samples")},
        {"{\"samples\":[" + move + "," + move + ",7]}", WireError::wrongType(kPointer, "samples[2]")},
        {"{\"samples\":[{\"phase\":\"move\",\"x\":0.5,\"y\":2,\"time\":3}]}", WireError::wrongType(kPointer, "samples[0].x")},
        {"{\"samples\":[{\"phase\":\"move\",\"y\":2,\"time\":3}]}", WireError::missingField(kPointer, "samples[0].x")},
        {"{\"samples\":[{\"phase\":\"move\",\"x\":1,\"y\":2,\"time\":-1}]}", WireError::valueOutOfRange(kPointer, "samples[0].time")},
        {"{\"samples\":[{\"phase\":\"move\",\"x\":1,\"y\":2,\"time\":18446744073709551616}]}", WireError::wrongType(kPointer, "samples[0].time")},
        {"{\"samples\":[{\"phase\":\"drag\",\"x\":1,\"y\":2,\"time\":3}]}", WireError::unsupportedValue(kPointer, "samples[0].phase")},
        {"{\"samples\":[{\"phase\":\"press\",\"x\":1,\"y\":2,\"time\":3}]}", WireError::missingField(kPointer, "samples[0].button")},
        {"{\"samples\":[{\"phase\":\"move\",\"button\":\"middle\",\"x\":1,\"y\":2,\"time\":3}]}", WireError::unsupportedValue(kPointer, "samples[0].button")},
        {"{\"samples\":[{\"phase\":\"release\",\"button\":\"middle\",\"x\":1,\"y\":2,\"time\":3}]}", WireError::unsupportedValue(kPointer, "samples[0].button")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<PointerEvents>(c.body), c.expected);
    }
}

// An unknown member is tolerated, and its path carries the index of its own sample, here 1 for the
// second.
TEST(PictureInputTest, AnUnknownMemberOfALaterSampleIsReportedByItsPath) {
    const auto r = decodeBody<PointerEvents>(
        "{\"samples\":[{\"phase\":\"move\",\"x\":1,\"y\":2,\"time\":3},{\"phase\":\"move\",\"x\":1,\"y\":2,\"time\":3,\"colour\":1}]}");
    EXPECT_EQ(r.ignored, (Paths{"samples[1].colour"}));
}

// A move drops a known button, a cancel keeps one if it is given, and a release keeps the one it
// names.
TEST(PointerEventsTest, ButtonsFollowThePhase) {
    struct Case {
        const char* sample;
        std::optional<WirePointerButton> button;
    };
    const Case cases[] = {
        {"{\"phase\":\"move\",\"button\":\"secondary\",\"x\":1,\"y\":2,\"time\":3}", std::nullopt},
        {"{\"phase\":\"cancel\",\"x\":1,\"y\":2,\"time\":3}", std::nullopt},
        {"{\"phase\":\"cancel\",\"button\":\"primary\",\"x\":1,\"y\":2,\"time\":3}", WirePointerButton::primary},
        {"{\"phase\":\"release\",\"button\":\"secondary\",\"x\":1,\"y\":2,\"time\":3}", WirePointerButton::secondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const auto r = decodeBody<PointerEvents>(std::string("{\"samples\":[") + c.sample + "]}");
        EXPECT_EQ(r.body.samples.at(0).button, c.button);
        // The button dropped from a move is not reported as ignored, unlike a member that the
        // reader does not know.
        EXPECT_EQ(r.ignored, Paths{});
    }
    // The constructor keeps every written sample readable.
    const WirePicturePoint p{10, 20};
    // A press without a button would be refused on reading with a missing field, so the
    // constructor fills in primary. A move loses its button instead, and a cancel may go without.
    EXPECT_EQ(WirePointerSample(WirePointerPhase::press, std::nullopt, p, MonotonicInstant(1)).button, WirePointerButton::primary);
    EXPECT_EQ(WirePointerSample(WirePointerPhase::move, WirePointerButton::secondary, p, MonotonicInstant(1)).button, std::nullopt);
    EXPECT_EQ(WirePointerSample(WirePointerPhase::cancel, std::nullopt, p, MonotonicInstant(1)).button, std::nullopt);
}

// The move has no button, so that member is left out of the text rather than written as null. The
// values 1000000 and 18446744073709551615 are the upper ends for a coordinate and a time, and both
// must survive unchanged.
TEST(PointerEventsTest, WritesTheTableOrderAndReadsItBack) {
    PointerEvents events{{WirePointerSample(WirePointerPhase::press, WirePointerButton::secondary, {250000, 1000000}, MonotonicInstant(42)),
                          WirePointerSample(WirePointerPhase::move, std::nullopt, {0, 7}, MonotonicInstant(18446744073709551615ULL))}};
    expectRoundTrip("{\"samples\":[{\"phase\":\"press\",\"button\":\"secondary\",\"x\":250000,\"y\":1000000,\"time\":42},"
                    "{\"phase\":\"move\",\"x\":0,\"y\":7,\"time\":18446744073709551615}]}",
                    events);
}

// Which parts a pen sample carries depends on its phase: hover and down have a stylus, leave and
// enter have none, and the tool is read on enter.
TEST(PenEventsTest, StylusAndToolFollowThePhase) {
    const auto hover = decodeBody<PenEvents>("{\"samples\":[{\"phase\":\"hover\",\"x\":1,\"y\":2,\"time\":3}]}");
    // A hover without stylus members gets the resting stylus, not an empty one. Its altitude of
    // 1'570'796 microradians is a quarter turn, the pen standing upright.
    EXPECT_EQ(hover.body.samples.at(0).stylus, WireStylus::resting());
    EXPECT_EQ(hover.body.samples.at(0).stylus->altitudeMicroradians, 1'570'796);

    const auto leave = decodeBody<PenEvents>("{\"samples\":[{\"phase\":\"leave\",\"x\":1,\"y\":2,\"time\":3,\"pressure\":5}]}");
    EXPECT_EQ(leave.body.samples.at(0).stylus, std::nullopt);
    // Leave has no stylus, so pressure is treated like an unknown member and reported.
    EXPECT_EQ(leave.ignored, (Paths{"samples[0].pressure"}));

    const auto down = decodeBody<PenEvents>(
        "{\"samples\":[{\"phase\":\"down\",\"x\":1,\"y\":2,\"time\":3,\"altitude\":2000000,\"roll\":-7000000,\"tool\":\"pen\"}]}");
    // The four values are pressure, altitude, azimuth and roll. The absent pressure and azimuth
    // become 0, altitude 2000000 is cut to a quarter turn, and roll -7000000 is cut to one full
    // turn backwards, -6'283'185.
    const WireStylus expected{0, 1'570'796, 0, -6'283'185};
    EXPECT_EQ(down.body.samples.at(0).stylus, expected);
    EXPECT_EQ(down.clamped, (Paths{"samples[0].altitude", "samples[0].roll"}));
    // A tool on a down sample changes nothing and is reported as ignored.
    EXPECT_EQ(down.ignored, (Paths{"samples[0].tool"}));

    const auto enter = decodeBody<PenEvents>("{\"samples\":[{\"phase\":\"enter\",\"x\":1,\"y\":2,\"time\":3,\"tool\":\"eraser\"}]}");
    EXPECT_EQ(enter.body.samples.at(0).tool, WirePenTool::eraser);
    EXPECT_EQ(enter.body.samples.at(0).stylus, std::nullopt);
    // Enter is where the tool is stated, so here a missing or unknown tool is an error and not
    // something to ignore.
    EXPECT_WIRE_ERROR(decodeBody<PenEvents>("{\"samples\":[{\"phase\":\"enter\",\"x\":1,\"y\":2,\"time\":3}]}"),
                      WireError::missingField(kPen, "samples[0].tool"));
    EXPECT_WIRE_ERROR(decodeBody<PenEvents>("{\"samples\":[{\"phase\":\"enter\",\"x\":1,\"y\":2,\"time\":3,\"tool\":\"brush\"}]}"),
                      WireError::unsupportedValue(kPen, "samples[0].tool"));
}

// The constructor drops or fills in parts by phase before anything is written. An enter built
// without a tool is written with "pen", a cancel loses the stylus it was given, and a move loses
// its eraser but keeps all four stylus values.
TEST(PenEventsTest, TheConstructorShapesWhatIsWritten) {
    const WirePicturePoint p{1, 2};
    expectRoundTrip("{\"samples\":[{\"phase\":\"enter\",\"x\":1,\"y\":2,\"time\":3,\"tool\":\"pen\"}]}",
                    PenEvents{{WirePenSample(WirePenPhase::enter, p, MonotonicInstant(3))}});
    expectRoundTrip("{\"samples\":[{\"phase\":\"cancel\",\"x\":1,\"y\":2,\"time\":3}]}",
                    PenEvents{{WirePenSample(WirePenPhase::cancel, p, MonotonicInstant(3), WireStylus{9, 9, 9, 9})}});
    expectRoundTrip("{\"samples\":[{\"phase\":\"move\",\"x\":1,\"y\":2,\"time\":3,\"pressure\":500000,\"altitude\":100,"
                    "\"azimuth\":-6283185,\"roll\":6283185}]}",
                    PenEvents{{WirePenSample(WirePenPhase::move, p, MonotonicInstant(3), WireStylus{500000, 100, -6283185, 6283185},
                                             WirePenTool::eraser)}});
}

TEST(ScrollAndMagnifyTest, OptionalPointsAndClamps) {
    const auto scroll = decodeBody<Scroll>("{\"phase\":\"changed\",\"momentum\":\"none\",\"dx\":2500000,\"dy\":-4,\"time\":9}");
    // dx is held to 1'000'000 at most, so 2500000 is cut and reported, while dy of -4 is in range
    // and passes untouched. With neither x nor y present the origin is simply absent.
    EXPECT_EQ(scroll.body.dxMillionths, 1'000'000);
    EXPECT_EQ(scroll.body.origin, std::nullopt);
    EXPECT_EQ(scroll.clamped, (Paths{"dx"}));

    struct Case {
        std::string body;
        WireError expected;
    };
    // x and y are optional only as a pair: giving one makes the other a missing field. The
    // remaining rows show that momentum and dx are required and that an unknown momentum name is
    // refused.
    const Case cases[] = {
        {"{\"phase\":\"changed\",\"momentum\":\"none\",\"dx\":1,\"dy\":1,\"x\":5,\"time\":9}", WireError::missingField(MessageKind::scroll, "y")},
        {"{\"phase\":\"changed\",\"momentum\":\"none\",\"dx\":1,\"dy\":1,\"y\":5,\"time\":9}", WireError::missingField(MessageKind::scroll, "x")},
        {"{\"phase\":\"changed\",\"dx\":1,\"dy\":1,\"time\":9}", WireError::missingField(MessageKind::scroll, "momentum")},
        {"{\"phase\":\"changed\",\"momentum\":\"coasting\",\"dx\":1,\"dy\":1,\"time\":9}", WireError::unsupportedValue(MessageKind::scroll, "momentum")},
        {"{\"phase\":\"changed\",\"momentum\":\"none\",\"dy\":1,\"time\":9}", WireError::missingField(MessageKind::scroll, "dx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<Scroll>(c.body), c.expected);
    }
    EXPECT_WIRE_ERROR(decodeBody<Magnify>("{\"phase\":\"began\",\"time\":1}"), WireError::missingField(MessageKind::magnify, "delta"));

    // Without an origin, x and y are both left out of the text. With one, as in the next two
    // cases, they come after the deltas and before the time.
    expectRoundTrip("{\"phase\":\"ended\",\"delta\":-250000,\"time\":8}",
                    Magnify{WireGesturePhase::ended, -250000, std::nullopt, MonotonicInstant(8)});
    expectRoundTrip("{\"phase\":\"began\",\"delta\":1,\"x\":3,\"y\":4,\"time\":8}",
                    Magnify{WireGesturePhase::began, 1, WirePicturePoint{3, 4}, MonotonicInstant(8)});
    expectRoundTrip("{\"phase\":\"cancelled\",\"momentum\":\"began\",\"dx\":-1000000,\"dy\":5,\"x\":6,\"y\":7,\"time\":1}",
                    Scroll{WireGesturePhase::cancelled, WireMomentumPhase::began, -1000000, 5, WirePicturePoint{6, 7}, MonotonicInstant(1)});
}

}  // namespace
}  // namespace ov::wire::pointer_messages_test
