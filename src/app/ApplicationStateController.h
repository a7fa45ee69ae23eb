#pragma once

#include "application/services/StateBroadcast.h"
#include "core/concurrency/Actor.h"
#include "core/settings/ApplicationState.h"
#include "ports/store/SettingsStore.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace ov::app {

/// The persisted application state as one actor: the role, where onboarding resumes, the roles
/// already onboarded and the display-start choice. Every change publishes the new state on `state`
/// and then writes the whole state through the settings store, in the order the changes were asked
/// for; a change that leaves the state as it was publishes and writes nothing.
class ApplicationStateController final : public Actor, public std::enable_shared_from_this<ApplicationStateController> {
public:
    /// Reads the stored state once; `state` starts from it.
    static asio::awaitable<std::shared_ptr<ApplicationStateController>> load(asio::any_io_executor executor,
                                                                            std::shared_ptr<SettingsStore> settings);

    StateBroadcast<ApplicationState> state;

    asio::awaitable<void> setResumeStep(std::optional<OnboardingStep> step, std::optional<ComputerSetupGoal> goal);
    asio::awaitable<void> confirmRole(Role role, std::optional<OnboardingStep> resumingAt);
    /// Nothing when the stored role is `role` already; otherwise stores it, resuming onboarding at
    /// the role step unless that role's onboarding was completed.
    asio::awaitable<void> changeRole(Role role);
    asio::awaitable<void> confirmDisplayStart(DisplayStartChoice start, std::optional<OnboardingStep> resumingAt);
    /// Sets the role, adds it to the onboarded roles and clears the resume step.
    asio::awaitable<void> completeOnboarding(Role role);
    /// Completes the display's onboarding with the display starting at power-on; returns the state
    /// as it was before, so that it can be restored.
    asio::awaitable<ApplicationState> completeOnboardingStartingAtPowerOn();
    /// Publishes and stores `previous` as it is.
    asio::awaitable<void> restore(ApplicationState previous);

    ApplicationStateController(asio::any_io_executor executor, std::shared_ptr<SettingsStore> settings,
                               ApplicationState initial);

private:
    /// Applies `change` on the strand; publishes and stores the result when it differs.
    template <class Change>
    asio::awaitable<ApplicationState> change(Change body);

    std::shared_ptr<SettingsStore> settings_;
};

} // namespace ov::app
