/*
 * Checks the bodies that start, cancel and report a speed test, from exact JSON text to decoded
 * value and back. Start parameters are tried just past their limits, and arrival entries with
 * faults of shape, type, range and order. A last test fills a report with the widest numbers, to
 * prove that encodeBody stays within the length allowed for its message kind and that decodeBody
 * restores an equal value.
 */
#include <string>

#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/SpeedTestMessages.h"

namespace ov::wire::speed_test_messages_test {
namespace {

constexpr auto kStart = MessageKind::speedTestStart;
constexpr auto kReport = MessageKind::speedTestReport;

TEST(SpeedTestMessagesTest, StartCancelAndReportRoundTrip) {
    // These values sit on the accepted edges: stream 15, 4096 bursts, 268,435,456 bytes a burst
    // and a spacing of 0. The strict cases below go one past the first three.
    expectRoundTrip(R"({"test":9,"stream":15,"bursts":4096,"burstBytes":268435456,"burstSpacing":0})",
                    SpeedTestStart{9, 15, 4096, 268'435'456, 0});
    expectRoundTrip(R"({"test":9})", SpeedTestCancel{9});
    expectRoundTrip(R"({"test":7,"outcome":"completed","arrivals":[[0,100,250],[1,300,300]]})",
                    SpeedTestReport{7, WireSpeedTestOutcome::completed, {{0, 100, 250}, {1, 300, 300}}});
    // A report without an outcome is valid and leaves the optional empty, but arrivals is written
    // even when the list is empty.
    expectRoundTrip(R"({"test":7,"arrivals":[[0,100,250],[1,300,300]]})",
                    SpeedTestReport{7, std::nullopt, {{0, 100, 250}, {1, 300, 300}}});
    expectRoundTrip(R"({"test":7,"arrivals":[]})", SpeedTestReport{7, std::nullopt, {}});
}

TEST(SpeedTestMessagesTest, StartParametersAreStrict) {
    struct Case {
        const char* body;
        WireError expected;
    };
    // Each body holds one fault, so the expected error does not depend on the order of the checks.
    // Zero bursts is refused as well as 4097, and a quoted number is a type fault, not converted.
    const Case cases[] = {
        {R"({"test":1,"stream":16,"bursts":1,"burstBytes":1,"burstSpacing":0})", WireError::valueOutOfRange(kStart, "stream")},
        {R"({"test":1,"stream":0,"bursts":0,"burstBytes":1,"burstSpacing":0})", WireError::valueOutOfRange(kStart, "bursts")},
        {R"({"test":1,"stream":0,"bursts":4097,"burstBytes":1,"burstSpacing":0})", WireError::valueOutOfRange(kStart, "bursts")},
        {R"({"test":1,"stream":0,"bursts":1,"burstBytes":268435457,"burstSpacing":0})", WireError::valueOutOfRange(kStart, "burstBytes")},
        {R"({"test":1,"stream":0,"bursts":1,"burstBytes":1,"burstSpacing":10000001})", WireError::valueOutOfRange(kStart, "burstSpacing")},
        {R"({"test":1,"stream":0,"bursts":1,"burstBytes":1})", WireError::missingField(kStart, "burstSpacing")},
        {R"({"test":"1","stream":0,"bursts":1,"burstBytes":1,"burstSpacing":0})", WireError::wrongType(kStart, "test")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<SpeedTestStart>(c.body), c.expected);
    }
}

// A fault inside an entry is reported against the whole entry, such as arrivals[1], not against
// one of its three numbers.
TEST(SpeedTestMessagesTest, ArrivalFaultsNameTheEntry) {
    struct Case {
        const char* arrivals;
        WireError expected;
    };
    // The third number may equal the second but not be below it: [1,300,300] round-trips above,
    // [1,300,299] fails. The first must fit 32 bits, so 4294967296 is out of range.
    // 18446744073709551616 is one more than 64 bits can hold and fails as a wrong type, like a
    // fraction.
    const Case cases[] = {
        {"[[1,300,299]]", WireError::valueOutOfRange(kReport, "arrivals[0]")},
        {"[[0,1,2],[1,300]]", WireError::wrongType(kReport, "arrivals[1]")},
        {"[{\"sequence\":1}]", WireError::wrongType(kReport, "arrivals[0]")},
        {"[[4294967296,1,2]]", WireError::valueOutOfRange(kReport, "arrivals[0]")},
        {"[[-1,1,2]]", WireError::valueOutOfRange(kReport, "arrivals[0]")},
        {"[[0,1.5,2]]", WireError::wrongType(kReport, "arrivals[0]")},
        {"[[0,1,18446744073709551616]]", WireError::wrongType(kReport, "arrivals[0]")},
        {"{}", WireError::wrongType(kReport, "arrivals")},
        {"null", WireError::missingField(kReport, "arrivals")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrivals);
        EXPECT_WIRE_ERROR(decodeBody<SpeedTestReport>(std::string(R"({"test":1,"arrivals":)") + c.arrivals + "}"),
                          c.expected);
    }
    EXPECT_WIRE_ERROR(decodeBody<SpeedTestReport>(R"({"test":1})"), WireError::missingField(kReport, "arrivals"));
    std::string many = R"({"test":1,"arrivals":[)";
    // The entries are valid in themselves, so only their number, 4097, can cause the failure, and
    // the error names the list with no index.
    for (int i = 0; i < 4097; ++i) many += i ? ",[0,0,0]" : "[0,0,0]";
    EXPECT_WIRE_ERROR(decodeBody<SpeedTestReport>(many + "]}"), WireError::valueOutOfRange(kReport, "arrivals"));
}

TEST(SpeedTestMessagesTest, FullReportFitsItsKindsLimit) {
    SpeedTestReport report{UINT32_MAX, WireSpeedTestOutcome::cancelled, {}};
    // The largest values have the most digits: an entry takes 54 characters, from 10 + 20 + 20
    // digits, two commas and two brackets. Raising maximumArrivals or widening a field can push a
    // full report over the kind's limit.
    report.arrivals.assign(SpeedTestReport::maximumArrivals, SpeedTestArrival{UINT32_MAX, UINT64_MAX, UINT64_MAX});
    EXPECT_LE(encodeBody(report).size(), maximumControlBodyLength(MessageKind::speedTestReport));
    const auto decoded = decodeBody<SpeedTestReport>(encodeBody(report));
    EXPECT_EQ(decoded.body, report);
    // An unknown outcome has no fallback token. It reads as absent, and only the ignored list
    // tells it from a report that had none.
    const auto unknown = decodeBody<SpeedTestReport>(R"({"test":1,"outcome":"abandoned","arrivals":[]})");
    EXPECT_EQ(unknown.body.outcome, std::nullopt);
    EXPECT_EQ(unknown.ignored, (Paths{"outcome"}));
}

}  // namespace
}  // namespace ov::wire::speed_test_messages_test
