#include "core/account/DisplayAccountFormats.h"
#include "core/account/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ov::display_account_formats_test {
namespace {

TEST(SetupAssistantMarks, VersionsAreWrittenShortWhenThePatchIsZeroAndTheBuildOnlyWhenKnown) {
    const auto withoutBuild = SetupAssistantMarks::values({15, 0, 0}, std::nullopt);
    EXPECT_EQ(withoutBuild.size(), 31u);
    EXPECT_EQ(withoutBuild.at(18), (SetupAssistantMarks::Pair{"LastSeenCloudProductVersion", std::string("15.0")}));
    EXPECT_EQ(withoutBuild.back(), (SetupAssistantMarks::Pair{"SkipExpressSettingsUpdating", true}));
    const auto withBuild = SetupAssistantMarks::values({14, 7, 1}, "23H222");
    EXPECT_EQ(withBuild.size(), 33u);
    EXPECT_EQ(withBuild.at(18).second, SetupAssistantMarks::Value(std::string("14.7.1")));
    EXPECT_EQ(withBuild.at(27), (SetupAssistantMarks::Pair{"LastSeenBuddyBuildVersion", std::string("23H222")}));
    for (const auto& key : SetupAssistantMarks::consumedAtLogin()) {
        EXPECT_TRUE(std::ranges::any_of(withBuild, [&](const auto& pair) { return pair.first == key; })) << key;
    }
    const auto list = PropertyList::parseXML(*SetupAssistantMarks::propertyList({15, 0, 0}, std::nullopt));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list->find("MiniBuddyLaunchReason")->as<std::int64_t>(), 0);
    EXPECT_EQ(*list->find("DidSeePrivacy")->as<bool>(), true);
}

TEST(KCPassword, ThePasswordIsPaddedPastItsLengthAndCombinedWithTheKey) {
    struct Case {
        std::string password;
        std::size_t length;
    };
    for (const auto& c : std::vector<Case>{{"", 12}, {"elevenchars", 12}, {"twelve chars", 24}, {std::string(24, 'a'), 36}}) {
        const auto encoded = KCPassword::encode(c.password);
        ASSERT_EQ(encoded.size(), c.length) << c.password;
        // Encoding twice gives the password back, followed by zeros: the combination is its own inverse.
        std::string twice;
        const auto again = KCPassword::encode(std::string(encoded.begin(), encoded.end()));
        for (std::size_t i = 0; i < c.password.size(); ++i) {
            twice.push_back(static_cast<char>(again[i]));
        }
        EXPECT_EQ(twice, c.password);
    }
    EXPECT_EQ(KCPassword::encode("").at(0), 0x7D);
    EXPECT_EQ(KCPassword::encode("").at(11), 0x7D) << "the key sequence repeats after 11 bytes";
}

TEST(DisplayAccountAgentPlist, TheAgentRestartsAfterACrashButNotAfterACleanExit) {
    const auto list = PropertyList::parseXML(*DisplayAccountAgentPlist{"app.orvane.Orvane", "/Applications/Orvane/x"}.data());
    ASSERT_TRUE(list);
    EXPECT_EQ(*list->find("Label")->as<std::string>(), "app.orvane.Orvane.display-account");
    const auto* keepAlive = list->find("KeepAlive");
    ASSERT_NE(keepAlive, nullptr);
    EXPECT_EQ(*keepAlive->find("SuccessfulExit")->as<bool>(), false);
    EXPECT_EQ(*keepAlive->find("Crashed")->as<bool>(), true);
    const auto* arguments = list->find("ProgramArguments")->as<PropertyList::Array>();
    ASSERT_EQ(arguments->size(), 2u);
    EXPECT_EQ(*arguments->at(1).as<std::string>(), "--display-account-agent");
    EXPECT_EQ(*list->find("ThrottleInterval")->as<std::int64_t>(), 10);
    EXPECT_EQ(list->as<PropertyListDictionary>()->keys.size(), 8u);
}

} // namespace
} // namespace ov::display_account_formats_test
