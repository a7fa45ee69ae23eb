/*
 * Checks how the view state is computed from three inputs: a settings snapshot, an optional
 * pending confirmation, and a predicate telling whether a given intent is running. No facade,
 * queue or view model takes part, so each test builds a state and reads its fields directly. The
 * tables cover the role picker, confirmation texts, note lines and page height, and separate tests
 * cover busy flags and groups that lack the accessibility permission. Expected texts mostly come
 * from the same wording functions the program uses, so these tests pin which text is chosen and
 * not how it reads.
 */
#include "presentation/settings/GeneralSettingsViewState.h"

#include "SettingsTestIds.h"
#include "text/CommonWording.h"
#include "text/ScaleWording.h"
#include "text/SettingsWording.h"

#include <gtest/gtest.h>

namespace ov::presentation::general_view_state_test {
namespace {

using testing::installation;
using Intent = GeneralSettingsIntent;
using IntentKind = GeneralSettingsIntent::Kind;
using Kind = DisplayAccountSettingsRow::Kind;

// Predicate for tests in which no intent is in progress. A busy flag that is still set then comes
// from the snapshot itself.
bool nothingRuns(const Intent&) {
    return false;
}

// Carries a reason, which the role table below reads without checking for its presence.
const auto unavailable =
    ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::virtualDisplayInterfaceMissing());

// The computer option is disabled only when that role is unavailable and not the current one. With
// the computer role active and unavailable, the option stays enabled and the caption describes the
// role instead of giving the reason.
TEST(GeneralSettingsViewStateTest, RolePickerAndCaptionFollowRoleAndAvailability) {
    struct Case {
        const char* name;
        Role role;
        ComputerRoleAvailability availability;
        bool computerEnabled;
        std::string caption;
    };
    const Case cases[] = {
        {"display, computer available", Role::display, ComputerRoleAvailability::available(), true,
         SettingsWording::roleCaption(Role::display)},
        {"display, computer unavailable", Role::display, unavailable, false,
         SettingsWording::roleUnavailableReason(*unavailable.unavailableReason)},
        {"computer stays choosable while unavailable", Role::computer, unavailable, true,
         SettingsWording::roleCaption(Role::computer)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralSettingsSnapshot s;
        s.role = c.role;
        s.computerAvailability = c.availability;
        const GeneralSettingsViewState state(s, std::nullopt, nothingRuns);
        ASSERT_EQ(state.roleOptions.size(), 2u);
        // The order is fixed, computer first and Display second, and the checks below rely on it.
        EXPECT_EQ(state.roleOptions[0],
                  (SettingsChoice<Role>{Role::computer, SettingsWording::roleName(Role::computer), c.computerEnabled}));
        // Display can be chosen in every row, since availability concerns only the computer role.
        EXPECT_TRUE(state.roleOptions[1].isEnabled);
        EXPECT_EQ(state.roleCaption, c.caption);
    }
}

TEST(GeneralSettingsViewStateTest, ConfirmationTextsForEveryQuestionAndNumberOfNames) {
    // From zero to three names, so that the index of a list, and of its message below, equals the
    // number of names in it.
    const std::vector<std::vector<std::string>> nameLists = {
        {}, {"Studio"}, {"Studio", "Mini"}, {"Studio", "Mini", "Air"}};
    using Action = PendingConfirmation::Action;
    struct Case {
        const char* name;
        Action action;
        std::string title;
        // The wording function itself is stored, because the expected message has to be built anew
        // for each list of names.
        std::string (*message)(const std::vector<std::string>&);
        std::string confirmTitle;
    };
    const Case cases[] = {
        {"role", PendingConfirmation::ChangeRole{Role::computer}, SettingsWording::roleSwitchTitle(Role::computer),
         &SettingsWording::roleSwitchMessage, CommonWording::switchTitle()},
        {"move", PendingConfirmation::MoveToInstalledPlace{}, SettingsWording::moveQuestionTitle(),
         &SettingsWording::moveQuestionMessage, SettingsWording::moveQuestionButtonTitle()},
        {"reopen", PendingConfirmation::Reopen{}, SettingsWording::reopenQuestionTitle(),
         &SettingsWording::reopenQuestionMessage, SettingsWording::reopenTitle()},
    };
    for (const auto& c : cases) {
        std::vector<std::string> messages;
        for (const auto& names : nameLists) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(names.size()) + " names");
            const auto confirmation = GeneralSettingsViewState::confirmationFor({c.action, names});
            EXPECT_EQ(confirmation.title, c.title);
            EXPECT_EQ(confirmation.message, c.message(names));
            EXPECT_EQ(confirmation.confirmTitle, c.confirmTitle);
            EXPECT_TRUE(confirmation.isDestructive);
            // One or two names are named; more are counted.
            for (const auto& name : names) {
                // Both sides are booleans: with two names each must be found in the message, with
                // three none may be. The empty list skips this loop.
                EXPECT_EQ(confirmation.message.find(name) != std::string::npos, names.size() <= 2) << name;
            }
            messages.push_back(confirmation.message);
        }
        // One name and two must read differently, as must two and three. The last message must
        // contain the digit 3, which none of the names could supply.
        EXPECT_NE(messages[1], messages[2]);
        EXPECT_NE(messages[2], messages[3]);
        EXPECT_NE(messages[3].find('3'), std::string::npos) << messages[3];
    }
    // A name is passed on purpose: the stop question uses its fixed message and ignores whoever is
    // connected.
    const auto stop =
        GeneralSettingsViewState::confirmationFor({PendingConfirmation::StopUsingDisplayAccount{}, {"Studio"}});
    EXPECT_EQ(stop,
              (GeneralSettingsViewState::Confirmation{SettingsWording::stopTitle(), SettingsWording::stopMessage(),
                                                      SettingsWording::stopButtonTitle(), true}));
}

