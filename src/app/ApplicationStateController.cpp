/*
 * Keeps the application state in memory, publishes its changes and writes them to the settings
 * store. Apart from `restore`, the updating methods hand a small edit to `change`, which runs it
 * on the actor's strand against a copy and compares the result with the old state. `restore` skips
 * that comparison.
 */
#include "app/ApplicationStateController.h"

namespace ov::app {

ApplicationStateController::ApplicationStateController(asio::any_io_executor executor,
                                                       std::shared_ptr<SettingsStore> settings, ApplicationState initial)
    : Actor(executor), state(std::move(initial)), settings_(std::move(settings)) {}

asio::awaitable<std::shared_ptr<ApplicationStateController>>
ApplicationStateController::load(asio::any_io_executor executor, std::shared_ptr<SettingsStore> settings) {
    // The read finishes before the controller exists, so nobody can observe a state that has not
    // been loaded. `settings` is moved only after this use.
    auto stored = co_await settings->applicationState();
    co_return std::make_shared<ApplicationStateController>(std::move(executor), std::move(settings), std::move(stored));
}

// Returns the state from before the edit, whether or not the edit changed anything; most callers
// ignore it.
template <class Change>
asio::awaitable<ApplicationState> ApplicationStateController::change(Change body) {
    // Not a coroutine, for the reason `restore` gives.
    auto self = shared_from_this();
    // The job owns `self`, so the controller lives until the store has finished, even if the
    // caller lets go of it.
    return onStrand([self, body = std::move(body)]() mutable -> asio::awaitable<ApplicationState> {
        const ApplicationState before = self->state.value();
        ApplicationState after = before;
        body(after);
        // Confirming the same role and resume step twice stops here the second time. On a real
        // change, subscribers are told before the write is awaited.
        if (after != before) {
            self->state.publish(after);
            co_await self->settings_->setApplicationState(after);
        }
        co_return before;
    });
}

asio::awaitable<void> ApplicationStateController::setResumeStep(std::optional<OnboardingStep> step,
                                                                std::optional<ComputerSetupGoal> goal) {
    co_await change([=](ApplicationState& state) {
        state.resumeStep = step;
        state.setupGoal = goal;
    });
}

asio::awaitable<void> ApplicationStateController::confirmRole(Role role, std::optional<OnboardingStep> resumingAt) {
    co_await change([=](ApplicationState& state) {
        state.role = role;
        state.resumeStep = resumingAt;
    });
}

asio::awaitable<void> ApplicationStateController::changeRole(Role role) {
    co_await change([=](ApplicationState& state) {
        // Returning early leaves the copy untouched, so the resume step survives and `change`
        // finds no difference.
        if (state.role == role) {
            return;
        }
        state.role = role;
        // A role whose onboarding is complete clears the resume step; for another one, onboarding
        // resumes at the role step.
        state.resumeStep = state.hasCompletedOnboarding(role) ? std::nullopt : std::optional(OnboardingStep::role);
    });
}

asio::awaitable<void> ApplicationStateController::confirmDisplayStart(DisplayStartChoice start,
                                                                      std::optional<OnboardingStep> resumingAt) {
    co_await change([=](ApplicationState& state) {
        state.displayStart = start;
        state.resumeStep = resumingAt;
    });
}

asio::awaitable<void> ApplicationStateController::completeOnboarding(Role role) {
    co_await change([=](ApplicationState& state) {
        state.role = role;
        // Roles onboarded earlier stay in the set, which is what lets `changeRole` go back to one
        // without repeating its onboarding.
        state.onboardedRoles.insert(role);
        state.resumeStep.reset();
    });
}

asio::awaitable<ApplicationState> ApplicationStateController::completeOnboardingStartingAtPowerOn() {
    // All four fields change in one edit, so they are published and stored together, and the
    // returned state is enough for `restore` to undo them.
    co_return co_await change([](ApplicationState& state) {
        state.role = Role::display;
        state.resumeStep.reset();
        state.onboardedRoles.insert(Role::display);
        state.displayStart = DisplayStartChoice::atPowerOn;
    });
}

asio::awaitable<void> ApplicationStateController::restore(ApplicationState previous) {
    // Not a coroutine: GCC 12 may destroy a temporary of a co_await expression twice, and this one
    // holds the controller.
    auto self = shared_from_this();
    return onStrand([self, previous = std::move(previous)]() mutable -> asio::awaitable<void> {
        // Publishing comes first because the next line moves `previous` away.
        self->state.publish(previous);
        co_await self->settings_->setApplicationState(std::move(previous));
    });
}

} // namespace ov::app
