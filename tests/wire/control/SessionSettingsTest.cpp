/*
 * Checks how the session settings body is read and written, with its required flags, optional
 * speed test and two lists of remarks on quality levels. The test bodies share a fixed head that
 * holds the required members, and each case appends only what it is about. Unknown names are
 * tolerated in some places and refused in others, and the tests fix which applies where.
 */
#include <string>

#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/SessionSettings.h"

namespace ov::wire::session_settings_test {
namespace {

constexpr auto kKind = MessageKind::sessionSettings;
// The object is left open on purpose, and settings() closes it. Text added after this head must
// therefore begin with a comma.
constexpr std::string_view kHead = R"({"input":"ready","sound":true,"microphone":false,"camera":true,"level":"high")";

std::string settings(std::string_view rest) { return std::string(kHead) + std::string(rest) + "}"; }

// The first text holds only the required members, so unset optional members, empty lists and false
// optional flags must be left out when writing. The microphone is never set here and still has to
// be written as false.
TEST(SessionSettingsTest, MinimalAndFullSettingsRoundTrip) {
    SessionSettings s;
    s.input = WireInputReadiness::ready;
    s.sound = true;
    s.camera = true;
    s.level = WireQualityLevel::high;
    expectRoundTrip(settings(""), s);

    s.recommended = WireQualityLevel::highest;
    s.lastTest = WireSpeedTestSummary{1'700'000'000, WireLinkClass::thunderbolt, WireQualityLevel::highest};
    s.unavailable = {{WireQualityLevel::highest, WireQualityRestriction::displayCannotDecode}};
    s.notes = {{WireQualityLevel::high, WireQualityNote::linkMeasuredSlower}};
    s.keyboard = true;
    s.plainPencil = true;
    expectRoundTrip(settings(R"(,"recommended":"highest","lastTest":{"date":1700000000,"link":"thunderbolt","level":"highest"},)"
                             R"("unavailable":[{"level":"highest","reason":"displayCannotDecode"}],)"
                             R"("notes":[{"level":"high","note":"linkMeasuredSlower"}],"keyboard":true,"plainPencil":true)"),
                    s);
}

// Unknown names in these places do not fail the message. The input falls back to needsPermission
// and the link to unknown, while list entries with an unknown level or note are dropped, and each
// of these is reported by path.
TEST(SessionSettingsTest, TolerancesAreReported) {
    const auto decoded = decodeBody<SessionSettings>(
        R"({"input":"maybe","sound":true,"microphone":false,"camera":true,"level":"high",)"
        R"("lastTest":{"date":5,"link":"carrierPigeon","level":"low"},)"
        R"("unavailable":[{"level":"low","reason":"linkTooSlow"},{"level":"ultra","reason":"linkTooSlow"},{"level":"ultra"}],)"
        R"("notes":[{"level":"high","note":"sunspots"}]})");
    EXPECT_EQ(decoded.body.input, WireInputReadiness::needsPermission);
    EXPECT_EQ(decoded.body.lastTest->link, WireLinkClass::unknown);
    // Only the first of three entries survives. The last has no reason either, but its unknown
    // level already causes it to be skipped, so no missing field is raised.
    EXPECT_EQ(decoded.body.unavailable,
              (std::vector<WireLevelRestriction>{{WireQualityLevel::low, WireQualityRestriction::linkTooSlow}}));
    EXPECT_TRUE(decoded.body.notes.empty());
    EXPECT_FALSE(decoded.body.keyboard);
    EXPECT_EQ(decoded.ignored, (Paths{"input", "lastTest.link", "unavailable[1]", "unavailable[2]", "notes[0]"}));
}

TEST(SessionSettingsTest, Faults) {
    struct Case {
        std::string body;
        WireError expected;
    };
    // Four of these five entries have an unknown level and would be skipped, yet the list is
    // refused. The length limit thus applies to the entries as sent, not to those kept.
    const std::string five = R"(,"unavailable":[{"level":"low","reason":"linkTooSlow"},{"level":"x"},{"level":"x"},{"level":"x"},{"level":"x"}])";
    // An entry with a known level must be complete, so {"level":"low"} without a reason is an
    // error. Unknown levels are refused in level, recommended and lastTest.level, whereas
    // lastTest.link may be unknown but not absent. A keyboard value of 1 is not taken as true.
    const Case cases[] = {
        {R"({"sound":true,"microphone":false,"camera":true,"level":"high"})", WireError::missingField(kKind, "input")},
        {settings(five), WireError::valueOutOfRange(kKind, "unavailable")},
        {settings(R"(,"unavailable":[{"level":"low"}])"), WireError::missingField(kKind, "unavailable[0].reason")},
        {settings(R"(,"notes":[{"note":"linkMeasuredSlower"}])"), WireError::missingField(kKind, "notes[0].level")},
        {settings(R"(,"notes":["high"])"), WireError::wrongType(kKind, "notes[0]")},
        {settings(R"(,"recommended":"ultra")"), WireError::unsupportedValue(kKind, "recommended")},
        {settings(R"(,"lastTest":3)"), WireError::wrongType(kKind, "lastTest")},
        {settings(R"(,"lastTest":{"date":1,"link":"wifi","level":"ultra"})"), WireError::unsupportedValue(kKind, "lastTest.level")},
        {settings(R"(,"lastTest":{"date":1,"level":"low"})"), WireError::missingField(kKind, "lastTest.link")},
        {settings(R"(,"keyboard":1)"), WireError::wrongType(kKind, "keyboard")},
        {R"({"input":"ready","sound":true,"microphone":false,"camera":true,"level":"ultra"})",
         WireError::unsupportedValue(kKind, "level")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<SessionSettings>(c.body), c.expected);
    }
}

}  // namespace
}  // namespace ov::wire::session_settings_test