// Counts the lines reserved under the login switch. The count depends on status, problem and hold
// together, so each row combines them differently.
TEST(GeneralSettingsViewStateTest, OpenAtLoginNoteLines) {
    struct Case {
        const char* name;
        OpenAtLoginStatus status;
        std::optional<OpenAtLoginProblem> problem;
        // Takes precedence over the status: unsupported needs two lines by itself but one when
        // held, and enabled goes from none to one.
        bool held;
        int lines;
    };
    const Case cases[] = {
        {"no note", OpenAtLoginStatus::enabled(), std::nullopt, false, 0},
        {"held forces one line", OpenAtLoginStatus::unsupported(), std::nullopt, true, 1},
        {"held without a note", OpenAtLoginStatus::enabled(), std::nullopt, true, 1},
        {"unsupported, told why at length", OpenAtLoginStatus::unsupported(), std::nullopt, false, 2},
        {"failed move with the move button", OpenAtLoginStatus::needsInstalledPlace(true), OpenAtLoginProblem::notMoved,
         false, 2},
        {"failed move without a button", OpenAtLoginStatus::needsInstalledPlace(false), OpenAtLoginProblem::notMoved,
         false, 1},
        {"approval note", OpenAtLoginStatus::requiresApproval(), std::nullopt, false, 1},
        {"failed reopen with the reopen button", OpenAtLoginStatus::needsReopening(true),
         OpenAtLoginProblem::notReopened, false, 1},
    };
    // The failed move takes two lines when the move is possible and one when it is not, while a
    // failed reopen stays at one line even with its button.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralSettingsSnapshot s;
        s.opensAtLogin = c.status;
        s.openAtLoginProblem = c.problem;
        s.openAtLoginHeld = c.held;
        EXPECT_EQ(GeneralSettingsViewState(s, std::nullopt, nothingRuns).loginItemLines, c.lines);
    }
}

