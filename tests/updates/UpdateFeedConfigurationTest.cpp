/*
 * These tests pin down how the texts of an update feed address and a public key become a
 * configuration, and which problems that configuration reports. The key is also compared with the
 * one read from the app's manifest, which UpdateHostFacts supplies. Most tests walk a table of
 * inputs and expected results, with the input or case name in the failure message. The last one
 * covers how a feed item's two version texts turn into one AppVersion.
 */
#include "updates/UpdateFeedConfiguration.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ov::update_feed_configuration_test {
namespace {

using updates::UpdateFeedConfiguration;
using updates::UpdateFeedProblem;
using updates::UpdateHostFacts;
using P = UpdateFeedProblem;

// 44 base64 characters for 32 bytes, 31 and 33 bytes beside it.
const std::string key32 = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
// All three keys are 44 characters long, so the length of the text cannot tell them apart. Eleven
// groups of four characters hold 33 bytes, and each "=" at the end takes one away: two leave 31,
// one leaves 32, none leaves 33.
const std::string key31 = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUQ==";
const std::string key33 = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURoA";
const std::string feed = "https://updates.orvane.app/feed.xml";

TEST(UpdateFeedConfiguration, TextsAreTrimmedAndBothEmptyGiveNoConfiguration) {
    // White space around both texts is dropped before they are kept, so the trimmed key also
    // equals the manifest's key and no problem is reported.
    const auto trimmed = UpdateFeedConfiguration::make("  " + feed + "\n", "\t" + key32 + " \n");
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->feedAddress, feed);
    EXPECT_EQ(trimmed->publicEDKey, key32);
    EXPECT_TRUE(trimmed->problems(UpdateHostFacts{key32}).empty());
    EXPECT_FALSE(UpdateFeedConfiguration::make(std::nullopt, std::nullopt));
    // Texts of white space alone count as absent, just like the two nullopt values above.
    EXPECT_FALSE(UpdateFeedConfiguration::make(" \n", "\t\r\n"));
    EXPECT_TRUE(UpdateFeedConfiguration::make(std::nullopt, key32)) << "one text is enough for a configuration";
}

TEST(UpdateFeedConfiguration, FeedAddressesAcceptOnlyHttpsWithAHost) {
    struct Case {
        std::string address;
        bool accepted;
    };
    for (const auto& [address, accepted] : std::vector<Case>{
             {feed, true},
             {"HTTPS://updates.orvane.app/feed.xml", true},
             {"http://updates.orvane.app/feed.xml", false},
             {"https:///feed.xml", false},
             {"updates.orvane.app/feed.xml", false},
             {"ftp://updates.orvane.app/feed.xml", false},
             {"not a url at all", false},
         }) {
        // The key is valid and the same as the manifest's in every row, so the address alone
        // decides the outcome.
        const auto configuration = UpdateFeedConfiguration::make(address, key32);
        EXPECT_EQ(configuration->feedURL().has_value(), accepted) << address;
        const auto problems = configuration->problems(UpdateHostFacts{key32});
        EXPECT_EQ(problems.empty(), accepted) << address;
        if (!accepted) {
            // Comparing the whole list shows that a bad address brings exactly one problem, even
            // when it is not a URL at all.
            EXPECT_EQ(problems, std::vector{P::insecureFeedAddress}) << address;
        }
    }
}

// The feed problem comes first and the key problem second. A key's form is judged before it is
// compared with the manifest: "not base64" has no manifest entry either, yet only the malformed
// key is reported. The line break sits inside the key, where trimming does not reach it.
TEST(UpdateFeedConfiguration, ProblemsHoldAtMostOneFeedAndOneKeyProblemInOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> address;
        std::optional<std::string> key;
        std::optional<std::string> bundle;
        std::vector<P> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"valid key, no bundle entry", feed, key32, std::nullopt, {P::publicKeyNotInBundle}},
             {"31 bytes", feed, key31, key31, {P::malformedPublicKey}},
             {"33 bytes", feed, key33, key33, {P::malformedPublicKey}},
             {"line break inside", feed, key32.substr(0, 20) + "\n" + key32.substr(20), key32, {P::malformedPublicKey}},
             {"not base64", feed, "not*base64*at*all", std::nullopt, {P::malformedPublicKey}},
             {"no key", feed, std::nullopt, key32, {P::missingPublicKey}},
             {"different bundle key",
              feed,
              key32,
              "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
              {P::publicKeyDiffersFromBundle}},
             {"empty feed and malformed key",
              std::nullopt,
              "abc",
              key32,
              {P::missingFeedAddress, P::malformedPublicKey}},
             {"http feed and no key",
              "http://x.example/",
              std::nullopt,
              std::nullopt,
              {P::insecureFeedAddress, P::missingPublicKey}},
         }) {
        const auto configuration = UpdateFeedConfiguration::make(c.address, c.key);
        ASSERT_TRUE(configuration) << c.name;
        EXPECT_EQ(configuration->problems(UpdateHostFacts{c.bundle}), c.expected) << c.name;
    }
}

