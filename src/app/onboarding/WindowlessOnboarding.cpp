/*
 * Drives a first run without a window by reacting to published snapshots. Each suitable snapshot
 * starts an inner loop that presses until goOnWithoutWindow returns false, and the outer loop then
 * waits for the next change, such as a step becoming ready to continue.
 */
#include "app/onboarding/WindowlessOnboarding.h"

#include "application/services/StateBroadcast.h"

#include <asio/use_awaitable.hpp>

namespace ov::app {

namespace {

/// Goes on from the shown step; false once pressing changed nothing or there is nothing to press.
asio::awaitable<bool> goOnWithoutWindow(OnboardingFacade& facade) {
    // Taken afresh, because the snapshot that woke the loop may be outdated after earlier presses.
    const auto snapshot = facade.snapshot();
    if (snapshot.flow != OnboardingFlow::firstRun) {
        co_return false;
    }
    switch (snapshot.step()) {
    case OnboardingStep::waiting:
        co_return false;
    case OnboardingStep::cable:
        if (snapshot.canContinue) {
            co_await facade.goToNextStep();
        } else {
            co_await facade.useNetworkInstead();
        }
        break;
    default:
        if (!snapshot.canContinue) {
            co_return false;
        }
        co_await facade.goToNextStep();
        break;
    }
    // An unchanged snapshot means the press had no effect; returning false then keeps the caller
    // from pressing forever.
    co_return facade.snapshot() != snapshot;
}

} // namespace

Task<void> WindowlessOnboarding::run(const asio::any_io_executor& executor, std::shared_ptr<OnboardingFacade> facade,
                                     std::shared_ptr<LogSink> log) {
    return spawnTask(executor, [facade, log]() -> asio::awaitable<void> {
        // The facade publishes synchronously on its executor, where this task subscribes; its
        // changes reach the loop through a stream.
        StateBroadcast<OnboardingSnapshot> changes(facade->snapshot());
        auto stream = changes.stream();
        // The callback refers to changes, so the subscription is declared after it and is
        // destroyed first.
        const auto subscription =
            facade->snapshots().subscribe([&changes](const OnboardingSnapshot& snapshot) { changes.publish(snapshot); });
        bool hasSaid = false;
        while (auto snapshot = co_await stream.next(asio::use_awaitable)) {
            // Skipped rather than ended, since a later snapshot can show a first run step again.
            if (snapshot->flow != OnboardingFlow::firstRun || snapshot->step() == OnboardingStep::waiting) {
                continue;
            }
            if (!hasSaid) {
                hasSaid = true;
                log->info(LogCategory::onboarding,
                          "there is no onboarding window: the first run goes on by itself to the waiting step");
            }
            while (co_await goOnWithoutWindow(*facade)) {
            }
        }
    });
}

} // namespace ov::app
