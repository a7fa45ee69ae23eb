/*
 * Tests four pieces around a role's life: the controller that loads, changes and stores the
 * application state, the board adapter that passes the registry's facts on, the goodbye reason for
 * each way a session ends, and the record of goodbyes still being said. The controller tests use a
 * real IoRuntime with threads and wait for each coroutine. The goodbye test uses a StepExecutor
 * instead, so that it can look between two steps.
 */
#include "app/ApplicationStateController.h"
#include "app/RoleApplication.h"
#include "app/StageRegistryBoard.h"

#include "core/concurrency/IoRuntime.h"
#include "core/concurrency/StepExecutor.h"
#include "ports/testing/FakeSettingsStore.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

namespace ov::app::role_services_test {
namespace {

using namespace std::chrono_literals;

// Starts the coroutine on the runtime and blocks the calling thread until it ends, so it belongs
// on the test's thread and not on one of the runtime's. get() passes on an exception the coroutine
// threw. After 20 seconds it throws instead of hanging the test, but the coroutine is not
// cancelled.
template <class T>
T finishOn(IoRuntime& runtime, asio::awaitable<T> awaitable) {
    auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
    if (future.wait_for(20s) != std::future_status::ready) {
        throw std::runtime_error("timed out");
    }
    return future.get();
}

class ApplicationStateControllerTest : public ::testing::Test {
protected:
    void SetUp() override { runtime.start(); }
    // The controller is let go while the runtime still runs; then the threads are told to stop and
    // waited for, so none is left when the members are destroyed.
    void TearDown() override {
        controller.reset();
        runtime.stop();
        runtime.join();
    }
    // Not part of SetUp, so that a test can put a state into the settings before the controller
    // reads them.
    void load() { controller = finishOn(runtime, ApplicationStateController::load(runtime.executor(), settings)); }