// Each flag must react to its own key only, so for every kind of key that is running a neighbour
// is checked that is not.
TEST(GeneralSettingsViewStateTest, BusyFlagsFollowTheirKeys) {
    GeneralSettingsSnapshot s;
    s.displayAccount = DisplayAccountSection{};
    s.displayAccount->status = {DisplayAccountStatus::Ready{}};
    s.files = DisplayFilesSettings{true, false, {{"a", "Studio"}, {"b", "Mini"}}};
    s.keyboardMouse = KeyboardMouseSettings{{{installation(1), "Desk", true}, {installation(2), "Sofa", false}},
                                            AccessibilityPermission::granted};
    // Keys that concern a row also carry its identifier. That is why removing "b" marks the second
    // computer and leaves "a" alone, and why only installation 2 is busy.
    const std::vector<Intent> running = {Intent::of(IntentKind::systemSettings), Intent::of(IntentKind::sharesFiles),
                                         Intent::removeAllowedComputer("b"), Intent::keyboardMouse(installation(2))};
    const GeneralSettingsViewState state(s, std::nullopt, [&](const Intent& key) {
        return std::find(running.begin(), running.end(), key) != running.end();
    });
    EXPECT_TRUE(state.isSystemSettingsBusy);
    // The one system settings key marks both buttons that open a pane. The stop button is absent,
    // as its own intent is not running and the section is not busy yet.
    EXPECT_EQ(state.busyKinds, (std::set<Kind>{Kind::turnOffDiskEncryption, Kind::openUsersAndGroups}));
    EXPECT_TRUE(state.files->isSharingBusy);
    // The disks switch has a key of its own and does not become busy along with the sharing switch
    // above it.
    EXPECT_FALSE(state.files->isDisksBusy);
    EXPECT_FALSE(state.files->computers[0].isRemoving);
    EXPECT_TRUE(state.files->computers[1].isRemoving);
    EXPECT_FALSE(state.keyboardMouse->rows[0].isBusy);
    EXPECT_TRUE(state.keyboardMouse->rows[1].isBusy);
    EXPECT_FALSE(state.isRoleBusy);

    // A busy section marks the stop button busy with nothing running; logging out is never busy.
    s.displayAccount->isBusy = true;
    // Answers yes for every key, the strongest test that logging out has none.
    const GeneralSettingsViewState sectionBusy(s, std::nullopt, [](const Intent&) { return true; });
    EXPECT_TRUE(sectionBusy.isBusy(Kind::stopUsing));
    EXPECT_FALSE(sectionBusy.isBusy(Kind::logOut));
    const GeneralSettingsViewState idle(s, std::nullopt, nothingRuns);
    // With no intent running, the section's own flag has to mark the stop button and nothing else.
    EXPECT_EQ(idle.busyKinds, std::set<Kind>{Kind::stopUsing});
}

// Missing permission makes a group unavailable without changing its stored value.
TEST(GeneralSettingsViewStateTest, GroupsWithoutAccessibilityAreUnavailableWithTheirCaption) {
    GeneralSettingsSnapshot s;
    s.windows = WindowFeatureSettings{true, AccessibilityPermission::notGranted};
    s.keyboardMouse = KeyboardMouseSettings{{}, AccessibilityPermission::notGranted};
    const GeneralSettingsViewState state(s, std::nullopt, nothingRuns);
    // The window switch still reads as on although the group cannot be used, and the last value
    // shows that it is not busy.
    EXPECT_EQ(state.windows, (WindowsGroupState{true, false, WindowsWording::needsAccessibility(), false}));
    EXPECT_FALSE(state.keyboardMouse->isAvailable);
    EXPECT_EQ(state.keyboardMouse->caption, WindowsWording::needsAccessibility());
}