TEST(UpdateFeedConfiguration, EveryProblemHasItsMessage) {
    EXPECT_EQ(updates::message(P::missingFeedAddress), "no appcast address is configured");
    EXPECT_EQ(updates::message(P::insecureFeedAddress), "the appcast address is not an https URL");
    EXPECT_EQ(updates::message(P::missingPublicKey), "no public EdDSA key is configured");
    EXPECT_EQ(updates::message(P::malformedPublicKey), "the public EdDSA key is not a base64 Ed25519 key");
    // For these two only the quoted entry name is checked, so the rest of their wording may change
    // without breaking the test.
    for (const auto problem : {P::publicKeyNotInBundle, P::publicKeyDiffersFromBundle}) {
        EXPECT_NE(updates::message(problem).find("\"updatePublicKey\""), std::string_view::npos)
            << "the message names the manifest entry";
    }
}

TEST(UpdateHostFacts, TheManifestEntryIsKeptTrimmedWhenItIsNonEmptyText) {
    const auto folder = std::filesystem::temp_directory_path() / ("host-facts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto manifest = folder / "orvane-manifest.json";
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // In the first row the raw string keeps \n as two characters. The JSON parser turns them into
    // a line break, and the trimming then removes it. A number, blank text, an absent entry and a
    // file that is not JSON each give no key.
    for (const auto& [text, expected] : std::vector<Case>{
             {R"({"updatePublicKey": "  )" + key32 + R"( \n"})", key32},
             {R"({"updatePublicKey": 42})", std::nullopt},
             {R"({"updatePublicKey": "   "})", std::nullopt},
             {R"({"name": "Orvane"})", std::nullopt},
             {"not json", std::nullopt},
         }) {
        // Truncating replaces the previous row's text, and the temporary stream closes at the end
        // of the statement, before the manifest is read.
        std::ofstream(manifest, std::ios::trunc) << text;
        EXPECT_EQ(UpdateHostFacts::ofManifest(manifest).bundlePublicKey, expected) << text;
    }
    // A manifest that does not exist gives no key and no exception.
    EXPECT_FALSE(UpdateHostFacts::ofManifest(folder / "missing.json").bundlePublicKey);
    std::filesystem::remove_all(folder);
}

// The machine text gives the build and the display text the marketing version, so "118" and "2.4"
// make 2.4 with build 118. With no display text, "2.4.1" becomes the marketing version and the
// build is 0. A machine text that is negative, too large for 64 bits or followed by letters also
// gives build 0, while "+7" and " 12 \n" are read as 7 and 12. If neither text is a version, there
// is no result.
TEST(FeedItemVersion, MachineAndDisplayTextsBecomeAnAppVersion) {
    struct Case {
        const char* machine;
        const char* display;
        std::optional<AppVersion> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"118", "2.4", AppVersion{MarketingVersion(std::vector<std::int64_t>{2, 4}), 118}},
             {"2.4.1", "", AppVersion{MarketingVersion(2, 4, 1), 0}},
             {"0", "1.0", AppVersion{MarketingVersion(std::vector<std::int64_t>{1, 0}), 0}},
             {"-3", "1.0", AppVersion{MarketingVersion(std::vector<std::int64_t>{1, 0}), 0}},
             {"+7", "1.0", AppVersion{MarketingVersion(std::vector<std::int64_t>{1, 0}), 7}},
             {" 12 \n", "1.0", AppVersion{MarketingVersion(std::vector<std::int64_t>{1, 0}), 12}},
             {"99999999999999999999", "1.0", AppVersion{MarketingVersion(std::vector<std::int64_t>{1, 0}), 0}},
             {"12a", "1.0", AppVersion{MarketingVersion(std::vector<std::int64_t>{1, 0}), 0}},
             {"beta", "release", std::nullopt},
         }) {
        EXPECT_EQ(updates::feedItemVersion(c.machine, c.display), c.expected) << c.machine << " / " << c.display;
    }
}

} // namespace
} // namespace ov::update_feed_configuration_test
