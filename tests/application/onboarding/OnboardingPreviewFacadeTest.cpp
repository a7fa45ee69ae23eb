/*
 * Drives the preview facade through six calls and checks that it records each as an intent in call
 * order and republishes the snapshot it is handed. The plain calls run directly; the three
 * awaitable ones run in a coroutine that the step executor carries out in runReady. A subscriber
 * collects the step of each snapshot it is shown.
 */
#include "application/onboarding/OnboardingPreviewFacade.h"

#include "core/concurrency/StepExecutor.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

namespace ov::onboarding_preview_facade_test {
namespace {

using Intent = OnboardingPreviewFacade::Intent;

TEST(OnboardingPreviewFacade, RecordsEveryIntentInOrderAndShowsTheSnapshotItIsGiven) {
    StepExecutor step;
    OnboardingPreviewFacade facade(OnboardingSnapshot{});
    std::vector<OnboardingStep> seen;
    const auto subscription = facade.snapshots().subscribe([&](const OnboardingSnapshot& s) { seen.push_back(s.step()); });

    facade.appeared(OnboardingStep::welcome);
    facade.chooseRole(Role::display);
    asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
        co_await facade.goToNextStep();
        co_await facade.setSharesFiles(true);
        co_await facade.openSystemSettings(SystemSettingsPane::accessibilityPrivacy);
    }, asio::detached);
    // The coroutine has to finish before windowClosed is called, or WindowClosed would be recorded
    // ahead of the three awaited intents.
    step.runReady();
    facade.windowClosed();

    const std::vector<Intent> expected{{Intent::Appeared{OnboardingStep::welcome}},
                                       {Intent::ChooseRole{Role::display}},
                                       {Intent::GoToNextStep{}},
                                       {Intent::SetSharesFiles{true}},
                                       {Intent::OpenSystemSettings{SystemSettingsPane::accessibilityPrivacy}},
                                       {Intent::WindowClosed{}}};
    EXPECT_EQ(facade.receivedIntents, expected);

    OnboardingSnapshot cable;
    cable.content = {OnboardingCableStep{}};
    facade.setSnapshot(cable);
    EXPECT_EQ(facade.snapshot().step(), OnboardingStep::cable);
    // Welcome comes from the snapshot given at construction, cable from setSnapshot; the six
    // intents in between published nothing.
    EXPECT_EQ(seen, (std::vector<OnboardingStep>{OnboardingStep::welcome, OnboardingStep::cable}));
}

} // namespace
} // namespace ov::onboarding_preview_facade_test
