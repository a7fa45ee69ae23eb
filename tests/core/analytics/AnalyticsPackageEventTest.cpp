/*
 * Checks how analytics parameters, events and user properties turn typed values into bounded text.
 * Parameters convert and cut their value on construction, an event gathers the ones that are
 * present, and parameterValues() then gives a lookup by name. User properties take a separate path
 * from a facts object to a fixed order of entries with a shorter limit. The tests share no state,
 * so they can run in any order.
 */
#include "core/analytics/AnalyticsPackageEvent.h"

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsUserProperties.h"
#include "core/link/LinkKind.h"

#include <gtest/gtest.h>
#include <string>

namespace ov::analytics_package_event_test {
namespace {

TEST(AnalyticsPackageParameterTest, ValuesOfEveryKindBecomeTheirText) {
    EXPECT_EQ(AnalyticsPackageParameter("flag", true).value, "true");
    EXPECT_EQ(AnalyticsPackageParameter("flag", false).value, "false");
    EXPECT_EQ(AnalyticsPackageParameter("n", 0).value, "0");
    EXPECT_EQ(AnalyticsPackageParameter("n", 30).value, "30");
    EXPECT_EQ(AnalyticsPackageParameter("n", std::int64_t{-3}).value, "-3");
    EXPECT_EQ(AnalyticsPackageParameter("length", SessionLengthBucket::oneToFiveMinutes).value, "oneToFiveMinutes");
    EXPECT_EQ(AnalyticsPackageParameter("link", LinkKind::usbNetwork).value, "usbNetwork");
    // A string literal converts to bool by a standard conversion, which C++ prefers over building
    // a std::string, so this also catches text being taken as a flag and stored as "true".
    EXPECT_EQ(AnalyticsPackageParameter("text", "as is").value, "as is");
}

TEST(AnalyticsPackageParameterTest, ValuesAreCutToAHundredWholeCharacters) {
    const std::string hundred(100, 'a');
    EXPECT_EQ(AnalyticsPackageParameter("v", hundred).value, hundred);
    EXPECT_EQ(AnalyticsPackageParameter("v", hundred + "b").value, hundred);
    EXPECT_EQ(AnalyticsPackageParameter("v", std::string(250, 'c')).value, std::string(100, 'c'));

    // "e" and a combining acute accent make one character of three bytes.
    const std::string accented = "e\xCC\x81";
    const std::string ninetyNine(99, 'a');
    // Counts characters, not bytes: 99 letters plus the accented one make 100 characters in 102
    // bytes, so only "zz" goes. A byte limit would split the accent from its letter.
    EXPECT_EQ(AnalyticsPackageParameter("v", ninetyNine + accented + "zz").value, ninetyNine + accented);
    // A flag of two regional indicators is one character and is never split.
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    std::string flags;
    for (int index = 0; index < 101; ++index) {
        flags += flag;
    }
    const std::string cut = AnalyticsPackageParameter("v", flags).value;
    // Each flag takes 8 bytes, so 101 flags are 808 bytes and the cut leaves 800.
    EXPECT_EQ(cut.size(), 100 * flag.size());
    // The name is never cut.
    const std::string longName(150, 'n');
    EXPECT_EQ(AnalyticsPackageParameter(longName, true).name, longName);
}

TEST(AnalyticsPackageEventTest, AbsentParametersAreLeftOutAndLaterNamesWin) {
    const auto event = AnalyticsPackageEvent::present(
        "e", {AnalyticsPackageParameter("a", 1), std::nullopt, AnalyticsPackageParameter("b", 2)});
    // ASSERT stops the test here on a wrong count, so the indexing below can't run past the end.
    ASSERT_EQ(event.parameters.size(), 2u);
    EXPECT_EQ(event.parameters[0].name, "a");
    EXPECT_EQ(event.parameters[1].name, "b");
    const auto empty = AnalyticsPackageEvent::present("only_absent", {std::nullopt, std::nullopt});
    EXPECT_EQ(empty.name, "only_absent");
    EXPECT_TRUE(empty.parameters.empty());
    EXPECT_TRUE(empty.parameterValues().empty());

    const AnalyticsPackageEvent twice{"x", {{"link", LinkKind::wifi}, {"link", LinkKind::ethernet}}};
    const auto values = twice.parameterValues();
    // Both entries share one name, so they collapse to a single key holding the later value,
    // ethernet.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.at("link"), "ethernet");
}

TEST(AnalyticsPackagePropertyTest, FourPropertiesWithCutValues) {
    AnalyticsUserProperties facts;
    facts.appVersion = *AppVersion::parse("2.1", "345");
    facts.systemVersion = SystemVersion{14, 2, 1};
    facts.modelFamily = ComputerModelFamily::macMini;
    auto properties = AnalyticsPackageProperty::properties(facts);
    // Unlike an absent event parameter, an unset role keeps its place with an empty optional, so
    // the positions of the other properties don't shift.
    EXPECT_EQ(properties[0], (AnalyticsPackageProperty{"role", std::nullopt}));
    EXPECT_EQ(properties[1], (AnalyticsPackageProperty{"app_version", "2.1 (345)"}));
    EXPECT_EQ(properties[2], (AnalyticsPackageProperty{"system_version", "14.2.1"}));
    EXPECT_EQ(properties[3], (AnalyticsPackageProperty{"model_family", "macMini"}));

    facts.role = Role::display;
    facts.device = DeviceKind::iPad;
    facts.appVersion = *AppVersion::parse("1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16", "1234567890");
    properties = AnalyticsPackageProperty::properties(facts);
    EXPECT_EQ(properties[0].value, "display");
    // In the "2.1 (345)" form this version would take 38 + 13 = 51 characters, so the result shows
    // a limit of 36 for property values, not 100.
    EXPECT_EQ(properties[1].value->size(), 36u);
    // modelFamily still holds macMini from above, so the iPad device kind takes precedence over
    // it.
    EXPECT_EQ(properties[3].value, "iPad");
}

} // namespace
} // namespace ov::analytics_package_event_test
