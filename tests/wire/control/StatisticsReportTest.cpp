/*
 * Checks the statistics report, a body whose top-level members may all be left out. Absent figures
 * are not written, and present ones are written in a fixed order whatever the order of assignment.
 * Decoding treats negative counters mildly, clamping them and recording the path, but a wrong type
 * or a half-filled summary fails with the full dotted path.
 */
#include <string>

#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/StatisticsReport.h"

namespace ov::wire::statistics_report_test {
namespace {

constexpr auto kKind = MessageKind::statisticsReport;

TEST(StatisticsReportTest, EmptyAndPartialReportsWriteOnlyWhatIsPresent) {
    expectRoundTrip("{}", StatisticsReport{});
    StatisticsReport partial;
    partial.window = 1'000'000;
    partial.frames = 60;
    expectRoundTrip(R"({"window":1000000,"frames":60})", partial);
    // The fields are set in reverse on purpose to show that the text follows the member order.
    // clockAligned is written as false because it is present; absence would drop it.
    StatisticsReport order;
    order.clockAligned = false;
    order.roundTrip = 1500;
    expectRoundTrip(R"({"roundTrip":1500,"clockAligned":false})", order);
}

// The numbers run from 1 to 39 without repeats, so two swapped or misread members cannot cancel
// out. A new member needs a place both here and in the text below.
TEST(StatisticsReportTest, FullReportRoundTripsInMemberOrder) {
    StatisticsReport r;
    r.window = 1;
    r.frames = 2;
    r.bytes = 3;
    r.captureToEnqueue = PercentileSummary{4, 5};
    r.displayToEnqueue = PercentileSummary{6, 7};
    r.captureToRefresh = PercentileSummary{8, 9};
    r.wire = PercentileSummary{10, 11};
    r.assembly = PercentileSummary{12, 13};
    r.copy = PercentileSummary{14, 15};
    r.enqueue = PercentileSummary{16, 17};
    r.interval = PercentileSummary{18, 19};
    r.stalls = 20;
    r.hitches = 21;
    r.roundTrip = 22;
    r.clockAligned = true;
    r.clockUncertainty = 23;
    r.cursorPositions = 24;
    r.flushes = 25;
    r.refusedFrames = 26;
    r.unshownFrames = 27;
    SoundPlaybackFigures s;
    s.packets = 28;
    s.latePackets = 29;
    s.gapPackets = 30;
    s.underruns = 31;
    s.trims = 32;
    s.inserts = 33;
    s.queued = SoundQueueSummary{34, 35};
    // This figure and pictureOffset are signed and keep their minus sign, unlike the counters,
    // which clamp at 0.
    s.rateCorrection = -36;
    s.captureToOutput = PercentileSummary{37, 38};
    s.pictureOffset = -39;
    r.sound = s;
    expectRoundTrip(
        R"({"window":1,"frames":2,"bytes":3,"captureToEnqueue":{"median":4,"p95":5},)"
        R"("displayToEnqueue":{"median":6,"p95":7},"captureToRefresh":{"median":8,"p95":9},)"
        R"("wire":{"median":10,"p95":11},"assembly":{"median":12,"p95":13},"copy":{"median":14,"p95":15},)"
        R"("enqueue":{"median":16,"p95":17},"interval":{"median":18,"p95":19},"stalls":20,"hitches":21,)"
        R"("roundTrip":22,"clockAligned":true,"clockUncertainty":23,"cursorPositions":24,"flushes":25,)"
        R"("refusedFrames":26,"unshownFrames":27,"sound":{"packets":28,"latePackets":29,"gapPackets":30,)"
        R"("underruns":31,"trims":32,"inserts":33,"queued":{"median":34,"least":35},"rateCorrection":-36,)"
        R"("captureToOutput":{"median":37,"p95":38},"pictureOffset":-39}})",
        r);
}

// A counter of -2 reads as 0 and its path goes to clamped, while an unknown member goes to
// ignored. A null member counts as absent and appears in neither list.
TEST(StatisticsReportTest, CountersClampNegativesAndReportThePath) {
    const auto decoded = decodeBody<StatisticsReport>(R"({"stalls":-2,"sound":{"packets":-1,"jitter":4},"frames":null})");
    EXPECT_EQ(decoded.body.stalls, 0u);
    EXPECT_EQ(decoded.body.frames, std::nullopt);
    EXPECT_EQ(decoded.body.sound->packets, 0u);
    EXPECT_EQ(decoded.clamped, (Paths{"stalls", "sound.packets"}));
    EXPECT_EQ(decoded.ignored, (Paths{"sound.jitter"}));
    // An empty sound object is still present: it decodes to figures with nothing set, not to an
    // empty optional.
    EXPECT_EQ(decodeBody<StatisticsReport>(R"({"sound":{}})").body.sound, SoundPlaybackFigures{});
}

TEST(StatisticsReportTest, FaultsNameTheFullPath) {
    struct Case {
        const char* body;
        WireError expected;
    };
    // Optional summaries are whole or absent: a median without its p95, or a queued median without
    // least, is a missing field. The number 1e3 equals 1000 but is not written as an integer, so
    // it fails on its type.
    const Case cases[] = {
        {R"({"stalls":"2"})", WireError::wrongType(kKind, "stalls")},
        {R"({"wire":{"median":800}})", WireError::missingField(kKind, "wire.p95")},
        {R"({"interval":5})", WireError::wrongType(kKind, "interval")},
        {R"({"sound":{"queued":{"median":20000}}})", WireError::missingField(kKind, "sound.queued.least")},
        {R"({"sound":{"queued":3}})", WireError::wrongType(kKind, "sound.queued")},
        {R"({"sound":[]})", WireError::wrongType(kKind, "sound")},
        {R"({"sound":{"rateCorrection":1e3}})", WireError::wrongType(kKind, "sound.rateCorrection")},
        {R"({"clockAligned":"yes"})", WireError::wrongType(kKind, "clockAligned")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<StatisticsReport>(c.body), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire::statistics_report_test
