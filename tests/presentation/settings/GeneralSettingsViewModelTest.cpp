/*
 * Drives the settings view model through a fake facade and checks which intents start work, which
 * ask first, and what the state shows meanwhile. An intent enters through the model, reaches the
 * facade as a recorded call, and its outcome returns through the published snapshot to `state()`.
 * Nothing runs by itself: work waits on a step executor and a manual main queue until `settle()`
 * drains both, so a check placed before `settle()` sees the immediate state and one after it the
 * settled state. Closing the facade's gate holds a call in progress between those two points.
 * Connected computer names come from a separate publisher, which decides whether some intents need
 * a confirmation.
 */
#include "presentation/settings/GeneralSettingsViewModel.h"

#include "SettingsFacadeFakes.h"
#include "SettingsTestIds.h"
#include "core/concurrency/StepExecutor.h"
#include "presentation/files/FilesApprovalPrompt.h"
#include "text/SettingsWording.h"
#include "wire/text/Base64.h"

#include <gtest/gtest.h>

namespace ov::presentation::general_view_model_test {
namespace {

using testing::GeneralFacadeFake;
using Kind = DisplayAccountSettingsRow::Kind;
using Calls = std::vector<std::string>;

// Baseline that the tests alter one field at a time: Display role, login item off, file sharing
// present but off, nobody allowed. The menu-bar item, window, keyboard and Display account parts
// stay unset, and several tests rely on that absence to make an intent inapplicable.
GeneralSettingsSnapshot displayRole() {
    GeneralSettingsSnapshot s;
    s.role = Role::display;
    s.opensAtLogin = OpenAtLoginStatus::disabled();
    s.files = DisplayFilesSettings{false, false, {}};
    return s;
}

// Owns both queues and both ends of the model, so a test decides when background and main-queue
// work happens.
class GeneralSettingsViewModelTest : public ::testing::Test {
protected:
    // May be called again within a test, as the table tests do for each row. Each call builds a
    // new facade, so `facade->calls` starts empty, while `connected`, `permissionsShown` and
    // `logOuts` carry over from earlier rounds. The snapshot is taken by value, so a caller can go
    // on changing its own copy and publish it later. The final `settle()` delivers the initial
    // values before the first check.
    void make(GeneralSettingsSnapshot first = displayRole()) {
        facade = std::make_shared<GeneralFacadeFake>(step.executor(), std::move(first));
        model = GeneralSettingsViewModel::make(facade, connected.publisher(),
                                               {[this] { ++permissionsShown; }, [this] { ++logOuts; }},
                                               {main, step.executor()});
        settle();
    }
    // Work on one queue can post to the other, so both are drained in turn until a round finds
    // neither with anything to run. Stopping after a single round could leave a result posted but
    // not yet applied to the state.
    void settle() {
        while (step.runReady() + main.pump() > 0) {
        }
    }
    void connect(std::vector<std::string> names) {
        connected.setValue(std::move(names));
        settle();
    }
    // The model goes first, and the work it leaves behind is then run while the queues, the facade
    // and the counters its callbacks write to still exist.
    void TearDown() override {
        model.reset();
        settle();
    }

