/*
 * Checks what the general settings facade shows, refuses, records and reloads, over fakes for the
 * system, the settings opener and the stored state. A test sets the fakes, builds a facade with
 * make or started, runs its coroutines to their end with run and compares the snapshot. The count
 * of started reloads tells whether a call or a system event led to a fresh read. Facades are built
 * one at a time, and the one before is ended first.
 */
#include "app/LiveGeneralSettingsFacade.h"

#include "application/settings/SettingsFacadeFixture.h"
#include "ports/testing/FakeLinkWatch.h"

namespace ov::app::general_settings_facade_test {
namespace {

using namespace settingsfacadetest;

// The default family is the one for which no role is suggested when the computer role is
// available.
SystemInformation systemOf(SystemVersion version, ComputerModelFamily family = ComputerModelFamily::other) {
    SystemInformation system;
    system.systemVersion = version;
    system.modelFamily = family;
    return system;
}

// Builds the facade over the shared settings fixture, always in the display role and without the
// virtual display interface, so the computer role is unavailable in these tests once the facade
// has started.
class GeneralFacadeTest : public SettingsFacadeFixture {
protected:
    void TearDown() override { dropFacade(); }
    /// Lets the tasks of the facade before end, so nothing is left suspended.
    void dropFacade() {
        // The release comes first, then the run, in which the tasks it ended can finish.
        facade.reset();
        step.runReady();
    }
    // Answers a facade that has read nothing yet. The reference holds until the next make or
    // dropFacade. Without a stored role the application state has none, while the settings still
    // run as a display.
    LiveGeneralSettingsFacade& make(std::optional<Role> storedRole = std::nullopt) {
        // The earlier facade was built on the controller and application state replaced below, so
        // it has to end before they are.
        dropFacade();
        auto& controller = makeSettings(Role::display);
        auto initial = ApplicationState::initial;
        initial.role = storedRole;
        applicationState = std::make_shared<ApplicationStateController>(step.executor(), applicationStore, initial);
        facade = LiveGeneralSettingsFacade::make(step.executor(), {.applicationState = applicationState,
                                                                   .settings = controller,
                                                                   .systemSettings = opener,
                                                                   .systemInformation = information,
                                                                   .systemEvents = events,
                                                                   .analytics = analytics,
                                                                   .hasVirtualDisplayInterface = false,
                                                                   .files = nullptr});
        return *facade;
    }
    LiveGeneralSettingsFacade& started(std::optional<Role> storedRole = std::nullopt) {
        auto& made = make(storedRole);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return a reference.
        EXPECT_TRUE(run(made.start()));
        return made;
    }
    // Picks the role choices out of all recorded events, in their order, so other events do not
    // disturb a comparison.
    std::vector<AnalyticsEvent::RoleChosen> rolesChosen() const {
        std::vector<AnalyticsEvent::RoleChosen> chosen;
        for (const auto& event : recorder.events) {
            if (const auto* role = std::get_if<AnalyticsEvent::RoleChosen>(&event.value)) {
                chosen.push_back(*role);
            }
        }
        return chosen;
    }

