/*
 * Checks the wording shared across the program: the key table, the presence of an English text for
 * each key, and the results of a choice of accessors. The key table is compared entry by entry,
 * while the accessors are compared with literal English, so reordering keys and rewording texts
 * fail in different tests. The last two tests cover the helpers that work on lists, including what
 * they give for an empty one.
 */
#include "text/CommonWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::common_wording_test {
namespace {

// Order counts as well as content: a key that is added, removed or moved in the table must change
// in the same way in this list.
TEST(CommonWordingTest, KeyTableHasFortyEightKeysInOrder) {
    const std::vector<std::string_view> expected{
        "app.name", "common.continue", "common.back", "common.done", "common.cancel", "common.quit",
        "common.reset", "common.forget", "common.tryAgain", "common.testAgain", "common.testNow", "common.retry",
        "common.share", "common.stop", "common.on", "common.off", "common.close", "common.notNow", "common.switch",
        "common.installed", "common.notInstalled", "common.removeAction", "common.remove", "common.deleteNamed",
        "common.openSystemSettings", "common.openSystemPreferences", "common.openNetworkSettings",
        "common.settingsMenu", "common.settings", "common.quitApp", "common.recommended", "common.reconnecting",
        "common.automatic", "common.standard", "common.allowed", "common.or", "common.noValue",
        "common.checkForUpdates", "common.installUpdate", "common.arrangeDisplays", "common.quitAndReopen",
        "common.otherMac", "common.yourComputer", "common.yourComputerStart", "common.computerMac",
        "common.computerWindows", "common.computerUnknown", "common.computerCount"};
    // This checks the list written above, not the table, so an entry lost from both at once is
    // still noticed.
    EXPECT_EQ(expected.size(), 48u);
    EXPECT_EQ(CommonWording::keys(), expected);
}

TEST(CommonWordingTest, EveryKeyHasAnEnglishText) {
    // A key shown as itself means its English text is missing from the shipped table.
    for (const auto key : CommonWording::keys()) {
        EXPECT_NE(TextCatalog::own().string(key), key);
    }
}

TEST(CommonWordingTest, PlainAccessorsShowTheirTexts) {
    // The function wrapper lets a row hold either a plain accessor or a lambda that supplies an
    // argument. The accessor returns a std::string, so the comparison with the literal goes by
    // content, not by address.
    struct Case {
        std::function<std::string()> accessor;
        const char* text;
    };
    // The rows with arguments hold the edge cases. Both settings styles give the same title. A
    // missing computer name falls back to "the other computer", but an empty name stays empty.
    // Only a count of 1 takes the singular among those tried, 0 takes the plural, and 1000 gets a
    // thousands separator.
    const std::vector<Case> cases{
        {CommonWording::appName, "Orvane"},
        {CommonWording::continueTitle, "Continue"},
        {CommonWording::cancelTitle, "Cancel"},
        {CommonWording::tryAgainTitle, "Try Again"},
        {CommonWording::notNowTitle, "Not Now"},
        {CommonWording::settingsMenuTitle, "Settings…"},
        {CommonWording::orDivider, "or"},
        {CommonWording::reconnectingStatus, "Reconnecting…"},
        {CommonWording::removeActionTitle, "Remove…"},
        {CommonWording::removeTitle, "Remove"},
        {[] { return CommonWording::openTitle(SettingsAppStyle::systemSettings); }, "Open Desktop Settings"},
        {[] { return CommonWording::openTitle(SettingsAppStyle::systemPreferences); }, "Open Desktop Settings"},
        {[] { return CommonWording::deleteQuestion("Studio"); }, "Delete “Studio”?"},
        {[] { return CommonWording::computerNoun(ComputerPlatform::mac); }, "Mac"},
        {[] { return CommonWording::computerNoun(ComputerPlatform::windows); }, "PC"},
        {[] { return CommonWording::computerNoun(std::nullopt); }, "computer"},
        {[] { return CommonWording::otherComputer(std::nullopt); }, "the other computer"},
        {[] { return CommonWording::otherComputer(std::string()); }, ""},
        {[] { return CommonWording::otherComputer(std::string("Studio")); }, "Studio"},
        {[] { return CommonWording::yourComputer(); }, "your computer"},
        {[] { return CommonWording::yourComputerStart(); }, "Your computer"},
        {[] { return CommonWording::computerCount(0); }, "0 computers"},
        {[] { return CommonWording::computerCount(1); }, "1 computer"},
        {[] { return CommonWording::computerCount(2); }, "2 computers"},
        {[] { return CommonWording::computerCount(1000); }, "1,000 computers"},
    };
    // The accessors run here, not while the table is built, so a failure is reported with the
    // index of its row.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].accessor(), cases[i].text) << "case " << i;
    }
}

TEST(CommonWordingTest, SharedPlatformNeedsEveryEntryToAgree) {
    using P = std::optional<ComputerPlatform>;
    EXPECT_EQ(CommonWording::sharedPlatform({ComputerPlatform::mac, ComputerPlatform::mac}), ComputerPlatform::mac);
    EXPECT_EQ(CommonWording::sharedPlatform({ComputerPlatform::mac, ComputerPlatform::windows}), std::nullopt);
    // With no entries there is nothing to agree on, so the result is empty rather than some
    // default platform.
    EXPECT_EQ(CommonWording::sharedPlatform({}), std::nullopt);
    // An entry of unknown platform counts as disagreement: one known Mac beside it is not enough
    // to call the whole list Macs.
    EXPECT_EQ(CommonWording::sharedPlatform({ComputerPlatform::mac, P()}), std::nullopt);
    EXPECT_EQ(CommonWording::sharedPlatform({P(), P()}), std::nullopt);
}

TEST(CommonWordingTest, QuotedListQuotesEachNameAndJoinsThemAsAList) {
    // The joining depends on the length: one name stands alone, two take "and" without a comma,
    // three take commas with one before "and" too. An empty list gives an empty string, without
    // stray quotation marks.
    EXPECT_EQ(CommonWording::quotedList({"Studio"}), "“Studio”");
    EXPECT_EQ(CommonWording::quotedList({"A", "B"}), "“A” and “B”");
    EXPECT_EQ(CommonWording::quotedList({"A", "B", "C"}), "“A”, “B”, and “C”");
    EXPECT_EQ(CommonWording::quotedList({}), "");
}

} // namespace
} // namespace ov::common_wording_test
