/*
 * Checks the rows of the settings that deal with opening at login and with the Display account,
 * each computed from plain status values without any window. Tables pair a status and its flags
 * with the expected texts, buttons and line counts, which makes the precedence between competing
 * conditions visible. Small helpers build a section that is checked and can be stopped, so a case
 * names only what differs from that. The last tests cover the requirement rows, whose state is
 * unread, met or unmet.
 */
#include "presentation/settings/DisplayAccountRequirementRow.h"
#include "presentation/settings/DisplayAccountSettingsRow.h"
#include "presentation/settings/OpenAtLoginPresentation.h"
#include "text/CommonWording.h"
#include "text/DisplayAccountWording.h"
#include "text/SettingsWording.h"
#include "text/StageWording.h"

#include <gtest/gtest.h>

namespace ov::presentation::display_account_rows_test {
namespace {

using Control = OpenAtLoginPresentation::Control;
using Action = OpenAtLoginPresentation::Action;
using Kind = DisplayAccountSettingsRow::Kind;

// The status decides the control, and a problem can change only the note and the action. "Enabled
// with a problem" stays on although turning it off failed, because the switch shows what is true
// and not what was asked for.
TEST(OpenAtLoginPresentationTest, StatusAndProblemDecideControlNoteAndAction) {
    struct Case {
        const char* name;
        OpenAtLoginStatus status;
        std::optional<OpenAtLoginProblem> problem;
        Control control;
        std::optional<std::string> note;
        std::optional<Action> action;
    };
    // A problem's text replaces the one of the status, as in the failed move, where the open copy
    // is named instead of the needed place. Unsupported is the exception and keeps its own help.
    // The flag given to needsInstalledPlace and needsReopening says whether the step can be
    // offered: with true there is a button, with false only the note.
    const Case cases[] = {
        {"enabled", OpenAtLoginStatus::enabled(), std::nullopt, Control::on, std::nullopt, std::nullopt},
        {"enabled with a problem", OpenAtLoginStatus::enabled(), OpenAtLoginProblem::notTurnedOff, Control::on,
         SettingsWording::loginItemNotTurnedOff(), Action::openLoginItems},
        {"disabled with a problem", OpenAtLoginStatus::disabled(), OpenAtLoginProblem::notTurnedOn, Control::off,
         SettingsWording::loginItemNotTurnedOn(), Action::openLoginItems},
        {"requires approval", OpenAtLoginStatus::requiresApproval(), std::nullopt, Control::on,
         SettingsWording::loginItemNeedsApproval(), Action::openLoginItems},
        {"unsupported keeps its help over a problem, and offers nothing", OpenAtLoginStatus::unsupported(),
         OpenAtLoginProblem::notMoved, Control::hidden, SettingsWording::loginItemsHelp(), std::nullopt},
        {"needs the installed place, movable", OpenAtLoginStatus::needsInstalledPlace(true), std::nullopt,
         Control::hidden, SettingsWording::loginItemNeedsInstalledPlace(), Action::moveToInstalledPlace},
        {"needs the installed place, not movable", OpenAtLoginStatus::needsInstalledPlace(false), std::nullopt,
         Control::hidden, SettingsWording::loginItemNeedsInstalledPlace(), std::nullopt},
        {"failed move", OpenAtLoginStatus::needsInstalledPlace(true), OpenAtLoginProblem::anotherCopyOpen,
         Control::hidden, SettingsWording::moveBlockedByOpenCopy(), Action::moveToInstalledPlace},
        {"needs reopening", OpenAtLoginStatus::needsReopening(true), std::nullopt, Control::hidden,
         SettingsWording::reopenNeeded(), Action::reopen},
        {"failed reopening, not offered again", OpenAtLoginStatus::needsReopening(false),
         OpenAtLoginProblem::notReopened, Control::hidden, SettingsWording::moveNotReopened(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The opening is fixed to a settings program here, so each button for the login items is
        // openLoginItems. The next test varies the opening.
        const OpenAtLoginPresentation shown(c.status, c.problem, SettingsPaneOpening::settingsProgram);
        EXPECT_EQ(shown.control, c.control);
        EXPECT_EQ(shown.note, c.note);
        EXPECT_EQ(shown.action, c.action);
    }
    // Titles depend on the action alone, so they are checked outside the table.
    EXPECT_EQ(OpenAtLoginPresentation::title(Action::openLoginItems), CommonWording::openSystemSettingsTitle());
    EXPECT_EQ(OpenAtLoginPresentation::title(Action::reopen), SettingsWording::reopenTitle());
    EXPECT_EQ(OpenAtLoginPresentation::title(Action::showAutostartFolder), SettingsWording::showAutostartFolderTitle());
}

// A button to the programs that start at login is offered only where something here opens them:
// the desktop's settings program where one lists them, else the autostart folder, else nothing (as
// on GNOME with no autostart folder yet). The moves and reopening are not the login items' and stay.
TEST(OpenAtLoginPresentationTest, TheLoginItemsButtonOpensOnlyWhatThisMachineHas) {
    struct Case {
        const char* name;
        OpenAtLoginStatus status;
        std::optional<OpenAtLoginProblem> problem;
        SettingsPaneOpening opening;
        std::optional<Action> action;
    };
    // Both are used by several cases, where only the problem and the opening change.
    const auto enabled = OpenAtLoginStatus::enabled();
    const auto disabled = OpenAtLoginStatus::disabled();
    const Case cases[] = {
        {"a problem, a settings program", disabled, OpenAtLoginProblem::notTurnedOn,
         SettingsPaneOpening::settingsProgram, Action::openLoginItems},
        {"a problem, the folder", disabled, OpenAtLoginProblem::notTurnedOn, SettingsPaneOpening::folder,
         Action::showAutostartFolder},
        {"a problem, nothing", enabled, OpenAtLoginProblem::notTurnedOff, SettingsPaneOpening::none, std::nullopt},
        {"approval, the folder", OpenAtLoginStatus::requiresApproval(), std::nullopt, SettingsPaneOpening::folder,
         Action::showAutostartFolder},
        {"approval, nothing", OpenAtLoginStatus::requiresApproval(), std::nullopt, SettingsPaneOpening::none,
         std::nullopt},
        {"unsupported, even with a settings program", OpenAtLoginStatus::unsupported(), std::nullopt,
         SettingsPaneOpening::settingsProgram, std::nullopt},
        {"a move, nothing to open", OpenAtLoginStatus::needsInstalledPlace(true), std::nullopt,
         SettingsPaneOpening::none, Action::moveToInstalledPlace},
        {"a reopening, nothing to open", OpenAtLoginStatus::needsReopening(true), std::nullopt,
         SettingsPaneOpening::none, Action::reopen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Control and note are left out, as the table above already covers them; here only the
        // button may vary with the opening.
        EXPECT_EQ(OpenAtLoginPresentation(c.status, c.problem, c.opening).action, c.action);
    }
    // Unsupported says so, and why, never that the program starts at login.
    const auto note =
        OpenAtLoginPresentation(OpenAtLoginStatus::unsupported(), std::nullopt, SettingsPaneOpening::none).note;
    // A fatal check, since the lines below search through the optional. They look for parts of the
    // text and are case-sensitive, so the sentence may be reworded as long as these words stay in
    // it.
    ASSERT_TRUE(note);
    EXPECT_NE(note->find("supported"), std::string::npos) << *note;
    EXPECT_NE(note->find("XDG_CONFIG_HOME"), std::string::npos) << *note;
    EXPECT_EQ(note->find("starts when you log in"), std::string::npos) << *note;
}

// Starts from a section whose check is done and whose stop is allowed. Otherwise a button could be
// disabled for a reason the case does not mean to test.
DisplayAccountSection section(DisplayAccountStatus status) {
    DisplayAccountSection d;
    d.status = status;
    d.isChecked = true;
    d.canStop = true;
    return d;
}

DisplayAccountStatus attention(DisplayAccountAttention what) {
    return {DisplayAccountStatus::Attention{what}};
}

// Reduces each button to its kind and whether it is enabled, in the order shown, so a case can
// list them briefly. Titles are dropped here; the one that changes after a failed stop has its own
// test.
std::vector<std::pair<Kind, bool>> buttons(const DisplayAccountSettingsRow& row) {
    std::vector<std::pair<Kind, bool>> kinds;
    for (const auto& button : row.buttons) {
        kinds.emplace_back(button.kind, button.isEnabled);
    }
    return kinds;
}

// Each case fixes the whole row at once, so a flag that changes the caption but should leave the
// buttons alone is caught when it does more.
TEST(DisplayAccountSettingsRowTest, StatusAndFlagsDecideTextsButtonsAndLines) {
    struct Case {
        const char* name;
        DisplayAccountSection section;
        std::string title;
        std::optional<std::string> caption;
        std::vector<std::pair<Kind, bool>> buttons;
        // Counts the lines of title and caption together. Ready takes 1 + 2 = 3, the busy caption
        // is shorter and gives 1 + 1 = 2, and the broken title takes 2 by itself. A broken account
        // that was also kept thus comes to 2 + 2 = 4.
        int lines;
    };
    // Takes the section by value and returns the changed copy, so ready and broken stay as they
    // are and can serve several cases.
    auto with = [](DisplayAccountSection d, auto change) {
        change(d);
        return d;
    };
    const auto ready = section({DisplayAccountStatus::Ready{}});
    const auto broken = section(attention(DisplayAccountAttention::accountMissing));
    // The stop button is disabled by a connected computer, by canStop being false, or by an old
    // account that is still to be deleted. The last of these leaves the caption as it was. A kept
    // account offers only the stop and not another setup, even when the status asks for attention.
    const Case cases[] = {
        {"offer",
         section({DisplayAccountStatus::NotSetUp{DisplayAccountAvailability::available()}}),
         SettingsWording::displayAccountOfferTitle(),
         SettingsWording::displayAccountOfferCaption(),
         {{Kind::setUp, true}},
         2},
        {"offer before the check",
         with(section({DisplayAccountStatus::NotSetUp{DisplayAccountAvailability::available()}}),
              [](auto& d) { d.isChecked = false; }),
         SettingsWording::displayAccountOfferTitle(),
         SettingsWording::displayAccountOfferCaption(),
         {{Kind::setUp, false}},
         2},
        {"disk encryption on",
         section(attention(DisplayAccountAttention::diskEncryptionOn)),
         SettingsWording::displayAccountDiskEncryption(),
         std::nullopt,
         {{Kind::turnOffDiskEncryption, true}, {Kind::stopUsing, true}},
         1},
        {"broken takes two title lines",
         broken,
         SettingsWording::displayAccountBroken(),
         std::nullopt,
         {{Kind::setUpAgain, true}, {Kind::stopUsing, true}},
         2},
        {"ready",
         ready,
         SettingsWording::startsAsDisplay(),
         SettingsWording::displayAccountReadyCaption(),
         {{Kind::stopUsing, true}},
         3},
        {"ready with a computer connected",
         with(ready, [](auto& d) { d.hasComputer = true; }),
         SettingsWording::startsAsDisplay(),
         SettingsWording::displayAccountBusy(),
         {{Kind::stopUsing, false}},
         2},
        {"stop failed wins over a connected computer",
         with(ready,
              [](auto& d) {
                  // Both flags are set to show that they act on different parts: the failed stop
                  // wins the caption, while the connected computer still keeps the button
                  // disabled.
                  d.hasComputer = true;
                  d.stopFailed = true;
              }),
         SettingsWording::startsAsDisplay(),
         SettingsWording::stopFailed(),
         {{Kind::stopUsing, false}},
         2},
        {"checked but not stoppable",
         with(ready, [](auto& d) { d.canStop = false; }),
         SettingsWording::startsAsDisplay(),
         DisplayAccountWording::uncheckedTitle(),
         {{Kind::stopUsing, false}},
         2},
        {"kept account, even in attention",
         with(broken, [](auto& d) { d.accountKept = true; }),
         SettingsWording::displayAccountBroken(),
         SettingsWording::displayAccountKept(),
         {{Kind::stopUsing, true}},
         4},
        {"old account to delete blocks the stop",
         with(ready, [](auto& d) { d.oldAccount = OldDisplayAccount::toDelete; }),
         SettingsWording::startsAsDisplay(),
         SettingsWording::displayAccountReadyCaption(),
         {{Kind::stopUsing, false}},
         3},
        {"the Display account itself ignores a kept account",
         with(section({DisplayAccountStatus::ThisIsTheDisplayAccount{}}),
              [](auto& d) {
                  // Both flags would change the row of another account. Here neither has an
                  // effect, and the only button is the one to log out.
                  d.accountKept = true;
                  d.oldAccount = OldDisplayAccount::toDelete;
              }),
         SettingsWording::startsAsDisplay(),
         SettingsWording::displayAccountHereCaption(),
         {{Kind::logOut, true}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayAccountSettingsRow row(c.section, SettingsAppStyle::systemSettings);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.caption, c.caption);
        EXPECT_EQ(buttons(row), c.buttons);
        EXPECT_EQ(row.lines, c.lines);
    }
}

// A failed stop renames the button to a new try without changing its kind. The old account gets a
// row of its own under the main one, and that row follows the deletion.
TEST(DisplayAccountSettingsRowTest, StopTitleAndOldAccountRow) {
    auto d = section({DisplayAccountStatus::Ready{}});
    d.stopFailed = true;
    d.oldAccount = OldDisplayAccount::toDelete;
    const DisplayAccountSettingsRow row(d, SettingsAppStyle::systemSettings);
    // Uses at(), which throws if the row has no buttons, so the test fails there instead of
    // reading past the end.
    EXPECT_EQ(row.buttons.at(0).title, CommonWording::tryAgainTitle());
    ASSERT_TRUE(row.oldAccount);
    // The comparison covers both the alternative held and the text inside it, so an unmet state
    // with another button title would fail as well.
    EXPECT_EQ(row.oldAccount->state, DisplayAccountRequirementRow::State(DisplayAccountRequirementRow::Unmet{
                                         DisplayAccountWording::openUsersAndGroupsTitle()}));
    // The first row was built from the section as it was then. The change shows only in a new row,
    // and the state goes from unmet with a button to met with a text.
    d.oldAccount = OldDisplayAccount::deleted;
    const DisplayAccountSettingsRow deleted(d, SettingsAppStyle::systemSettings);
    EXPECT_EQ(deleted.oldAccount->state, DisplayAccountRequirementRow::State(DisplayAccountRequirementRow::Met{
                                             DisplayAccountWording::oldAccountDeleted()}));
}

// The fact about disk encryption has three values, and not known yet must not be taken for off. An
// empty value gives an unread state, true gives unmet with a button to turn it off, and false
// gives met.
TEST(DisplayAccountRequirementRowTest, DiskEncryptionRowFollowsItsFactAndTheOldAccountRowFollows) {
    using Row = DisplayAccountRequirementRow;
    struct Case {
        std::optional<bool> diskEncryptionOn;
        Row::State state;
    };
    const Case cases[] = {
        {std::nullopt, Row::Unread{}},
        {true, Row::Unmet{DisplayAccountWording::turnOffDiskEncryptionTitle(SettingsAppStyle::systemPreferences)}},
        {false, Row::Met{DisplayAccountWording::diskEncryptionOff()}},
    };
    for (const auto& c : cases) {
        // Without an old account only the disk encryption row is returned. The style is passed on
        // because the title of the button to turn encryption off is worded for it.
        const auto rows = Row::rows(c.diskEncryptionOn, std::nullopt, SettingsAppStyle::systemPreferences);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].requirement, Row::Requirement::diskEncryption);
        EXPECT_EQ(rows[0].symbolName, "lock");
        // The caption is made from the same optional value as the state, so it too must cope with
        // a fact that has not been read.
        EXPECT_EQ(rows[0].caption, DisplayAccountWording::diskEncryptionCaption(c.diskEncryptionOn));
        EXPECT_EQ(rows[0].state, c.state);
    }
    // With an old account to delete, a second row follows. Disk encryption keeps the first place
    // even though its requirement is already met, so rows do not move when a requirement is
    // fulfilled.
    const auto both = Row::rows(false, OldDisplayAccount::toDelete, SettingsAppStyle::systemSettings);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].requirement, Row::Requirement::oldAccount);
    EXPECT_EQ(both[1].symbolName, "person.crop.circle.badge.minus");
}

} // namespace
} // namespace ov::presentation::display_account_rows_test
