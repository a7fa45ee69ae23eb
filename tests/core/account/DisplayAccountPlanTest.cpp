#include "core/account/DisplayAccountPlan.h"
#include "core/account/DisplayAccountStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ov::display_account_plan_test {
namespace {

const Uuid ourGUID = *Uuid::fromString("11111111-2222-3333-4444-555555555555");
const Uuid otherGUID = *Uuid::fromString("99999999-2222-3333-4444-555555555555");
const InstallationID identity = *InstallationID::fromString("00000000-0000-0000-0000-0000000000AB");
const WallClockDate now(757382400.0);

// disk encryption off, no account by name, no account with the full name, the application in
// /Applications, automatic login to "ada" with its password file, start after power failure off,
// both Bluetooth keys missing, firewall blocking the application, screen sharing off.
DisplayAccountFacts freshFacts() {
    DisplayAccountFacts facts;
    facts.diskEncryptionOn = false;
    facts.accountsWithFullName = 0;
    facts.autoLoginUser = "ada";
    facts.kcpasswordExists = true;
    facts.powerFailureRestart = PowerFailureRestart::off;
    facts.bluetoothKeyboard = BluetoothKeyValue::absent();
    facts.bluetoothPointing = BluetoothKeyValue::absent();
    facts.firewall = FirewallFacts::blocksApp;
    facts.screenSharing = ScreenSharingAccess::off;
    facts.application = {"/Applications/Orvane.app", true, false, 501, 80};
    facts.systemVersion = {14, 5, 0};
    facts.systemBuild = "23F79";
    facts.currentUser = {"ada", 501, true};
    return facts;
}

DisplayAccountRecord recordOf(const DisplayAccountSetUp& setUp, std::optional<Uuid> generatedUID = ourGUID) {
    auto record = setUp.record;
    record.account.uid = 502;
    record.account.generatedUID = generatedUID;
    return record;
}

// The machine after a set-up: the account exists, automatic login points at it, the bundle moved.
DisplayAccountFacts factsAfterSetUp(const DisplayAccountSetUp& setUp) {
    auto facts = freshFacts();
    facts.record = recordOf(setUp);
    facts.accountByName = ExistingAccount{502, ourGUID};
    facts.accountsWithFullName = 1;
    facts.autoLoginUser = "orvane";
    facts.powerFailureRestart = PowerFailureRestart::on;
    facts.bluetoothKeyboard = BluetoothKeyValue::value(false);
    facts.bluetoothPointing = BluetoothKeyValue::value(false);
    facts.firewall = FirewallFacts::allowsApp;
    facts.application = {"/Applications/Orvane/Orvane.app", false, true, 0, 80};
    return facts;
}

DisplayAccountFacts with(DisplayAccountFacts facts, const std::function<void(DisplayAccountFacts&)>& change) {
    change(facts);
    return facts;
}

TEST(DisplayAccountBlockersTest, ScenarioTable) {
    using B = DisplayAccountBlocker;
    const auto setUp = DisplayAccountPlan::setUp(freshFacts(), identity, now);
    struct Case {
        const char* name;
        DisplayAccountFacts facts;
        std::vector<B> blockers;
        DisplayAccountOwnership ownership;
    };
    const Case cases[] = {
        {"fresh machine", freshFacts(), {}, DisplayAccountOwnership::none},
        {"disk encryption unknown", with(freshFacts(), [](auto& f) { f.diskEncryptionOn.reset(); }), {B::unreadable},
         DisplayAccountOwnership::none},
        {"disk encryption on", with(freshFacts(), [](auto& f) { f.diskEncryptionOn = true; }), {B::diskEncryptionOn},
         DisplayAccountOwnership::none},
        {"account without GeneratedUID",
         with(freshFacts(), [](auto& f) { f.accountByName = ExistingAccount{502, std::nullopt}; }),
         {B::unreadable},
         DisplayAccountOwnership::foreign},
        {"our old account", factsAfterSetUp(setUp), {B::oldAccount},
         DisplayAccountOwnership::ours},
        {"someone else's account by that name",
         with(factsAfterSetUp(setUp), [](auto& f) { f.accountByName = ExistingAccount{503, otherGUID}; }),
         {B::nameTaken},
         DisplayAccountOwnership::foreign},
        {"two accounts with the full name", with(freshFacts(), [](auto& f) { f.accountsWithFullName = 2; }),
         {B::nameTaken},
         DisplayAccountOwnership::foreign},
        {"full-name lookup failed", with(freshFacts(), [](auto& f) { f.accountsWithFullName.reset(); }),
         {B::unreadable},
         DisplayAccountOwnership::none},
        {"in Downloads", with(freshFacts(), [](auto& f) { f.application = {"/Users/ada/Downloads/Orvane.app", false, false, 501, 20}; }),
         {B::notInInstalledPlace},
         DisplayAccountOwnership::none},
        {"in a sub-folder of Applications",
         with(freshFacts(), [](auto& f) { f.application = {"/Applications/Tools/Orvane.app", false, false, 0, 80}; }),
         {B::notInInstalledPlace},
         DisplayAccountOwnership::none},
        {"record file unreadable",
         with(freshFacts(), [](auto& f) { f.recordProblem = DisplayAccountRecordProblem::unreadable; }),
         {B::recordUnreadable},
         DisplayAccountOwnership::none},
        {"record file writable by others",
         with(freshFacts(), [](auto& f) { f.recordProblem = DisplayAccountRecordProblem::untrusted; }),
         {B::recordUntrusted},
         DisplayAccountOwnership::none},
    };
    for (const auto& c : cases) {
        auto blockers = DisplayAccountBlockers::of(c.facts);
        auto expected = c.blockers;
        std::sort(blockers.begin(), blockers.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(blockers, expected) << c.name;
        EXPECT_EQ(displayAccountOwnership(c.facts), c.ownership) << c.name;
    }
    // The order is fixed: record problems first, then in the order of the checks.
    const auto many = with(freshFacts(), [](auto& f) {
        f.recordProblem = DisplayAccountRecordProblem::unreadable;
        f.diskEncryptionOn = true;
        f.accountsWithFullName = 1;
        f.application.isInInstalledPlace = false;
    });
    EXPECT_EQ(DisplayAccountBlockers::of(many),
              (std::vector{B::recordUnreadable, B::diskEncryptionOn, B::nameTaken, B::notInInstalledPlace}));
}

TEST(DisplayAccountAvailabilityTest, OnlyManagementDecides) {
    EXPECT_TRUE(DisplayAccountAvailability::assess(with(freshFacts(), [](auto& f) { f.diskEncryptionOn = true; })).isAvailable());
    EXPECT_EQ(DisplayAccountAvailability::assess(with(freshFacts(), [](auto& f) { f.autoLoginDisallowedByManagement = true; })),
              DisplayAccountAvailability::unavailable(DisplayAccountUnavailableReason::managed));
}

TEST(DisplayAccountPlanTest, FreshSetUp) {
    auto facts = freshFacts();
    facts.application = {"/Users/ada/Downloads/Orvane.app", false, false, 501, 20};
    const auto setUp = DisplayAccountPlan::setUp(facts, identity, now);

    DisplayAccountRecord::Previous previous;
    previous.autoLoginUser = "ada";
    previous.savedKCPassword = true;
    previous.powerFailureRestart = false;
    previous.bluetoothAutoSeekKeyboard = BluetoothKeyValue::absent();
    previous.bluetoothAutoSeekPointingDevice = BluetoothKeyValue::absent();
    previous.firewallAllowed = true;
    previous.application = {"/Users/ada/Downloads/Orvane.app", 501, 20};
    EXPECT_EQ(setUp.record, DisplayAccountRecord::make({"orvane", std::nullopt, std::nullopt}, now, identity, previous));
    EXPECT_FALSE(setUp.replacesExisting());
    EXPECT_FALSE(setUp.usesEmptyPassword) << "automatic login never gets an empty password";
    EXPECT_TRUE(setUp.savesKCPassword);
    EXPECT_TRUE(setUp.turnsOnPowerFailureRestart);
    EXPECT_EQ(setUp.bluetoothTurnedOff,
              (std::vector{BluetoothAssistantSetting::keyboard, BluetoothAssistantSetting::pointingDevice}));
    EXPECT_TRUE(setUp.allowsFirewall);
    EXPECT_EQ(setUp.application, (ApplicationRelocation{ApplicationRelocation::Move{
                                     "/Users/ada/Downloads/Orvane.app", "/Applications/Orvane/Orvane.app"}}));
    EXPECT_EQ(setUp.systemVersion, (SystemVersion{14, 5, 0}));
    EXPECT_EQ(setUp.systemBuild, "23F79");
    EXPECT_TRUE(setUp.restarts);
}

TEST(DisplayAccountPlanTest, SetUpVariations) {
    struct Case {
        const char* name;
        DisplayAccountFacts facts;
        std::function<void(const DisplayAccountSetUp&)> check;
    };
    const Case cases[] = {
        {"automatic login already to the short name",
         with(freshFacts(), [](auto& f) { f.autoLoginUser = "orvane"; }),
         [](const auto& s) {
             EXPECT_FALSE(s.record.previous.autoLoginUser);
             EXPECT_FALSE(s.record.previous.savedKCPassword);
             EXPECT_FALSE(s.savesKCPassword);
         }},
        {"no automatic login", with(freshFacts(), [](auto& f) { f.autoLoginUser.reset(); }),
         [](const auto& s) { EXPECT_TRUE(s.record.previous.savedKCPassword); }},
        {"Bluetooth keys already false",
         with(freshFacts(), [](auto& f) {
             f.bluetoothKeyboard = BluetoothKeyValue::value(false);
             f.bluetoothPointing = BluetoothKeyValue::value(true);
         }),
         [](const auto& s) {
             EXPECT_FALSE(s.record.previous.bluetoothAutoSeekKeyboard);
             EXPECT_EQ(s.record.previous.bluetoothAutoSeekPointingDevice, BluetoothKeyValue::value(true));
             EXPECT_EQ(s.bluetoothTurnedOff, std::vector{BluetoothAssistantSetting::pointingDevice});
         }},
        {"power failure restart on", with(freshFacts(), [](auto& f) { f.powerFailureRestart = PowerFailureRestart::on; }),
         [](const auto& s) {
             EXPECT_FALSE(s.record.previous.powerFailureRestart);
             EXPECT_FALSE(s.turnsOnPowerFailureRestart);
         }},
        {"power failure restart unknown",
         with(freshFacts(), [](auto& f) { f.powerFailureRestart = PowerFailureRestart::unknown; }),
         [](const auto& s) { EXPECT_FALSE(s.turnsOnPowerFailureRestart); }},
        {"screen sharing for all users", with(freshFacts(), [](auto& f) { f.screenSharing = ScreenSharingAccess::allUsers; }),
         [](const auto& s) { EXPECT_FALSE(s.usesEmptyPassword); }},
        {"firewall allows", with(freshFacts(), [](auto& f) { f.firewall = FirewallFacts::allowsApp; }),
         [](const auto& s) { EXPECT_FALSE(s.allowsFirewall); }},
        {"already in its own folder",
         with(freshFacts(), [](auto& f) { f.application = {"/Applications/Orvane/Orvane.app", false, true, 0, 80}; }),
         [](const auto& s) {
             EXPECT_EQ(s.application, (ApplicationRelocation{ApplicationRelocation::AlreadyInPlace{"/Applications/Orvane/Orvane.app"}}));
             EXPECT_EQ(DisplayAccountPlan::rollback(s).application,
                       (ApplicationReturn{ApplicationReturn::Reown{"/Applications/Orvane/Orvane.app"}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(DisplayAccountPlan::setUp(c.facts, identity, now));
    }
}

TEST(DisplayAccountPlanTest, RepeatedSetUpKeepsTheEarlierPreviousAndReplacesIt) {
    const auto first = DisplayAccountPlan::setUp(freshFacts(), identity, now);
    const auto facts = factsAfterSetUp(first);
    const auto again = DisplayAccountPlan::setUp(facts, identity, now.addingSeconds(60));
    EXPECT_EQ(again.record.previous, first.record.previous);
    EXPECT_FALSE(again.savesKCPassword);
    ASSERT_TRUE(again.replacesExisting());
    EXPECT_EQ(*again.replacing, DisplayAccountPlan::stop(*facts.record, facts));
    EXPECT_TRUE(again.turnsOnPowerFailureRestart);
}

TEST(DisplayAccountPlanTest, StopScenarios) {
    const auto setUp = DisplayAccountPlan::setUp(freshFacts(), identity, now);
    const auto record = recordOf(setUp);
    struct Case {
        const char* name;
        DisplayAccountFacts facts;
        bool deletes;
        bool restoresAutoLogin;
        bool sysadminctl;
        ApplicationReturn application;
    };
    const ApplicationReturn moveBack{ApplicationReturn::MoveBack{"/Applications/Orvane/Orvane.app", "/Applications/Orvane.app"}};
    const ApplicationReturn reownMoved{ApplicationReturn::Reown{"/Applications/Orvane/Orvane.app"}};
    const Case cases[] = {
        {"ours", factsAfterSetUp(setUp), true, true, true, moveBack},
        {"system 12", with(factsAfterSetUp(setUp), [](auto& f) { f.systemVersion = {12, 7, 0}; }), true, true, false, moveBack},
        {"foreign account", with(factsAfterSetUp(setUp), [](auto& f) { f.accountByName = ExistingAccount{503, otherGUID}; }),
         false, true, true, moveBack},
        {"account gone, automatic login changed",
         with(factsAfterSetUp(setUp), [](auto& f) {
             f.accountByName.reset();
             f.accountsWithFullName = 0;
             f.autoLoginUser = "ada";
         }),
         false, false, true, moveBack},
        {"earlier path taken", with(factsAfterSetUp(setUp), [](auto& f) { f.originalApplicationPathTaken = true; }),
         true, true, true, reownMoved},
        {"bundle back in its earlier place",
         with(factsAfterSetUp(setUp), [](auto& f) { f.application.path = "/Applications/Orvane.app"; }), true, true, true,
         ApplicationReturn{ApplicationReturn::Reown{"/Applications/Orvane.app"}}},
    };
    for (const auto& c : cases) {
        const auto restore = DisplayAccountPlan::stop(record, c.facts);
        EXPECT_EQ(restore.logsOutFirst, c.deletes) << c.name;
        EXPECT_EQ(restore.deletesAccount, c.deletes) << c.name;
        EXPECT_EQ(restore.restoresAutoLogin, c.restoresAutoLogin) << c.name;
        EXPECT_EQ(restore.turnsOffAutoLoginThroughSysadminctl, c.sysadminctl) << c.name;
        EXPECT_EQ(restore.application, c.application) << c.name;
        // What the set-up saved is put back whoever owns the account now.
        EXPECT_TRUE(restore.turnsOffPowerFailureRestart) << c.name;
        EXPECT_EQ(restore.bluetooth, (std::vector{BluetoothRestore{BluetoothAssistantSetting::keyboard, BluetoothKeyValue::absent()},
                                                  BluetoothRestore{BluetoothAssistantSetting::pointingDevice, BluetoothKeyValue::absent()}}))
            << c.name;
        EXPECT_TRUE(restore.removesFirewallAllowance) << c.name;
        EXPECT_EQ(restore.firewallApplication, c.facts.application.path) << c.name;
        EXPECT_TRUE(restore.removesRecord) << c.name;
        EXPECT_EQ(restore.record, record) << c.name;
    }
}

TEST(DisplayAccountPlanTest, RollbackUndoesWhateverTheSetUpMayHaveDone) {
    auto facts = freshFacts();
    facts.powerFailureRestart = PowerFailureRestart::on;
    facts.firewall = FirewallFacts::off;
    facts.bluetoothKeyboard = BluetoothKeyValue::value(true);
    facts.bluetoothPointing = BluetoothKeyValue::value(false);
    const auto setUp = DisplayAccountPlan::setUp(facts, identity, now);
    const auto rollback = DisplayAccountPlan::rollback(setUp);
    EXPECT_EQ(rollback.record, setUp.record);
    EXPECT_TRUE(rollback.logsOutFirst && rollback.deletesAccount && rollback.restoresAutoLogin);
    EXPECT_FALSE(rollback.turnsOffAutoLoginThroughSysadminctl);
    EXPECT_FALSE(rollback.turnsOffPowerFailureRestart);
    EXPECT_EQ(rollback.bluetooth, (std::vector{BluetoothRestore{BluetoothAssistantSetting::keyboard, BluetoothKeyValue::value(true)}}));
    EXPECT_FALSE(rollback.removesFirewallAllowance);
    EXPECT_EQ(rollback.firewallApplication, "/Applications/Orvane/Orvane.app");
    EXPECT_EQ(rollback.application, (ApplicationReturn{ApplicationReturn::MoveBack{"/Applications/Orvane/Orvane.app",
                                                                                  "/Applications/Orvane.app"}}));
    EXPECT_TRUE(rollback.removesRecord);
}

TEST(DisplayAccountStatusTest, ScenarioTable) {
    const auto setUp = DisplayAccountPlan::setUp(freshFacts(), identity, now);
    const auto ready = factsAfterSetUp(setUp);
    const auto ordinary = DisplayAccountEnvironment::classify(ready.record, 501, "ada");
    using S = DisplayAccountStatus;
    struct Case {
        const char* name;
        DisplayAccountEnvironment environment;
        DisplayAccountFacts facts;
        DisplayAccountStatus status;
    };
    const Case cases[] = {
        {"inside the Display account, disk encryption on", DisplayAccountEnvironment::classify(ready.record, 502, "orvane"),
         with(ready, [](auto& f) { f.diskEncryptionOn = true; }), S{S::ThisIsTheDisplayAccount{}}},
        {"no record", DisplayAccountEnvironment::classify(std::nullopt, 501, "ada"), freshFacts(),
         S{S::NotSetUp{DisplayAccountAvailability::available()}}},
        {"no record, managed", DisplayAccountEnvironment::classify(std::nullopt, 501, "ada"),
         with(freshFacts(), [](auto& f) { f.autoLoginDisallowedByManagement = true; }),
         S{S::NotSetUp{DisplayAccountAvailability::unavailable(DisplayAccountUnavailableReason::managed)}}},
        {"account deleted", ordinary, with(ready, [](auto& f) {
             f.accountByName.reset();
             f.accountsWithFullName = 0;
             f.diskEncryptionOn = true;
         }),
         S{S::Attention{DisplayAccountAttention::accountMissing}}},
        {"name taken", ordinary, with(ready, [](auto& f) { f.accountByName = ExistingAccount{503, otherGUID}; }),
         S{S::Attention{DisplayAccountAttention::accountMissing}}},
        {"disk encryption on", ordinary, with(ready, [](auto& f) { f.diskEncryptionOn = true; }),
         S{S::Attention{DisplayAccountAttention::diskEncryptionOn}}},
        {"automatic login off", ordinary, with(ready, [](auto& f) { f.autoLoginUser.reset(); }),
         S{S::Attention{DisplayAccountAttention::automaticLoginChanged}}},
        {"ready", ordinary, ready, S{S::Ready{}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayAccountStatus::assess(c.environment, c.facts), c.status) << c.name;
    }
}

TEST(DisplayAccountEnvironmentTest, ClassifyNeedsUidAndNameBoth) {
    auto record = recordOf(DisplayAccountPlan::setUp(freshFacts(), identity, now));
    EXPECT_TRUE(DisplayAccountEnvironment::classify(record, 502, "orvane").isDisplayAccount());
    EXPECT_FALSE(DisplayAccountEnvironment::classify(record, 502, "Orvane").isDisplayAccount());
    EXPECT_FALSE(DisplayAccountEnvironment::classify(record, 501, "orvane").isDisplayAccount());
    EXPECT_EQ(DisplayAccountEnvironment::classify(record, 501, "orvane").record(), record);
    record.account.uid.reset();
    EXPECT_FALSE(DisplayAccountEnvironment::classify(record, 0, "orvane").isDisplayAccount());
}

TEST(DisplayAccountChangesTest, ListAndProgress) {
    using C = DisplayAccountChange;
    EXPECT_EQ(DisplayAccountChanges::of(freshFacts()),
              (std::vector{C::account, C::powerFailureRestart, C::keyboardSetup, C::applicationFolder, C::logOut}));
    const auto settled = with(freshFacts(), [](auto& f) {
        f.bluetoothKeyboard = BluetoothKeyValue::value(false);
        f.bluetoothPointing = BluetoothKeyValue::value(false);
        f.powerFailureRestart = PowerFailureRestart::on;
        f.systemVersion = {15, 0, 0};
    });
    EXPECT_EQ(DisplayAccountChanges::of(settled),
              (std::vector{C::account, C::applicationFolder, C::logOut, C::localNetworkQuestion}));

    const auto all = allCases<DisplayAccountChange>();
    EXPECT_EQ(DisplayAccountSetUpProgress{7}.applied(all), std::set<C>{});
    EXPECT_EQ(DisplayAccountSetUpProgress{9}.applied(all), (std::set{C::account, C::powerFailureRestart}));
    EXPECT_EQ(DisplayAccountSetUpProgress{11}.applied(all),
              (std::set{C::account, C::powerFailureRestart, C::keyboardSetup, C::applicationFolder}));
    EXPECT_FALSE(DisplayAccountSetUpProgress{1000}.hasApplied(C::logOut));
    EXPECT_STREQ(DisplayAccountChangeError(DisplayAccountChangeFailure::failedPartly).what(), "failedPartly");
}

} // namespace
} // namespace ov::display_account_plan_test

namespace ov::display_account_plan_test {
namespace {

TEST(DisplayAccountPlanTest, EqualPlansHashAlike) {
    const auto a = DisplayAccountPlan::setUp(freshFacts(), identity, now);
    const auto b = DisplayAccountPlan::setUp(freshFacts(), identity, now);
    EXPECT_EQ(std::hash<DisplayAccountSetUp>{}(a), std::hash<DisplayAccountSetUp>{}(b));
    EXPECT_EQ(std::hash<DisplayAccountRestore>{}(DisplayAccountPlan::rollback(a)),
              std::hash<DisplayAccountRestore>{}(DisplayAccountPlan::rollback(b)));
}

} // namespace
} // namespace ov::display_account_plan_test