    std::shared_ptr<testing::FakeSettingsStore> applicationStore = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<ApplicationStateController> applicationState;
    servicetest::RecordingSettingsOpener opener;
    testing::FakeSystemEventSource events;
    std::shared_ptr<LiveGeneralSettingsFacade> facade;
};

// Both functions are static and depend on their arguments alone, so no facade or fixture is
// needed.
TEST(GeneralFacadeFactsTest, WhatTheSystemDecidesOnceAtStart) {
    using Reason = ComputerRoleUnavailableReason;
    struct Row {
        SystemVersion version;
        bool virtualDisplays;
        ComputerModelFamily family;
        ComputerRoleAvailability availability;
        std::optional<Role> suggested;
    };
    const auto newer = ComputerRoleAvailability::unavailable(Reason::requiresNewerSystem({14, 0, 0}));
    const auto missing = ComputerRoleAvailability::unavailable(Reason::virtualDisplayInterfaceMissing());
    const auto available = ComputerRoleAvailability::available();
    // Version 14.0.0 itself is new enough and 13.9.9 is not. An unavailable computer role makes
    // the display the suggestion whatever the model: the MacBook Pro gets display in the first two
    // rows and computer in the third. Once the role is available the model decides, and an unknown
    // one gets no suggestion.
    for (const Row& row : {
             Row{{13, 9, 9}, true, ComputerModelFamily::macBookPro, newer, Role::display},
             Row{{14, 0, 0}, false, ComputerModelFamily::macBookPro, missing, Role::display},
             Row{{14, 0, 0}, true, ComputerModelFamily::macBookPro, available, Role::computer},
             Row{{15, 1, 0}, true, ComputerModelFamily::macMini, available, Role::computer},
             Row{{15, 1, 0}, true, ComputerModelFamily::iMac, available, Role::display},
             Row{{15, 1, 0}, true, ComputerModelFamily::other, available, std::nullopt},
         }) {
        const auto system = systemOf(row.version, row.family);
        const auto availability = LiveGeneralSettingsFacade::computerAvailability(system, row.virtualDisplays);
        EXPECT_EQ(availability, row.availability) << row.version.description();
        EXPECT_EQ(LiveGeneralSettingsFacade::suggestedRole(system, availability), row.suggested) << row.version.description();
    }
}

TEST_F(GeneralFacadeTest, BeforeStartAndAfterTheFirstRead) {
    // Too old for the computer role, so the availability read at the start differs from the one
    // shown before it.
    information.information = systemOf({12, 6, 0});
    auto& facade = make();
    EXPECT_EQ(facade.snapshot().role, Role::display);
    EXPECT_EQ(facade.snapshot().opensAtLogin, OpenAtLoginStatus::unsupported());
    // A value that stands until start reads the system: the same system is found unavailable
    // below.
    EXPECT_EQ(facade.snapshot().computerAvailability, ComputerRoleAvailability::available());

    ASSERT_TRUE(run(facade.start()));
    const auto& snapshot = facade.snapshot();
    EXPECT_EQ(snapshot.opensAtLogin, OpenAtLoginStatus::disabled());
    EXPECT_FALSE(snapshot.computerAvailability.isAvailable());
    EXPECT_EQ(snapshot.settingsApp, SettingsAppStyle::systemPreferences);
    // The display role without file sharing: none of the role groups.
    EXPECT_FALSE(snapshot.showsMenuBarItem.has_value());
    EXPECT_FALSE(snapshot.windows.has_value());
    EXPECT_FALSE(snapshot.keyboardMouse.has_value());
    EXPECT_FALSE(snapshot.files.has_value());
    EXPECT_FALSE(snapshot.isDisplayAccount());
}

TEST_F(GeneralFacadeTest, RoleChangesAndTheirPreconditions) {
    information.information = systemOf({15, 0, 0}, ComputerModelFamily::iMac); // no virtual displays here
    struct Row {
        const char* name;
        std::optional<Role> stored;
        Role chosen;
        Role shownAfter;
        // The choices expected in analytics. Empty also means that no reload is expected.
        std::vector<AnalyticsEvent::RoleChosen> recorded;
    };
    for (const Row& row : {
             Row{"the role shown already", Role::display, Role::display, Role::display, {}},
             Row{"the computer role, unavailable", Role::display, Role::computer, Role::display, {}},
             // Unavailable computer role: the display is the suggestion.
             Row{"back to the display", Role::computer, Role::display, Role::display, {{Role::display, true}}},
         }) {
        SCOPED_TRACE(row.name);
        // The recorder outlives the facade of each row, so choices of earlier rows would be
        // counted again.
        recorder.events.clear();
        auto& facade = started(row.stored);
        // Read after the start, so the first read does not count as a reload of the change.
        const auto reloads = facade.reloads().started;
        ASSERT_TRUE(run(facade.changeRole(row.chosen)));
        EXPECT_EQ(facade.snapshot().role, row.shownAfter);
        EXPECT_EQ(rolesChosen(), row.recorded);
        // Ties the two effects together: a change that is recorded reloads, and one that is
        // ignored or refused does neither.
        EXPECT_EQ(facade.reloads().started > reloads, !row.recorded.empty());
        // A refused choice never becomes the stored role: in the second row computer is chosen
        // while display stays.
        if (!row.recorded.empty()) {
            EXPECT_EQ(applicationState->state.value().role, row.chosen);
        }
    }
}

TEST_F(GeneralFacadeTest, WritesOfTheOtherRolesSettingsAreRefusedButReload) {
    auto& facade = started();
    // A copy, since the facade's own snapshot moves on with the reloads and a reference would be
    // compared with itself.
    const auto before = facade.snapshot();
    const auto reloads = facade.reloads().started;
    ASSERT_TRUE(run(facade.setShowsMenuBarItem(false)));
    ASSERT_TRUE(run(facade.setReturnsWindows(true)));
    EXPECT_EQ(facade.snapshot(), before);
    // One reload for each refused write, so a switch the person moved goes back to what is true.
    EXPECT_EQ(facade.reloads().started, reloads + 2);
    EXPECT_TRUE(store().inner.storedValues().empty());
    // On is the default, so the write changes nothing; the login item is asked all the same.
    ASSERT_TRUE(run(facade.setOpensAtLogin(true)));
    EXPECT_EQ(loginItems.changes, std::vector<bool>{true});
}

TEST_F(GeneralFacadeTest, OnlyTheProgramBecomingActiveReloadsOfTheSystemEvents) {
    auto& facade = started();
    const auto reloads = facade.reloads().started;
    // Both events are run to their end before the count is compared, so a reload they started
    // would be seen.
    events.send(SystemEvent{SystemEvent::NetworkReturned{}});
    events.send(SystemEvent{SystemEvent::ScreensChanged{}});
    step.runReady();
    EXPECT_EQ(facade.reloads().started, reloads);
    events.send(SystemEvent{SystemEvent::AppBecameActive{}});
    step.runReady();
    EXPECT_EQ(facade.reloads().started, reloads + 1);
}

// What opens the programs that start at login is read with every reload, so a folder made or a
// settings program installed meanwhile is offered once the person returns to the program.
TEST_F(GeneralFacadeTest, WhatOpensTheLoginItemsIsReadAgainWithEachReload) {
    // Set before the start, whose first read takes it in.
    opener.opens = SettingsPaneOpening::none;
    auto& facade = started();
    EXPECT_EQ(facade.snapshot().loginItemsOpening, SettingsPaneOpening::none);
    opener.opens = SettingsPaneOpening::folder;
    // Changing the fake tells the facade nothing; this event causes the read that finds the
    // folder.
    events.send(SystemEvent{SystemEvent::AppBecameActive{}});
    step.runReady();
    EXPECT_EQ(facade.snapshot().loginItemsOpening, SettingsPaneOpening::folder);
}

// The display account calls still succeed, so a caller cannot tell from the result that nothing
// was done.
TEST_F(GeneralFacadeTest, PanesOpenWithoutReloadAndTheDisplayAccountIntentsDoNothingHere) {
    auto& facade = started();
    const auto reloads = facade.reloads();
    ASSERT_TRUE(run(facade.openSystemSettings(SystemSettingsPane::loginItems)));
    ASSERT_TRUE(run(facade.setUpDisplayAccount()));
    ASSERT_TRUE(run(facade.stopUsingDisplayAccount(PrivilegedPrompt{"stop"})));
    ASSERT_TRUE(run(facade.removeAllowedComputer(AllowedComputer{"id", "name"})));
    EXPECT_EQ(opener.opened, std::vector<SystemSettingsPane>{SystemSettingsPane::loginItems});
    EXPECT_EQ(facade.reloads(), reloads);
}

TEST_F(GeneralFacadeTest, LoginItemsNothingShowedAnswerTheirFolder) {
    auto& facade = started();
    opener.folder = "/home/me/.config/autostart";
    // The outer value is the result of the run and the optional inside it is the answer. Here the
    // folder is known, but it is named only when showing the items failed.
    EXPECT_EQ(run(facade.showLoginItems()).value(), std::nullopt) << "they were shown";
    opener.answer = false;
    EXPECT_EQ(run(facade.showLoginItems()).value(), std::filesystem::path("/home/me/.config/autostart"));
    opener.folder.reset();
    EXPECT_EQ(run(facade.showLoginItems()).value(), std::nullopt) << "no folder to name";
    // Each of the three calls reached the opener, also the two it answered with false.
    EXPECT_EQ(opener.opened.size(), 3u);
}

} // namespace
} // namespace ov::app::general_settings_facade_test
