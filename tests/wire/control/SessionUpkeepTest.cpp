/*
 * Checks the small messages that keep a session going: clock probes and replies, health figures,
 * state flags, and notices with an optional reason, followed by the refusal that carries protocol
 * versions. Most cases pair a JSON text with its value through expectRoundTrip, or decode a faulty
 * body and compare the error. Health figures are lenient and get clamped, while clock readings are
 * strict, since an altered reading would be a false measurement.
 */
#include <cstdint>
#include <string>

#include "wire/control/ClockProbes.h"
#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/HealthBeat.h"
#include "wire/control/SessionNotices.h"

namespace ov::wire::session_upkeep_test {
namespace {

TEST(SessionUpkeepTest, ClockProbeAndReplyRoundTrip) {
    expectRoundTrip(R"({"probe":4294967295,"sent":18446744073709551615})", TimeProbe{4294967295u, UINT64_MAX});
    // The reply was sent at the same reading at which the probe was received, 200, and this is
    // valid.
    expectRoundTrip(R"({"probe":7,"probeSent":100,"received":200,"sent":200})", TimeReply{7, 100, 200, 200});
}

TEST(SessionUpkeepTest, ClockProbeFieldFaults) {
    constexpr auto probe = MessageKind::timeProbe;
    constexpr auto reply = MessageKind::timeReply;
    // The probe number is 32 bits wide, so 4294967296 and -1 are both refused as out of range. A
    // number written as a string is a wrong type and is not converted.
    EXPECT_WIRE_ERROR(decodeBody<TimeProbe>(R"({"probe":4294967296,"sent":1})"), WireError::valueOutOfRange(probe, "probe"));
    EXPECT_WIRE_ERROR(decodeBody<TimeProbe>(R"({"probe":-1,"sent":1})"), WireError::valueOutOfRange(probe, "probe"));
    EXPECT_WIRE_ERROR(decodeBody<TimeProbe>(R"({"probe":1,"sent":"1"})"), WireError::wrongType(probe, "sent"));
    EXPECT_WIRE_ERROR(decodeBody<TimeProbe>(R"({"probe":1})"), WireError::missingField(probe, "sent"));
    // A reply that left before its probe arrived is refused; equal readings are fine.
    EXPECT_WIRE_ERROR(decodeBody<TimeReply>(R"({"probe":1,"probeSent":5,"received":101,"sent":100})"),
                      WireError::valueOutOfRange(reply, "sent"));
    EXPECT_NO_THROW(decodeBody<TimeReply>(R"({"probe":1,"probeSent":5,"received":100,"sent":100})"));
}

// Readings given in the wrong order are repaired when the reply is built: received is 900 and sent
// would be 800, so sent is raised to 900. Without this, the reply would be refused on reading, as
// sent must not be below received. The probe's number 3 and its time 50 are carried over.
TEST(SessionUpkeepTest, ReplyBuiltFromOutOfOrderReadingsIsStillReadable) {
    const TimeReply reply = TimeReply::answering(TimeProbe{3, 50}, 900, 800);
    EXPECT_EQ(reply, (TimeReply{3, 50, 900, 900}));
    EXPECT_EQ(decodeBody<TimeReply>(encodeBody(reply)).body, reply);
}

// Every figure in a beat is optional, and an absent one stays absent instead of turning into a
// zero in the text.
TEST(SessionUpkeepTest, EmptyHealthBeatWritesBackAsEmptyObject) {
    const auto decoded = decodeBody<HealthBeat>("{}");
    EXPECT_EQ(decoded.body, HealthBeat{});
    EXPECT_EQ(encodeBody(decoded.body), "{}");
}

TEST(SessionUpkeepTest, FullHealthBeatRoundTrips) {
    HealthBeat beat;
    beat.captureRate = 60;
    beat.sentFrames = 1000;
    beat.replacedFrames = 2;
    beat.busyArrivals = 3;
    beat.encoderBusySkips = 4;
    beat.sendLimitSkips = 5;
    beat.limiterSkips = 6;
    beat.pendingSends = 1;
    beat.unchangedFrames = 7;
    beat.sound = SoundSendFigures{10, 0, 250, PercentileSummary{900, 2100}};
    // The median of -5 is intended: latency summaries may be negative and are not clamped at 0 as
    // the counters are.
    beat.input = InputPostFigures{40, 1, PercentileSummary{-5, 30}};
    expectRoundTrip(
        R"({"captureRate":60,"sentFrames":1000,"replacedFrames":2,"busyArrivals":3,"encoderBusySkips":4,)"
        R"("sendLimitSkips":5,"limiterSkips":6,"pendingSends":1,"unchangedFrames":7,)"
        R"("sound":{"packets":10,"backlogDrops":0,"timeInSilence":250,"captureToSend":{"median":900,"p95":2100}},)"
        R"("input":{"posted":40,"dropped":1,"latency":{"median":-5,"p95":30}}})",
        beat);
    // Present but empty figures are kept and written as empty objects.
    HealthBeat empties;
    empties.sound = SoundSendFigures{};
    empties.input = InputPostFigures{};
    expectRoundTrip(R"({"sound":{},"input":{}})", empties);
}

// An excessive figure does not cost the whole beat. The capture rate 5000 and the pending sends
// 1001 are both cut to 1000, negative counts become 0, and each change is reported by its full
// path.
TEST(SessionUpkeepTest, HealthBeatClampsFiguresAndReportsPaths) {
    const auto decoded = decodeBody<HealthBeat>(
        R"({"captureRate":5000,"sentFrames":-3,"pendingSends":1001,"sound":null,)"
        R"("input":{"posted":-1,"latency":{"median":1,"p95":2,"p99":3}}})");
    EXPECT_EQ(decoded.body.captureRate, 1000u);
    EXPECT_EQ(decoded.body.sentFrames, 0u);
    EXPECT_EQ(decoded.body.pendingSends, 1000u);
    // A null sound object reads as absent, without an error and without a report.
    EXPECT_EQ(decoded.body.sound, std::nullopt);
    EXPECT_EQ(decoded.body.input->posted, 0u);
    EXPECT_EQ(decoded.clamped, (Paths{"captureRate", "sentFrames", "pendingSends", "input.posted"}));
    // The extra p99 is reported with the path through both enclosing objects, and the summary
    // around it is still read.
    EXPECT_EQ(decoded.ignored, (Paths{"input.latency.p99"}));
}

// Clamping covers only whole numbers, so a capture rate of 1.5 is a wrong type and is not rounded.
// A percentile summary may be left out, but once present it needs both median and p95.
TEST(SessionUpkeepTest, HealthBeatNestedFaultsNameTheFullPath) {
    constexpr auto k = MessageKind::healthBeat;
    EXPECT_WIRE_ERROR(decodeBody<HealthBeat>(R"({"sound":7})"), WireError::wrongType(k, "sound"));
    EXPECT_WIRE_ERROR(decodeBody<HealthBeat>(R"({"input":{"latency":{"median":1}}})"),
                      WireError::missingField(k, "input.latency.p95"));
    EXPECT_WIRE_ERROR(decodeBody<HealthBeat>(R"({"sound":{"captureToSend":{"p95":1}}})"),
                      WireError::missingField(k, "sound.captureToSend.median"));
    EXPECT_WIRE_ERROR(decodeBody<HealthBeat>(R"({"sound":{"captureToSend":[]}})"),
                      WireError::wrongType(k, "sound.captureToSend"));
    EXPECT_WIRE_ERROR(decodeBody<HealthBeat>(R"({"captureRate":1.5})"), WireError::wrongType(k, "captureRate"));
}

// The second flag of ComputerLockState is written only when true, so {true, false} has the same
// text as a body without it. Notices without a reason, and messages with no members, are written
// as an empty object.
TEST(SessionUpkeepTest, StatesAndNoticesRoundTrip) {
    expectRoundTrip(R"({"visible":true})", OverlayState{true});
    expectRoundTrip(R"({"locked":false})", LockState{false});
    expectRoundTrip(R"({"locked":true})", ComputerLockState{true, false});
    expectRoundTrip(R"({"locked":true,"pictureContinues":true})", ComputerLockState{true, true});
    expectRoundTrip(R"({"reason":"away"})", SleepNotice{WireSleepReason::away});
    expectRoundTrip("{}", SleepNotice{});
    expectRoundTrip(R"({"reason":"stoppedSharing"})", GoodbyeNotice{WireGoodbyeReason::stoppedSharing});
    expectRoundTrip("{}", GoodbyeNotice{});
    expectRoundTrip("{}", WakeNotice{});
    expectRoundTrip("{}", WakeRequest{});
    expectRoundTrip("{}", AppCloseRequest{});
}

// An unknown reason of moderate length is dropped and reported, which leaves room for new names. A
// reason of 65 characters is refused before its meaning matters, and one that is not a string is a
// wrong type.
TEST(SessionUpkeepTest, UnknownReasonsAreIgnoredButOverlongOnesFail) {
    const auto goodbye = decodeBody<GoodbyeNotice>(R"({"reason":"exploded"})");
    EXPECT_EQ(goodbye.body.reason, std::nullopt);
    EXPECT_EQ(goodbye.ignored, (Paths{"reason"}));
    const std::string longReason(65, 'q');
    // The raw string ends just after the quote that opens the reason, so the closing quote and
    // brace must come from the ordinary literal at the end.
    EXPECT_WIRE_ERROR(decodeBody<SleepNotice>(R"({"reason":")" + longReason + "\"}"),
                      WireError::valueOutOfRange(MessageKind::sleepNotice, "reason"));
    EXPECT_WIRE_ERROR(decodeBody<SleepNotice>(R"({"reason":3})"), WireError::wrongType(MessageKind::sleepNotice, "reason"));
}

TEST(SessionUpkeepTest, RequiredFlagsAndOptionalFlagFaults) {
    // Null counts as absent, which makes it a missing field for a required flag. The number 1 does
    // not pass for true.
    EXPECT_WIRE_ERROR(decodeBody<OverlayState>(R"({"visible":null})"),
                      WireError::missingField(MessageKind::overlayState, "visible"));
    EXPECT_WIRE_ERROR(decodeBody<LockState>(R"({"locked":1})"), WireError::wrongType(MessageKind::lockState, "locked"));
    // A flag that may be left out must still be a boolean when it is present.
    EXPECT_WIRE_ERROR(decodeBody<ComputerLockState>(R"({"locked":true,"pictureContinues":"yes"})"),
                      WireError::wrongType(MessageKind::computerLockState, "pictureContinues"));
}

// A message without members accepts any object and lists what it did not use. Only the outer name
// is reported for a nested object, a and not a.b, and a comes before x although the text has x
// first.
TEST(SessionUpkeepTest, MemberlessBodiesReportWhateverTheyCarry) {
    const auto decoded = decodeBody<WakeRequest>(R"({"x":1,"a":{"b":2}})");
    EXPECT_EQ(decoded.ignored, (Paths{"a", "x"}));
}

}  // namespace
}  // namespace ov::wire::session_upkeep_test

