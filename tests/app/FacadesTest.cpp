/*
 * These tests check what the live facades show the user interface and what they pass on.
 * Coroutines run on the threads of an IoRuntime while the test thread waits for their result. The
 * coordinator also needs a main queue, which the test pumps by hand before it expects a changed
 * snapshot. In both runtime tests the work is finished before the runtime is stopped and joined.
 */
#include "app/ApplicationStateController.h"
#include "app/LiveAboutFacade.h"
#include "app/LiveAppCoordinatorFacade.h"

#include "core/concurrency/IoRuntime.h"
#include "ports/testing/FakeSettingsStore.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <thread>

namespace ov::app::facades_test {
namespace {

using namespace std::chrono_literals;

// Runs a coroutine on the runtime and blocks the calling thread until it is done. Call it from
// outside the runtime: on a runtime with one thread, the coroutine would wait for the very thread
// that is blocked here.
template <class T>
T facadeRun(IoRuntime& runtime, asio::awaitable<T> awaitable) {
    auto future = asio::co_spawn(runtime.executor(), std::move(awaitable), asio::use_future);
    // The limit turns a coroutine that never finishes into a failed test instead of a hung run.
    if (future.wait_for(20s) != std::future_status::ready) {
        throw std::runtime_error("timed out");
    }
    // get() also rethrows an exception that left the coroutine, so a failure inside it reaches the
    // test.
    return future.get();
}

TEST(LiveAboutFacade, ShowsTheVersionUncheckedAndOpensTheWebsite) {
    std::vector<std::string> opened;
    LiveAboutFacade about(*AppVersion::parse("2.1", "345"), {}, "https://orvane.example/",
                          [&](const std::string& address, std::function<void(bool)> done) {
                              // The opener stands in for the desktop: it notes the address and
                              // reports success at once, before it returns.
                              opened.push_back(address);
                              done(true);
                          });
    EXPECT_EQ(about.snapshot().version.description(), "2.1 (345)");
    EXPECT_EQ(about.snapshot().update, UpdateStatus::notChecked());
    IoRuntime runtime{1};
    runtime.start();
    facadeRun(runtime, about.checkForUpdates());
    facadeRun(runtime, about.openWebsite());
    runtime.stop();
    runtime.join();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://orvane.example/"}));
    EXPECT_EQ(about.snapshot().update, UpdateStatus::notChecked()) << "no update service here";
}

TEST(AppCoordinatorSnapshot, ReopeningLeadsToOnboardingThenTheStageOfTheDisplayElseTheSettings) {
    struct Case {
        std::optional<Role> role;
        std::optional<OnboardingFlow> onboarding;
        ReopenDestination expected;
    };
    // The first row has both a display role and an onboarding flow, and onboarding wins. Without a
    // flow the display goes to its stage, while a computer and a program with no role yet both go
    // to the settings.
    for (const auto& [role, onboarding, expected] : std::vector<Case>{
             {Role::display, OnboardingFlow::firstRun, ReopenDestination::onboarding},
             {Role::display, std::nullopt, ReopenDestination::stage},
             {Role::computer, std::nullopt, ReopenDestination::settings},
             {std::nullopt, std::nullopt, ReopenDestination::settings},
         }) {
        AppCoordinatorSnapshot snapshot;
        snapshot.role = role;
        snapshot.onboarding = onboarding;
        EXPECT_EQ(snapshot.reopenDestination(), expected);
    }
}

TEST(LiveAppCoordinatorFacade, FollowsTheRoleAndHandsTheQuitCauseToTheRole) {
    IoRuntime runtime{2};
    runtime.start();
    auto settings = std::make_shared<testing::FakeSettingsStore>();
    auto state = facadeRun(runtime, ApplicationStateController::load(runtime.executor(), settings));
    ManualMainQueue main;
    // Declared outside the block below because the quit handler holds a reference to it and the
    // coordinator must not outlive it.
    std::vector<SessionEndCause> causes;
    {
        // The block ends the coordinator's life while the runtime it was given still runs and the
        // state controller still exists.
        LiveAppCoordinatorFacade coordinator(
            state,
            [&](SessionEndCause cause) -> asio::awaitable<void> {
                causes.push_back(cause);
                co_return;
            },
            main, runtime.executor());
        EXPECT_FALSE(coordinator.snapshot().role);
        facadeRun(runtime, state->completeOnboarding(Role::display));
        const auto until = std::chrono::steady_clock::now() + 10s;
        // The new role reaches the snapshot through work that this thread has to pump, and it may
        // be posted a little later. The loop therefore pumps again every 5 ms, and after 10 s it
        // gives up and lets the check below fail.
        while (coordinator.snapshot().role != Role::display && std::chrono::steady_clock::now() < until) {
            main.pump();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(coordinator.snapshot().role, Role::display);
        EXPECT_EQ(coordinator.snapshot().reopenDestination(), ReopenDestination::stage);
        EXPECT_FALSE(coordinator.snapshot().isRelaunchingForUpdate);
        coordinator.relaunchingForUpdate(true);
        EXPECT_TRUE(coordinator.snapshot().isRelaunchingForUpdate) << "the update engine relaunches the program";
        coordinator.relaunchingForUpdate(false);
        EXPECT_FALSE(coordinator.snapshot().isRelaunchingForUpdate) << "the announced relaunch did not happen";
        facadeRun(runtime, coordinator.prepareToQuit(SessionEndCause::signingOut));
        facadeRun(runtime, coordinator.stop());
    }
    // Exactly one entry is expected: prepareToQuit hands its cause over once, and stop() adds
    // none.
    EXPECT_EQ(causes, (std::vector<SessionEndCause>{SessionEndCause::signingOut}));
    // The controller was loaded on the runtime's executor, so the test gives up its reference
    // before that runtime is stopped.
    state.reset();
    runtime.stop();
    runtime.join();
}

} // namespace
} // namespace ov::app::facades_test