    IoRuntime runtime{2};
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<ApplicationStateController> controller;
};

TEST_F(ApplicationStateControllerTest, StartsFromTheStoredStateAndStoresEveryChangeWhole) {
    ApplicationState stored;
    stored.role = Role::computer;
    stored.onboardedRoles = {Role::computer};
    finishOn(runtime, settings->setApplicationState(stored));
    load();
    EXPECT_EQ(controller->state.value(), stored);

    // The step given here must not outlive the onboarding: once it is completed, resumeStep is
    // expected to be empty again.
    finishOn(runtime, controller->confirmRole(Role::display, OnboardingStep::permissions));
    finishOn(runtime, controller->completeOnboarding(Role::display));
    const auto now = controller->state.value();
    EXPECT_EQ(now.role, Role::display);
    // Completing the display adds to the roles already onboarded; the computer from the stored
    // state stays.
    EXPECT_EQ(now.onboardedRoles, (std::set<Role>{Role::computer, Role::display}));
    EXPECT_FALSE(now.resumeStep);
    EXPECT_EQ(finishOn(runtime, settings->applicationState()), now);
}

TEST_F(ApplicationStateControllerTest, StartingAtPowerOnReturnsTheStateBeforeSoItCanBeRestored) {
    load();
    // Taken before the call, to show that the returned value is the state before the change and
    // not the one after it.
    const auto before = controller->state.value();
    const auto returned = finishOn(runtime, controller->completeOnboardingStartingAtPowerOn());
    EXPECT_EQ(returned, before);
    EXPECT_EQ(controller->state.value().displayStart, DisplayStartChoice::atPowerOn);
    EXPECT_TRUE(controller->state.value().hasCompletedOnboarding(Role::display));
    finishOn(runtime, controller->restore(returned));
    EXPECT_EQ(controller->state.value(), before);
    // The store is checked as well as the live state, since a restore in memory alone would be
    // undone at the next load.
    EXPECT_EQ(finishOn(runtime, settings->applicationState()), before);
}

TEST_F(ApplicationStateControllerTest, FollowersSeeTheCurrentStateThenEachChange) {
    load();
    // Opened before the change and read after it, so the change replaces a value that nobody has
    // taken yet.
    auto stream = controller->state.stream();
    finishOn(runtime, controller->setResumeStep(OnboardingStep::waiting, std::nullopt));
    const auto first = finishOn(runtime, stream.next(asio::use_awaitable));
    ASSERT_TRUE(first);
    // The stream keeps only the newest value: the first value it gives is already the change.
    EXPECT_EQ(first->resumeStep, OnboardingStep::waiting);
}

TEST(StageRegistryBoard, WritesTheRegistrysFactsIntoTheStageBoard) {
    StageBoard board;
    StageRegistryBoard facts(board);
    // fromString gives an optional that is dereferenced unchecked, so the text must be a valid
    // identifier.
    const RememberedPeer computer{*InstallationID::fromString("11111111-2222-3333-4444-555555555555"), "Laptop"};
    facts.setStartFacts(true, StageLayout::sideBySide, computer, LinkKind::wifi);
    facts.publishReachability(DisplayVisibility::announcing(), ListeningPort::fromNumber(4242));
    facts.setSettingsApp(SettingsAppStyle::systemPreferences);
    const auto state = board.states.value();
    EXPECT_TRUE(state.showsStatistics);
    EXPECT_EQ(state.layout, StageLayout::sideBySide);
    EXPECT_EQ(state.expectedComputer, computer);
    EXPECT_EQ(state.listeningLink, LinkKind::wifi);
    EXPECT_EQ(state.listeningPort, ListeningPort::fromNumber(4242));
    EXPECT_EQ(state.settingsApp, SettingsAppStyle::systemPreferences);
    // The computer set above is one the display expects; it does not count as one the registry
    // has.
    EXPECT_FALSE(facts.hasComputers());
    // An empty link must clear the wifi set by setStartFacts, not leave it standing.
    facts.setListeningLink(std::nullopt);
    EXPECT_FALSE(board.states.value().listeningLink);
}

TEST(RoleApplication, EachSessionEndCauseGivesItsGoodbye) {
    EXPECT_EQ(RoleApplication::goodbyeReason(SessionEndCause::appQuit), wire::WireGoodbyeReason::quit);
    EXPECT_EQ(RoleApplication::goodbyeReason(SessionEndCause::signingOut), wire::WireGoodbyeReason::signingOut);
    EXPECT_EQ(RoleApplication::goodbyeReason(SessionEndCause::restarting), wire::WireGoodbyeReason::restarting);
    EXPECT_EQ(RoleApplication::goodbyeReason(SessionEndCause::appUpdating), wire::WireGoodbyeReason::update);
}

/// A session whose goodbye takes until the test lets it finish.
class SlowGoodbyeSession final : public RoutedSession {
public:
    explicit SlowGoodbyeSession(RoutedSessionSeed seed) : seed(std::move(seed)) {}
    asio::awaitable<void> start() override { co_return; }
    bool bind(RoutedConnection) override { return true; }
    void post(RoutedSessionInput) override {}
    bool retireIfIdle() override { return false; }
    void finishInputs() override {}
    // Stays suspended until a value arrives or the queue is closed. The result does not matter,
    // just that the wait has ended.
    asio::awaitable<void> quit(wire::WireGoodbyeReason) override {
        [[maybe_unused]] auto said = co_await written.next(asio::use_awaitable);
    }
    // Kept open to the test, which calls becameDormant from it as a real session would.
    RoutedSessionSeed seed;
    AsyncQueue<bool> written;
};

TEST(SessionGoodbyes, AComputerWhoseGoodbyeIsStillBeingSaidIsNamedUntilItIsSaid) {
    StepExecutor step;
    auto goodbyes = std::make_shared<SessionGoodbyes>();
    std::vector<std::shared_ptr<SlowGoodbyeSession>> made;
    // watch wraps the factory, and what it returns is used in its place. The inner sessions are
    // kept in made, so the test can reach both sides.
    const auto make = goodbyes->watch([&](RoutedSessionSeed seed) {
        made.push_back(std::make_shared<SlowGoodbyeSession>(std::move(seed)));
        return made.back();
    });
    const auto computer = *InstallationID::fromString("11111111-2222-3333-4444-555555555555");
    std::shared_ptr<RoutedSession> dormant;
    RoutedSessionSeed seed;
    seed.computer = computer;
    seed.becameDormant = [&](InstallationID, std::shared_ptr<RoutedSession> session) { dormant = std::move(session); };
    const auto session = make(std::move(seed));
    ASSERT_EQ(made.size(), 1U);
    // The session reports itself, and the registry's callback must receive the very pointer that
    // make returned, or the registry could not match it to the one it holds.
    made[0]->seed.becameDormant(computer, made[0]);
    EXPECT_EQ(dormant, session) << "the registry hears of the session it holds";

    EXPECT_TRUE(goodbyes->unsaid().empty()) << "not asked to quit";
    asio::co_spawn(step.executor(), session->quit(wire::WireGoodbyeReason::quit), asio::detached);
    // Runs quit up to its wait on the queue and returns with the goodbye still open, which is the
    // moment the next check looks at.
    step.runReady();
    EXPECT_EQ(goodbyes->unsaid(), std::vector<InstallationID>{computer});
    // Closing the queue ends the wait without a value, so quit returns on the next run and the
    // computer is no longer named.
    made[0]->written.feeder().close();
    step.runReady();
    EXPECT_TRUE(goodbyes->unsaid().empty());
}

} // namespace
} // namespace ov::app::role_services_test