#include "wire/control/Refusal.h"

namespace ov::wire::session_upkeep_test {
namespace {

// The reason is optional and comes first when set. Both versions are written even when they are
// equal, as with 2 and 2.
TEST(RefusalTest, WritesReasonOnlyWhenSetAndBothVersionsAlways) {
    expectRoundTrip(R"({"reason":"inUse","protocolVersion":3,"oldestProtocolVersion":1})",
                    Refusal{WireRefusalReason::inUse, ProtocolVersions{3, 1}});
    expectRoundTrip(R"({"protocolVersion":2,"oldestProtocolVersion":2})", Refusal{std::nullopt, ProtocolVersions{2, 2}});
}

// The version pair follows the same rules here as when read on its own: 0 is refused, an oldest
// version of 2 above a current one of 1 is blamed on the oldest, and neither may be missing. An
// unknown reason still leaves a readable refusal with its versions.
TEST(RefusalTest, VersionFaultsAndUnknownReason) {
    constexpr auto k = MessageKind::refusal;
    EXPECT_WIRE_ERROR(decodeBody<Refusal>(R"({"protocolVersion":0,"oldestProtocolVersion":1})"),
                      WireError::valueOutOfRange(k, "protocolVersion"));
    EXPECT_WIRE_ERROR(decodeBody<Refusal>(R"({"protocolVersion":1,"oldestProtocolVersion":2})"),
                      WireError::valueOutOfRange(k, "oldestProtocolVersion"));
    EXPECT_WIRE_ERROR(decodeBody<Refusal>(R"({"reason":"inUse","protocolVersion":3})"),
                      WireError::missingField(k, "oldestProtocolVersion"));
    const auto decoded = decodeBody<Refusal>(R"({"reason":"tired","protocolVersion":3,"oldestProtocolVersion":1})");
    EXPECT_EQ(decoded.body.reason, std::nullopt);
    EXPECT_EQ(decoded.ignored, (Paths{"reason"}));
}

}  // namespace
}  // namespace ov::wire::session_upkeep_test
