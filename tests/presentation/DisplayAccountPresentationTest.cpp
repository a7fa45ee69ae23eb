/*
 * Checks which rows DisplayAccountRequirementRow::rows builds from the disk encryption reading and
 * the old account, with a few checks of row equality and symbols. The disk encryption row comes
 * first, and a second row follows when an old account is given. Expected texts come from the same
 * wording functions, so the table pins which text is chosen, not its words.
 */
#include "presentation/account/DisplayAccountPresentation.h"

#include "text/DisplayAccountWording.h"

#include <gtest/gtest.h>

namespace ov::presentation {
namespace {

using Row = DisplayAccountRequirementRow;

TEST(DisplayAccountPresentationTest, RequirementRowsFollowDiskEncryptionAndTheOldAccount) {
    const auto style = SettingsAppStyle::systemSettings;
    struct Case {
        const char* what;
        // Three readings: nullopt gives Unread, false gives Met and true gives Unmet, since
        // encryption has to be off.
        std::optional<bool> diskEncryptionOn;
        std::optional<OldDisplayAccount> oldAccount;
        std::vector<decltype(Row::state)> states;
    };
    const Case cases[] = {
        {"nothing read", std::nullopt, std::nullopt, {Row::Unread{}}},
        {"disk encryption off", false, std::nullopt, {Row::Met{DisplayAccountWording::diskEncryptionOff()}}},
        {"disk encryption on", true, std::nullopt, {Row::Unmet{DisplayAccountWording::turnOffDiskEncryptionTitle(style)}}},
        {"an old account to delete", false, OldDisplayAccount::toDelete,
         {Row::Met{DisplayAccountWording::diskEncryptionOff()}, Row::Unmet{DisplayAccountWording::openUsersAndGroupsTitle()}}},
        {"an old account deleted", std::nullopt, OldDisplayAccount::deleted,
         {Row::Unread{}, Row::Met{DisplayAccountWording::oldAccountDeleted()}}},
    };
    for (const auto& c : cases) {
        const auto rows = Row::rows(c.diskEncryptionOn, c.oldAccount, style);
        // The sizes must agree before the loop uses a row's index on the expected states.
        ASSERT_EQ(rows.size(), c.states.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].state, c.states[i]) << c.what << " row " << i;
        }
        EXPECT_EQ(rows[0].requirement, Row::Requirement::diskEncryption) << c.what;
        EXPECT_EQ(rows[0].symbolName, "lock") << c.what;
        EXPECT_EQ(rows[0].caption, DisplayAccountWording::diskEncryptionCaption(c.diskEncryptionOn)) << c.what;
        if (rows.size() > 1) {
            EXPECT_EQ(rows[1].requirement, Row::Requirement::oldAccount) << c.what;
            EXPECT_EQ(rows[1].symbolName, "person.crop.circle.badge.minus") << c.what;
        }
    }
    // Two states of the same kind still differ when their texts do.
    EXPECT_NE(Row::Unmet{"a"}, Row::Unmet{"b"});
    EXPECT_EQ(std::string(DisplayAccountSymbol::change(DisplayAccountChange::logOut)), "rectangle.portrait.and.arrow.right");
}

} // namespace
} // namespace ov::presentation
