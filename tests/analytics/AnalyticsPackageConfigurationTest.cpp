/*
 * Checks how an analytics configuration is built and judged: make() trims texts, startBlockers()
 * lists in a fixed order what prevents a start, and fromDocument() reads the entries from JSON.
 * The tables of identifiers and keys hold everything else at values that pass, so a blocker can
 * only come from the entry under test.
 */
#include "analytics/AnalyticsPackageConfiguration.h"

#include <gtest/gtest.h>
#include <string>

namespace ov::analytics_package_configuration_test {
namespace {

const std::string kGoodAppID = "1:123456789:ios:0a1B2c3D";
// 39 characters: the A, 36 times x and two signs. The key table cuts, lengthens and alters this
// one.
const std::string kGoodKey = "A" + std::string(36, 'x') + "-_";

// The defaults name no bundle identifier and grant consent, so neither adds a blocker unless a
// test asks for it.
AnalyticsPackageConfiguration configurationOf(std::string appID, std::string senderID, std::string apiKey,
                                              std::string projectID, std::optional<std::string> bundleID = std::nullopt,
                                              bool granted = true) {
    // The first four are all strings, so a swap would compile; their order has to follow the
    // configuration's own.
    return {std::move(appID),     std::move(senderID), std::move(apiKey),
            std::move(projectID), std::move(bundleID), granted};
}

// Both flags are true on a host that passes; with both false, the order test expects the proxy and
// provisioning blockers.
const AnalyticsPackageHostFacts kGoodHost{"org.orvane.display", true, true};

TEST(AnalyticsPackageConfigurationTest, TextsAreTrimmedAndAllBlankGivesNone) {
    // Absent and blank count alike, and a bundle identifier alone does not make a configuration.
    EXPECT_EQ(AnalyticsPackageConfiguration::make(std::nullopt, " ", "\n\t", std::nullopt, "org.x"), std::nullopt);
    const auto made = AnalyticsPackageConfiguration::make(" 1:2:ios:f \n", std::nullopt, "key", "project", "  ");
    // Stops the test here on failure, since the lines below dereference the optional.
    ASSERT_TRUE(made);
    EXPECT_EQ(made->appID, "1:2:ios:f");
    EXPECT_EQ(made->senderID, "");
    EXPECT_EQ(made->bundleID, std::nullopt);
    EXPECT_FALSE(made->analyticsStorageGranted);
}

TEST(AnalyticsPackageConfigurationTest, ApplicationIdentifiersAndKeysAreChecked) {
    struct Case {
        std::string appID;
        bool passes;
    };
    // After the good one, each row breaks one part: an extra section, an empty number, another
    // platform, a g past the hex digits, a leading 2, a letter in the number, an empty last
    // section.
    const Case appIDs[] = {
        {kGoodAppID, true},       {"1:123:ios:abc:def", false}, {"1::ios:abc", false},    {"1:123:android:abc", false},
        {"1:123:ios:abg", false}, {"2:123:ios:abc", false},     {"1:12a:ios:abc", false}, {"1:123:ios:", false},
    };
    for (const auto& c : appIDs) {
        const auto blockers = configurationOf(c.appID, "s", kGoodKey, "p").startBlockers(kGoodHost);
        EXPECT_EQ(blockers.empty(), c.passes) << c.appID;
    }
    struct KeyCase {
        std::string key;
        bool passes;
    };
    // After the good key: 38 characters, 40 characters, a wrong first letter, then a full stop and
    // a space at index 20. The last three keep the length at 39, so only the character can be
    // refused.
    const KeyCase keys[] = {
        {kGoodKey, true},
        {kGoodKey.substr(0, 38), false},
        {kGoodKey + "x", false},
        {"B" + kGoodKey.substr(1), false},
        {kGoodKey.substr(0, 20) + "." + kGoodKey.substr(21), false},
        {kGoodKey.substr(0, 20) + " " + kGoodKey.substr(21), false},
    };
    for (const auto& c : keys) {
        const auto blockers = configurationOf(kGoodAppID, "s", c.key, "p").startBlockers(kGoodHost);
        EXPECT_EQ(blockers.empty(), c.passes) << c.key;
    }
}

TEST(AnalyticsPackageConfigurationTest, BlockersComeInTheirOrder) {
    using B = AnalyticsPackageStartBlocker;
    EXPECT_EQ(configurationOf(kGoodAppID, "", kGoodKey, "").startBlockers(kGoodHost),
              (std::vector<B>{B::missingSenderID, B::missingProjectID}));
    // Everything is wrong at once, so the comparison fixes the order of eight blockers. A host
    // without a bundle identifier counts as foreign when the configuration names one.
    EXPECT_EQ(configurationOf("x", "", "y", "", "org.other", false).startBlockers({std::nullopt, false, false}),
              (std::vector<B>{B::malformedAppID, B::missingSenderID, B::malformedAPIKey, B::missingProjectID,
                              B::foreignBundleIdentifier, B::appDelegateProxyEnabled, B::noProvisioningProfile,
                              B::analyticsConsentMissing}));
    // Without a bundle identifier in the configuration the host's is never compared.
    EXPECT_TRUE(configurationOf(kGoodAppID, "s", kGoodKey, "p").startBlockers({std::nullopt, true, true}).empty());
    EXPECT_TRUE(configurationOf(kGoodAppID, "s", kGoodKey, "p", "org.orvane.display").startBlockers(kGoodHost).empty());
    // One capital letter is enough to differ: the comparison is case-sensitive.
    EXPECT_EQ(configurationOf(kGoodAppID, "s", kGoodKey, "p", "org.orvane.Display").startBlockers(kGoodHost),
              (std::vector<B>{B::foreignBundleIdentifier}));
}

TEST(AnalyticsPackageConfigurationTest, TheDocumentGivesTheEntriesThatAreTexts) {
    const auto read = AnalyticsPackageConfiguration::fromDocument(
        R"({"APP_ID": " 1:1:ios:a ", "SENDER_ID": 42, "API_KEY": "k", "PROJECT_ID": "p",
            "BUNDLE_ID": "org.orvane.display", "ANALYTICS_STORAGE_GRANTED": true})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->appID, "1:1:ios:a");
    EXPECT_EQ(read->senderID, ""); // not a text: absent
    EXPECT_EQ(read->bundleID, "org.orvane.display");
    EXPECT_TRUE(read->analyticsStorageGranted);

    // The text "yes" is not the JSON value true, so consent stays false.
    EXPECT_FALSE(AnalyticsPackageConfiguration::fromDocument(R"({"APP_ID": "a", "ANALYTICS_STORAGE_GRANTED": "yes"})")
                     ->analyticsStorageGranted);
    // A top level that is no object, text that is not JSON, an object without entries and a folder
    // that does not exist all give nullopt, not an exception.
    EXPECT_EQ(AnalyticsPackageConfiguration::fromDocument("[1, 2]"), std::nullopt);
    EXPECT_EQ(AnalyticsPackageConfiguration::fromDocument("not json"), std::nullopt);
    EXPECT_EQ(AnalyticsPackageConfiguration::fromDocument("{}"), std::nullopt);
    EXPECT_EQ(AnalyticsPackageConfiguration::bundledIn("/nonexistent/folder"), std::nullopt);
}

} // namespace
} // namespace ov::analytics_package_configuration_test
