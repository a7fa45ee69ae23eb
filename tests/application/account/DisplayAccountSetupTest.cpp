// The Display account controller as scenarios (see DisplayAccountScenario.h for its fakes).

#include "application/account/DisplayAccountScenario.h"

#include <asio/detached.hpp>

namespace ov::display_account_setup_test {
namespace {

using namespace ov::display_account_scenario;

// Set-up has to tick its changes off while it runs, so this test records the state at each
// progress report as well as at the end. The step is opened with the first-run flow before setUp,
// which is why a finished set-up is also counted as a finished onboarding.
TEST(DisplayAccountSetup, ASetUpInTheFirstRunTicksItsChangesOffAndEndsRestarting) {
    Scenario scenario;
    EXPECT_EQ(scenario.holds, std::vector<bool>{false}) << "no record at launch";
    scenario.run(scenario.controller->beginStep(OnboardingFlow::firstRun));
    // Progress comes as running totals. After 2 no change is complete, after 8 the account is, the
    // second 8 adds nothing, and after 12 the run ends with the full set applied.
    scenario.installer->steps = {2, 8, 8, 12};
    // The hook takes the applied changes at each report, because the final state cannot show in
    // which order they were ticked.
    scenario.installer->during = [&] { return scenario.state_().appliedChanges; };
    scenario.run(scenario.controller->setUp({"Orvane sets up its account"}));

    ASSERT_EQ(scenario.installer->plans.size(), 1u);
    EXPECT_EQ(scenario.installer->prompts.at(0), PrivilegedPrompt{"Orvane sets up its account"});
    const auto& ticked = scenario.installer->statesDuringRun;
    ASSERT_EQ(ticked.size(), 4u);
    EXPECT_TRUE(ticked[0].empty());
    EXPECT_EQ(ticked[1], std::set<DisplayAccountChange>{DisplayAccountChange::account});
    EXPECT_EQ(ticked[2], ticked[1]) << "a report adding nothing changes nothing";
    const auto final = scenario.state_();
    EXPECT_EQ(final.setUpOutcome, DisplayAccountSetupOutcome::restarting());
    EXPECT_FALSE(final.isSettingUp);
    // The expected set is computed from the same ready facts instead of being spelled out, so it
    // follows the list of changes if that list grows.
    const auto changes = DisplayAccountChanges::of(readyFacts());
    EXPECT_EQ(final.appliedChanges, std::set<DisplayAccountChange>(changes.begin(), changes.end()));
    EXPECT_EQ(scenario.completions, 1);
    EXPECT_EQ(scenario.holds.back(), true);
    EXPECT_EQ(scenario.count(AnalyticsEvent::displayAccountSetUp({DisplayAccountSetUpOutcome::done, false})), 1u);
    EXPECT_EQ(scenario.count(AnalyticsEvent::onboardingFinished(Role::display, true)), 1u);
    EXPECT_TRUE(scenario.log->contains("setting up the Display account; disk encryption off, administrator yes,"));
    EXPECT_TRUE(scenario.log->contains("the Display account is set up; this machine restarts"));

    // No second set-up while the machine is about to restart.
    const int reads = scenario.reader->reads;
    // The unchanged read count shows that the call is refused before it looks at the facts; an
    // unchanged plan count alone would also fit a refusal after reading.
    scenario.run(scenario.controller->setUp({"again"}));
    EXPECT_EQ(scenario.installer->plans.size(), 1u);
    EXPECT_EQ(scenario.reader->reads, reads);
}

TEST(DisplayAccountSetup, EveryFailedSetUpEndsInTheStateAndPutsTheApplicationStateBack) {
    struct Case {
        Failure failure;
        // No outcome means that the page has nothing to report: cancelling is not shown as a
        // failure.
        std::optional<DisplayAccountSetupOutcome> outcome;
        // The first set-up leaves this true, so a row with false expects the second run to clear
        // it, and the cancelled row expects it to survive.
        bool keptAccount;
        DisplayAccountSetUpOutcome recorded;
    };
    const std::vector<Case> cases = {
        {Failure::cancelled, std::nullopt, true, DisplayAccountSetUpOutcome::cancelled},
        {Failure::autoLoginRefused, DisplayAccountSetupOutcome::failed(Failure::autoLoginRefused), false,
         DisplayAccountSetUpOutcome::notAllowed},
        {Failure::failedAndUndone, DisplayAccountSetupOutcome::failed(Failure::failedAndUndone), false,
         DisplayAccountSetUpOutcome::failedUndone},
        {Failure::failedPartly, DisplayAccountSetupOutcome::failed(Failure::failedPartly), false,
         DisplayAccountSetUpOutcome::failedPartly},
        {Failure::accountKept, DisplayAccountSetupOutcome::failed(Failure::accountKept), true,
         DisplayAccountSetUpOutcome::accountKept},
        {Failure::damaged, DisplayAccountSetupOutcome::failed(Failure::damaged), false, DisplayAccountSetUpOutcome::damaged},
    };
    // Each case gets a scenario of its own, so analytics counts and log lines start from nothing.
    for (const auto& c : cases) {
        Scenario scenario;
        // A first set-up that kept the account: a cancelled one leaves that as it was.
        scenario.installer->failure = Failure::accountKept;
        scenario.run(scenario.controller->setUp({"first"}));
        ASSERT_TRUE(scenario.state_().keptAccount);
        // Taken after the first failure, so the comparison below covers only what the second
        // set-up did to the application state.
        const auto before = scenario.state;

        scenario.installer->failure = c.failure;
        // The failing run is given progress to report. A total of 8 ticked the account in the test
        // above, so without these steps an empty set of applied changes would prove little.
        scenario.installer->steps = {4, 8};
        scenario.run(scenario.controller->setUp({"second"}));
        const auto state = scenario.state_();
        const auto name = std::string(toToken(c.failure));
        EXPECT_EQ(state.setUpOutcome, c.outcome) << name;
        EXPECT_EQ(state.keptAccount, c.keptAccount) << name;
        EXPECT_FALSE(state.isSettingUp) << name;
        EXPECT_TRUE(state.appliedChanges.empty()) << name;
        EXPECT_EQ(scenario.state, before) << name << ": the onboarding is again as it was";
        // The preparing set-up already recorded accountKept once, so that case counts 2 and the
        // others count 1.
        EXPECT_EQ(scenario.count(AnalyticsEvent::displayAccountSetUp({c.recorded, false})), c.failure == Failure::accountKept ? 2u : 1u)
            << name;
        EXPECT_TRUE(scenario.log->contains("the Display account was not set up: " + name)) << name;
    }
}

// Two kinds of refusal are told apart here: without the display role the facts are not read, while
// a blocker is found by reading them and is then reported.
TEST(DisplayAccountSetup, NoBatchRunsInTheComputerRoleOrWhileSomethingBlocks) {
    Scenario computerRole(Role::computer);
    computerRole.run(computerRole.controller->setUp({"set up"}));
    EXPECT_EQ(computerRole.reader->reads, 0) << "the facts are not even read";

    Scenario noRole(std::nullopt);
    noRole.run(noRole.controller->setUp({"set up"}));
    EXPECT_EQ(noRole.reader->reads, 0);

    Scenario blocked;
    blocked.reader->current.diskEncryptionOn = true;
    blocked.run(blocked.controller->beginStep(OnboardingFlow::setUpDisplayAccount));
    blocked.run(blocked.controller->setUp({"set up"}));
    // Opening the step, trying to set up and refreshing visibly all meet the same blocker, yet
    // only one event may result.
    blocked.run(blocked.controller->refresh(true));
    EXPECT_TRUE(blocked.installer->plans.empty());
    EXPECT_EQ(blocked.count(AnalyticsEvent::displayAccountBlocked(DisplayAccountBlocker::diskEncryptionOn)), 1u)
        << "reported once per visit of the page";
    EXPECT_TRUE(blocked.log->contains("the Display account step is blocked: fileVaultOn; disk encryption on"));
    blocked.run(blocked.controller->stepAppeared());
    EXPECT_EQ(blocked.count(AnalyticsEvent::displayAccountBlocked(DisplayAccountBlocker::diskEncryptionOn)), 2u)
        << "the page appearing again reads the facts and reports again";
    // A hidden refresh during the same visit must not add a report, so the count stays at 2.
    blocked.run(blocked.controller->refresh(false));
    EXPECT_EQ(blocked.count(AnalyticsEvent::displayAccountBlocked(DisplayAccountBlocker::diskEncryptionOn)), 2u);
    // Once the step has ended, neither the page appearing nor a refresh may report the blocker,
    // although disk encryption is still on.
    blocked.run(blocked.controller->endStep());
    blocked.run(blocked.controller->stepAppeared());
    blocked.run(blocked.controller->refresh(false));
    EXPECT_EQ(blocked.count(AnalyticsEvent::displayAccountBlocked(DisplayAccountBlocker::diskEncryptionOn)), 2u)
        << "nothing is reported while no onboarding step is open";
}

// A stop passes two gates in order: no computer may be there, and then the account must be gone.
// The steps below open one gate at a time, so the reason for each refusal is unambiguous.
TEST(DisplayAccountSetup, AStopWaitsForTheAccountToBeDeletedAndNeverRunsWhileAComputerIsThere) {
    Scenario scenario(Role::display, factsWithRecord(true).record);
    EXPECT_EQ(scenario.holds, std::vector<bool>{true}) << "a record at launch holds the login item";
    // The record given at launch and the facts read later are separate inputs; both have to
    // describe the same machine for the stop to be judged properly.
    scenario.reader->current = factsWithRecord(true);

    scenario.computersFeeder->push(ComputerPresence::updating);
    // A pushed value takes effect only when the executor runs, so each change of presence needs
    // this before the next call. A computer that is updating counts as present.
    scenario.step.runReady();
    EXPECT_TRUE(scenario.state_().hasComputer);
    scenario.run(scenario.controller->stop({"stop"}));
    EXPECT_EQ(scenario.reader->reads, 0);
    scenario.computersFeeder->push(ComputerPresence::none);
    scenario.step.runReady();

    // With the computer gone the stop reads the facts, finds the account still there and remembers
    // the wish instead of restoring anything.
    scenario.run(scenario.controller->stop({"stop"}));
    EXPECT_TRUE(scenario.installer->restores.empty());
    EXPECT_TRUE(scenario.state_().stopWanted);
    EXPECT_TRUE(scenario.state_().showsOldAccount);
    EXPECT_TRUE(scenario.log->contains("Stop Using waits until the Display account is deleted"));

    // The account was deleted: the next stop runs, and a failure that kept something is shown.
    scenario.reader->current = factsWithRecord(false);
    scenario.installer->failure = Failure::failedPartly;
    scenario.run(scenario.controller->stop({"stop"}));
    ASSERT_EQ(scenario.installer->restores.size(), 1u);
    EXPECT_TRUE(scenario.state_().stopFailed);
    EXPECT_FALSE(scenario.state_().keptAccount);
    EXPECT_EQ(scenario.count(AnalyticsEvent::displayAccountStopped(DisplayAccountStopOutcome::failed)), 1u);

    // The failure is not final: the same call without it succeeds and clears the stopFailed flag.
    scenario.installer->failure.reset();
    scenario.run(scenario.controller->stop({"stop"}));
    EXPECT_FALSE(scenario.state_().stopFailed);
    EXPECT_TRUE(scenario.log->contains("the Display account was removed"));
    // These facts carry no record. Reading them is what must end the waiting and release the login
    // item.
    scenario.reader->current = readyFacts();
    scenario.run(scenario.controller->refresh(false));
    EXPECT_FALSE(scenario.state_().stopWanted) << "no record: nothing waits any more";
    EXPECT_EQ(scenario.holds.back(), false);
}

// An activation refreshes facts that were read before but never causes the first read, so a
// machine that does not use this feature is not examined for it.
TEST(DisplayAccountSetup, ActivationsReadTheFactsOnlyOnceTheyWereReadAndManagedLoginIsUnavailable) {
    Scenario scenario;
    scenario.events->feeder->push(SystemEvent{SystemEvent::AppBecameActive{}});
    scenario.step.runReady();
    EXPECT_EQ(scenario.reader->reads, 0);

    // Both obstacles are set at once to show which one wins: management makes the feature
    // unavailable as a whole, whereas disk encryption only blocks the step.
    scenario.reader->current.autoLoginDisallowedByManagement = true;
    scenario.reader->current.diskEncryptionOn = true;
    DisplayAccountAvailability availability;
    // The closure is a temporary that the coroutine refers to, so the coroutine has to finish
    // inside this call to run. Storing the awaitable and running it later would leave it with a
    // dangling closure.
    scenario.run([&]() -> asio::awaitable<void> { availability = co_await scenario.controller->availability(); }());
    EXPECT_EQ(availability, DisplayAccountAvailability::unavailable(DisplayAccountUnavailableReason::managed));
    EXPECT_EQ(scenario.reader->reads, 1);

    // Two events arrive but the total only goes from 1 to 2, so the pair must not cost two reads.
    scenario.events->feeder->push(SystemEvent{SystemEvent::AppBecameActive{}});
    scenario.events->feeder->push(SystemEvent{SystemEvent::NetworkReturned{}});
    scenario.step.runReady();
    EXPECT_EQ(scenario.reader->reads, 2);
    EXPECT_FALSE(scenario.state_().isReading);
}

TEST(DisplayAccountSetup, AHiddenReadNeverEndsTheReadingThePageShows) {
    Scenario scenario;
    auto shown = std::make_shared<AsyncQueue<int>>();
    auto hidden = std::make_shared<AsyncQueue<int>>();
    // Each read waits on its own queue, handed out in the order of the calls: the visible refresh
    // takes the first gate and the hidden one the second. Swapping the two spawns below would swap
    // their roles.
    scenario.reader->gates = {shown, hidden};
    asio::co_spawn(scenario.step.executor(), scenario.controller->refresh(true), asio::detached);
    asio::co_spawn(scenario.step.executor(), scenario.controller->refresh(false), asio::detached);
    scenario.step.runReady();
    EXPECT_TRUE(scenario.state_().isReading);
    // The hidden read finishes first on purpose. Its facts are accepted, but the reading flag
    // belongs to the visible read and may fall only when that one ends.
    hidden->push(1);
    scenario.step.runReady();
    EXPECT_TRUE(scenario.state_().facts.has_value());
    EXPECT_TRUE(scenario.state_().isReading) << "the shown read is still going";
    shown->push(1);
    scenario.step.runReady();
    EXPECT_FALSE(scenario.state_().isReading);
}

} // namespace
} // namespace ov::display_account_setup_test