// Expected heights are written as sums so that each part can be traced. Every row starts from the
// 133.5 of the top group without a note, except where a note or the Display account changes that
// base.
TEST(GeneralSettingsViewStateTest, TabHeightAddsItsParts) {
    // Identifiers run from "0" upwards and so stay distinct, while the names are all the same.
    auto computers = [](int n) {
        std::vector<AllowedComputer> list;
        for (int i = 0; i < n; ++i) {
            list.push_back({std::to_string(i), "Mac"});
        }
        return list;
    };
    struct Case {
        const char* name;
        GeneralSettingsSnapshot snapshot;
        double height;
    };
    // Starts from an enabled login item because that status has no note. A default status could
    // bring its own lines into every sum.
    auto make = [](auto change) {
        GeneralSettingsSnapshot s;
        s.opensAtLogin = OpenAtLoginStatus::enabled();
        change(s);
        return s;
    };
    const Case cases[] = {
        {"top only, no note", make([](auto&) {}), 133.5},
        {"top with a two-line note", make([](auto& s) { s.opensAtLogin = OpenAtLoginStatus::unsupported(); }),
         149 + 14},
        {"menu-bar item, one-line note", make([](auto& s) {
             // Here the top with a one-line note gives 149, and the menu-bar item adds 37.5,
             // making 186.5. The next row adds the same 37.5 to 133.5 with the item switched off,
             // so its presence counts and not its value.
             s.showsMenuBarItem = true;
             s.opensAtLogin = OpenAtLoginStatus::requiresApproval();
         }),
         186.5},
        {"menu-bar item, no note", make([](auto& s) { s.showsMenuBarItem = false; }), 171},
        {"files with no computers", make([&](auto& s) { s.files = DisplayFilesSettings{}; }), 133.5 + 197},
        {"files with three computers", make([&](auto& s) {
             // Three computers give 181 + 123 in place of the 197 used when the list is empty. The
             // empty group is therefore not a base to which rows are added.
             s.files = DisplayFilesSettings{true, false, computers(3)};
         }),
         133.5 + 181 + 123},
        {"window group without accessibility", make([](auto& s) {
             s.windows = WindowFeatureSettings{false, AccessibilityPermission::notGranted};
         }),
         133.5 + 105.5 + 42},
        {"keyboard rows with accessibility", make([](auto& s) {
             // Two rows add 37.5 each, 75 in all. Without the permission, the single row of the
             // next case adds 56 + 42 instead.
             s.keyboardMouse = KeyboardMouseSettings{{{installation(1), "A", true}, {installation(2), "B", true}},
                                                     AccessibilityPermission::granted};
         }),
         133.5 + 76.5 + 2 * 37.5},
        {"keyboard rows without accessibility", make([](auto& s) {
             s.keyboardMouse =
                 KeyboardMouseSettings{{{installation(1), "A", true}}, AccessibilityPermission::notGranted};
         }),
         133.5 + 76.5 + 56 + 42},
        {"account row of three lines with an old account", make([](auto& s) {
             DisplayAccountSection d;
             d.status = {DisplayAccountStatus::Ready{}};
             d.oldAccount = OldDisplayAccount::deleted;
             s.displayAccount = d;
         }),
         133.5 + 108 + 14 + 54},
        {"the Display account itself", make([&](auto& s) {
             // The total of 122 is below the 133.5 of the top group alone, so this account gets a
             // page of its own. The files are filled in to show that they add nothing here.
             DisplayAccountSection d;
             d.status = {DisplayAccountStatus::ThisIsTheDisplayAccount{}};
             s.displayAccount = d;
             s.files = DisplayFilesSettings{true, false, computers(3)};
         }),
         122},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares with a tolerance of a few units in the last place, so the order in which the
        // parts are summed does not matter.
        EXPECT_DOUBLE_EQ(GeneralSettingsViewState(c.snapshot, std::nullopt, nothingRuns).tabHeight(), c.height);
    }
}

} // namespace
} // namespace ov::presentation::general_view_state_test