    // Declared before everything that uses them, so the queues are destroyed last.
    StepExecutor step;
    ManualMainQueue main;
    // Outlives each model a test makes, so a list set here is also what the next `make()` starts
    // with.
    PublishedSnapshot<std::vector<std::string>> connected{std::vector<std::string>{}};
    std::shared_ptr<GeneralFacadeFake> facade;
    std::shared_ptr<GeneralSettingsViewModel> model;
    // Raised by the two callbacks given in `make()`. These actions leave through the callbacks and
    // are not recorded among the facade's calls.
    int permissionsShown = 0;
    int logOuts = 0;
};

// Asks each question twice, first with nobody connected and then with two computers, to show that
// only connections bring up the confirmation.
TEST_F(GeneralSettingsViewModelTest, QuestionsAskOnlyWhileComputersAreConnectedAndKeepTheirNames) {
    struct Case {
        const char* name;
        OpenAtLoginStatus status;
        // An empty result means that no task was started, either because the intent does not apply
        // or because a confirmation is now pending. The two are told apart by
        // `state().confirmation`.
        std::function<GeneralSettingsViewModel::MaybeTask(GeneralSettingsViewModel&)> intent;
        std::string call;
    };
    const Case cases[] = {
        {"role", OpenAtLoginStatus::disabled(), [](auto& m) { return m.changeRole(Role::computer); },
         "changeRole(computer)"},
        {"move", OpenAtLoginStatus::needsInstalledPlace(true), [](auto& m) { return m.moveToInstalledPlace(); },
         "moveToInstalledPlace"},
        {"reopen", OpenAtLoginStatus::needsReopening(true), [](auto& m) { return m.moveToInstalledPlace(); },
         "moveToInstalledPlace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = displayRole();
        first.opensAtLogin = c.status;
        // The previous row ends with "Studio" still connected, which would turn this row's first
        // intent into a question.
        connected.setValue({});
        make(first);
        // The returned task is dropped at once, yet the call still arrives after `settle()`: the
        // work does not depend on the caller keeping the task.
        EXPECT_TRUE(c.intent(*model).has_value()) << "nobody connected: at once";
        settle();
        EXPECT_EQ(facade->calls, Calls{c.call});

        connect({"Studio", "Mini"});
        EXPECT_FALSE(c.intent(*model).has_value());
        ASSERT_TRUE(model->state().confirmation);
        // "Mini" leaves while the question is open. The pending question keeps both names, and the
        // facade still has only the call from the first round.
        connect({"Studio"});
        EXPECT_EQ(model->pending()->connectedComputers, (Calls{"Studio", "Mini"})) << "the names of the moment asked";
        EXPECT_EQ(facade->calls.size(), 1u);
        // Confirming closes the question immediately, before `settle()` lets the second call
        // through.
        EXPECT_TRUE(model->confirm().has_value());
        EXPECT_FALSE(model->state().confirmation);
        settle();
        EXPECT_EQ(facade->calls, (Calls{c.call, c.call}));
        EXPECT_FALSE(model->confirm().has_value()) << "nothing pending any more";
    }
}

// Each row makes one condition fail. An empty snapshot change means that the baseline already
// fails it: sharing is off, say, or the group is absent.
TEST_F(GeneralSettingsViewModelTest, IntentsThatDoNotApplyStartNothing) {
    struct Case {
        const char* name;
        std::function<void(GeneralSettingsSnapshot&)> snapshot;
        std::function<GeneralSettingsViewModel::MaybeTask(GeneralSettingsViewModel&)> intent;
    };
    const auto unavailable =
        ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::virtualDisplayInterfaceMissing());
    const Case cases[] = {
        {"the current role", [](auto&) {}, [](auto& m) { return m.changeRole(Role::display); }},
        {"an unavailable computer role", [&](auto& s) { s.computerAvailability = unavailable; },
         [](auto& m) { return m.changeRole(Role::computer); }},
        {"a move that cannot be made",
         [](auto& s) { s.opensAtLogin = OpenAtLoginStatus::needsInstalledPlace(false); },
         [](auto& m) { return m.moveToInstalledPlace(); }},
        {"a reopen that cannot be made", [](auto& s) { s.opensAtLogin = OpenAtLoginStatus::needsReopening(false); },
         [](auto& m) { return m.moveToInstalledPlace(); }},
        {"a move while login items work", [](auto&) {}, [](auto& m) { return m.moveToInstalledPlace(); }},
        {"open at login while unsupported", [](auto& s) { s.opensAtLogin = OpenAtLoginStatus::unsupported(); },
         [](auto& m) { return m.setOpensAtLogin(true); }},
        {"open at login outside the installed place",
         [](auto& s) { s.opensAtLogin = OpenAtLoginStatus::needsInstalledPlace(true); },
         [](auto& m) { return m.setOpensAtLogin(true); }},
        {"open at login before reopening", [](auto& s) { s.opensAtLogin = OpenAtLoginStatus::needsReopening(true); },
         [](auto& m) { return m.setOpensAtLogin(true); }},
        {"external disks while sharing is off", [](auto&) {}, [](auto& m) { return m.setSharesExternalDisks(true); }},
        {"menu-bar item of the other role", [](auto&) {}, [](auto& m) { return m.setShowsMenuBarItem(true); }},
        {"window return without its group", [](auto&) {}, [](auto& m) { return m.setReturnsWindows(true); }},
        {"keyboard and mouse without accessibility",
         [](auto& s) {
             // The missing row is not the point here: an unknown installation alone does not stop
             // this intent, as the computer role test below shows.
             s.keyboardMouse = KeyboardMouseSettings{{}, AccessibilityPermission::notGranted};
         },
         [](auto& m) { return m.setKeyboardMouse(true, testing::installation(1)); }},
        {"file sharing of the other role", [](auto& s) { s.files.reset(); },
         [](auto& m) { return m.setSharesFiles(true); }},
        {"logging out outside the Display account", [](auto&) {}, [](auto& m) { return m.perform(Kind::logOut); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = displayRole();
        c.snapshot(first);
        make(first);
        // Nobody is connected in this test, so an empty result cannot come from a question. The
        // missing confirmation below checks the same.
        EXPECT_FALSE(c.intent(*model).has_value());
        settle();
        EXPECT_TRUE(facade->calls.empty());
        EXPECT_FALSE(model->state().confirmation);
    }
    // Logging out returns no task even when it applies, so only this counter proves that the last
    // row did nothing.
    EXPECT_EQ(logOuts, 0);
}

TEST_F(GeneralSettingsViewModelTest, OpenAtLoginShowsOnAtOnceThenFallsBackToTheFacadesReport) {
    auto first = displayRole();
    // A problem from an earlier attempt, present so the test can see its note vanish while the new
    // attempt runs and return after it.
    first.openAtLoginProblem = OpenAtLoginProblem::notTurnedOn;
    make(first);
    facade->gate.close();
    ASSERT_TRUE(model->setOpensAtLogin(true));
    // No queue has run yet, so these values come from the intent itself and not from the facade.
    EXPECT_EQ(model->state().loginItem.control, OpenAtLoginPresentation::Control::on);
    EXPECT_FALSE(model->state().loginItem.note);
    EXPECT_TRUE(model->state().isLoginItemBusy);
    settle();
    EXPECT_EQ(facade->calls, Calls{"setOpensAtLogin(true)"});
    // The call is recorded but waits at the gate, which keeps the switch busy.
    EXPECT_TRUE(model->state().isLoginItemBusy);
    // The facade refused: it publishes nothing new, and its answer ends the intent.
    facade->gate.open();
    settle();
    EXPECT_EQ(model->state().loginItem.control, OpenAtLoginPresentation::Control::off);
    EXPECT_EQ(model->state().loginItem.note, SettingsWording::loginItemNotTurnedOn());
    EXPECT_FALSE(model->state().isLoginItemBusy);
}

// A login entry the program will not change shows what the session does with it, never "off", and
// says why the switch leaves it: its owner, the link's target.
TEST_F(GeneralSettingsViewModelTest, AHeldLoginEntryShowsWhatTheSessionDoesAndWhy) {
    struct Row {
        const char* name;
        OpenAtLoginStatus status;
        // Filled in the order kind, path of the entry, target of the link, owner. The note uses
        // only the parts that fit the kind: a loop names neither target nor owner.
        LoginEntryHold hold;
        OpenAtLoginPresentation::Control control;
        std::string note;
    };
    const std::string entry = "/home/ada/.config/autostart/app.orvane.Orvane.open-at-login.desktop";
    // The control follows the status and the note follows the hold: the two enabled rows show on,
    // the loop with its disabled status shows off. The sentences are written out in full, so a
    // change of wording has to be repeated here.
    const Row rows[] = {
        {"a link to another account's file", OpenAtLoginStatus::enabled(),
         {LoginEntryHold::Kind::leadsToAnotherAccountsFile, entry, "/home/bob/orvane.desktop", "bob"},
         OpenAtLoginPresentation::Control::on,
         "The login entry " + entry +
             " is a link to /home/bob/orvane.desktop, a file of bob, so this switch can\u2019t change it: the session "
             "starts what it says."},
        {"an entry another account owns", OpenAtLoginStatus::enabled(),
         {LoginEntryHold::Kind::ownedByAnotherAccount, entry, "", "root"}, OpenAtLoginPresentation::Control::on,
         "The login entry " + entry + " belongs to root, so this switch can\u2019t change it: the session starts what "
                                      "it says."},
        {"a loop", OpenAtLoginStatus::disabled(), {LoginEntryHold::Kind::linkLoop, entry, "", ""},
         OpenAtLoginPresentation::Control::off,
         "The login entry " + entry + " is a link that leads round in a loop, so the session reads nothing from it "
                                      "and this switch can\u2019t change it."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = displayRole();
        first.opensAtLogin = row.status;
        first.loginEntryHold = row.hold;
        make(first);
        EXPECT_EQ(model->state().loginItem.control, row.control);
        EXPECT_EQ(model->state().loginItem.note, row.note);
    }
}

// Runs two dependent switches at once, with the facade accepting the first and leaving the second
// as it was.
TEST_F(GeneralSettingsViewModelTest, FileSharingSwitchAndItsSnapshotFromTheFacade) {
    make();
    facade->gate.close();
    ASSERT_TRUE(model->setSharesFiles(true));
    EXPECT_TRUE(model->state().files->sharesFiles);
    EXPECT_TRUE(model->state().files->isSharingBusy);
    // The baseline snapshot still has sharing off, which alone would refuse this intent, as the
    // table above shows. It starts because the pending switch is already counted as on.
    EXPECT_TRUE(model->setSharesExternalDisks(true).has_value()) << "the optimistic switch counts";
    auto shared = displayRole();
    shared.files->sharesFiles = true;
    // Published while both calls are held, so the new snapshot is there when they end and the
    // optimistic values give way. It has sharing on and the disks off, and that is what remains.
    facade->published.setValue(shared);
    facade->gate.open();
    settle();
    EXPECT_TRUE(model->state().files->sharesFiles);
    EXPECT_FALSE(model->state().files->sharesExternalDisks) << "the facade did not take the disks";
    EXPECT_FALSE(model->state().files->isSharingBusy);
    EXPECT_EQ(facade->calls, (Calls{"setSharesFiles(true)", "setSharesExternalDisks(true)"}));
}

TEST_F(GeneralSettingsViewModelTest, StoppingTheDisplayAccountAsksUnlessTheAccountExists) {
    auto first = displayRole();
    DisplayAccountSection d;
    d.status = {DisplayAccountStatus::Ready{}};
    d.isChecked = true;
    d.canStop = true;
    d.accountExists = true;
    first.displayAccount = d;
    // A computer is connected throughout, to show that neither form of stopping depends on
    // connections.
    connected.setValue({"Studio"});
    make(first);
    facade->gate.close();
    EXPECT_TRUE(model->perform(Kind::stopUsing).has_value()) << "the administrator prompt is the question";
    settle();
    EXPECT_EQ(facade->calls, Calls{"stopUsingDisplayAccount"});
    ASSERT_EQ(facade->prompts.size(), 1u);
    EXPECT_EQ(facade->prompts[0], SettingsWording::stopAuthorizationPrompt());
    EXPECT_TRUE(model->state().isBusy(Kind::stopUsing));
    // The first stop is still held at the gate, and a second must not add another call or prompt.
    EXPECT_FALSE(model->perform(Kind::stopUsing).has_value()) << "busy";
    facade->gate.open();
    settle();

    // Without an existing account the same button needs the model's own question.
    first.displayAccount->accountExists = false;
    facade->published.setValue(first);
    settle();
    EXPECT_FALSE(model->perform(Kind::stopUsing).has_value());
    ASSERT_TRUE(model->pending());
    EXPECT_TRUE(model->pending()->connectedComputers.empty()) << "this question names nobody";
    EXPECT_EQ(model->state().confirmation->title, SettingsWording::stopTitle());
    model->cancelConfirmation();
    EXPECT_FALSE(model->state().confirmation);
    // Still the one call from the first stop: neither asking nor cancelling reaches the facade.
    EXPECT_EQ(facade->calls.size(), 1u);
}

TEST_F(GeneralSettingsViewModelTest, DisplayAccountButtonsAndPlainIntentsReachTheFacade) {
    auto first = displayRole();
    DisplayAccountSection d;
    d.status = {DisplayAccountStatus::ThisIsTheDisplayAccount{}};
    first.displayAccount = d;
    first.files->allowedComputers = {{"a1", "Studio"}};
    make(first);
    // Logging out goes straight to the callback, so the counter has risen before any queue runs
    // and there is no task to return.
    EXPECT_FALSE(model->perform(Kind::logOut).has_value());
    EXPECT_EQ(logOuts, 1);
    model->perform(Kind::setUpAgain);
    EXPECT_TRUE(model->perform(Kind::turnOffDiskEncryption).has_value());
    // Both buttons open a system settings pane and share one busy state, so the second is refused
    // until `settle()` has finished the first.
    EXPECT_FALSE(model->perform(Kind::openUsersAndGroups).has_value()) << "one settings pane at a time";
    settle();
    EXPECT_TRUE(model->perform(Kind::openUsersAndGroups).has_value());
    model->removeAllowedComputer({"a1", "Studio"});
    EXPECT_TRUE(model->state().files->computers[0].isRemoving);
    // Starts although the users and groups pane has not been settled yet: this path is not held
    // back by the busy state that refused the button above.
    model->openLoginItemsSettings();
    model->showPermissions();
    model->appeared();
    settle();
    // Panes are recorded by their enum number. The refused attempt left no entry, so users and
    // groups appears once.
    EXPECT_EQ(facade->calls,
              (Calls{"setUpDisplayAccount",
                     "openSystemSettings(" + std::to_string(static_cast<int>(SystemSettingsPane::diskEncryption)) + ")",
                     "openSystemSettings(" + std::to_string(static_cast<int>(SystemSettingsPane::usersAndGroups)) + ")",
                     "removeAllowedComputer(a1)",
                     "openSystemSettings(" + std::to_string(static_cast<int>(SystemSettingsPane::loginItems)) + ")"}));
    EXPECT_EQ(permissionsShown, 1);
    EXPECT_EQ(facade->appearances, 1);
    // The facade published no shorter list, so the row is still there and only its removing mark
    // is gone.
    EXPECT_FALSE(model->state().files->computers[0].isRemoving);
}

TEST_F(GeneralSettingsViewModelTest, NothingToShowTheLoginItemsTellsThePersonWhereTheirFolderIs) {
    std::vector<std::filesystem::path> told;
    facade = std::make_shared<GeneralFacadeFake>(step.executor(), displayRole());
    // Built by hand because `make()` supplies only the other two callbacks. This one writes to a
    // local of the test, so each opening is settled before the test body ends.
    model = GeneralSettingsViewModel::make(
        facade, connected.publisher(),
        {.reportLoginItemsNotShown = [&told](const std::filesystem::path& folder) { told.push_back(folder); }},
        {main, step.executor()});
    settle();
    model->openLoginItemsSettings();
    settle();
    EXPECT_TRUE(told.empty()) << "something showed them";
    // With a folder set, the fake answers that nothing could show the login items, and that folder
    // is passed on to the callback.
    facade->loginItemsFolder = "/home/me/.config/autostart";
    model->openLoginItemsSettings();
    settle();
    EXPECT_EQ(told, std::vector<std::filesystem::path>{"/home/me/.config/autostart"});
}

TEST_F(GeneralSettingsViewModelTest, AllowedComputersOfOneNameAreToldApartByTheirKeys) {
    auto first = displayRole();
    const std::vector<std::uint8_t> studioKey(32, 7);
    const std::vector<std::uint8_t> otherKey(32, 9);
    // The identifier is the key in Base64, while the expected fingerprint is taken from the raw
    // bytes, so the caption is right only if the identifier is decoded first.
    first.files->allowedComputers = {{wire::Base64::encode(studioKey), "Studio"}, {wire::Base64::encode(otherKey), "Studio"}};
    make(first);
    // Refers into the current model's state, so it is read only before `make()` replaces that
    // model below.
    const auto& rows = model->state().files->computers;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].caption, "Key fingerprint " + FilesApprovalPrompt::fingerprint(studioKey) + ".");
    EXPECT_EQ(rows[1].caption, "Key fingerprint " + FilesApprovalPrompt::fingerprint(otherKey) + ".");
    EXPECT_NE(rows[0].caption, rows[1].caption);
    // The rows are counted in the page's height with their second line.
    auto none = displayRole();
    make(none);
    const double without = model->state().tabHeight();
    make(first);
    // Two rows of 59.5 on a group of 181 replace the 197 of an empty group: 181 + 119 - 197 = 103
    // more.
    EXPECT_EQ(model->state().tabHeight() - without, 181 + 2 * 59.5 - 197);
}

TEST_F(GeneralSettingsViewModelTest, ComputerRoleSwitchesShowTheirValueAtOnceForTheirRowOnly) {
    GeneralSettingsSnapshot s;
    s.role = Role::computer;
    // Set to off, not left out: where the value is absent, as in `displayRole()`, the same intent
    // starts nothing.
    s.showsMenuBarItem = false;
    s.windows = WindowFeatureSettings{false, AccessibilityPermission::granted};
    s.keyboardMouse =
        KeyboardMouseSettings{{{testing::installation(1), "Desk", false}, {testing::installation(2), "Sofa", false}},
                              AccessibilityPermission::granted};
    make(s);
    facade->gate.close();
    ASSERT_TRUE(model->setShowsMenuBarItem(true));
    ASSERT_TRUE(model->setReturnsWindows(true));
    ASSERT_TRUE(model->setKeyboardMouse(true, testing::installation(2)));
    // Also shows that keyboard intents are busy per installation, since the one for installation 2
    // is still running.
    ASSERT_TRUE(model->setKeyboardMouse(true, testing::installation(9))) << "an unknown row changes nothing but runs";
    const auto& state = model->state();
    EXPECT_EQ(state.showsMenuBarItem, true);
    EXPECT_TRUE(state.isMenuBarItemBusy);
    EXPECT_TRUE(state.windows->returnsWindows);
    EXPECT_TRUE(state.windows->isReturnBusy);
    EXPECT_FALSE(state.keyboardMouse->rows[0].isOn);
    EXPECT_FALSE(state.keyboardMouse->rows[0].isBusy);
    EXPECT_TRUE(state.keyboardMouse->rows[1].isOn);
    EXPECT_TRUE(state.keyboardMouse->rows[1].isBusy);
    facade->gate.open();
    settle();
    // With no new snapshot published, all the optimistic values must fall away and leave exactly
    // the starting one.
    EXPECT_EQ(model->snapshot(), s) << "the facade changed nothing";
    EXPECT_EQ(facade->calls.size(), 4u);
}

TEST_F(GeneralSettingsViewModelTest, IntentOutlivingTheViewModelEndsWithoutIt) {
    make();
    facade->gate.close();
    model->setSharesFiles(true);
    // Brings the call as far as the closed gate, so that the model disappears while its intent is
    // under way and not before it began.
    settle();
    model.reset();
    facade->gate.open();
    settle();
    // The call ran to its end with the model gone, so the remaining work must not rely on the
    // model being alive.
    EXPECT_EQ(facade->finished, 1);
}

} // namespace
} // namespace ov::presentation::general_view_model_test
