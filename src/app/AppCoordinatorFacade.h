#pragma once

#include "application/services/SnapshotFacade.h"
#include "core/peer/Role.h"
#include "core/session/OnboardingStep.h"
#include "core/session/SessionEndCause.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>

namespace ov::app {

/// Where reopening the application leads.
enum class ReopenDestination { onboarding, settings, stage };

/// What the application's coordinator reads of the role: the role, the onboarding flow that is
/// open, how often onboarding was asked for, whether an update relaunches the application and
/// whether logging out is offered.
struct AppCoordinatorSnapshot {
    std::optional<Role> role;
    std::optional<OnboardingFlow> onboarding;
    std::int64_t onboardingRequests = 0;
    bool isRelaunchingForUpdate = false;
    bool offersLogOut = false;

    /// Onboarding while a flow is open; else the stage for the display role; else the settings.
    ReopenDestination reopenDestination() const {
        if (onboarding) {
            return ReopenDestination::onboarding;
        }
        return role == Role::display ? ReopenDestination::stage : ReopenDestination::settings;
    }
    friend bool operator==(const AppCoordinatorSnapshot&, const AppCoordinatorSnapshot&) = default;
};

/// The coordinator's view of the running role and its way to end it.
class AppCoordinatorFacade : public SnapshotFacade<AppCoordinatorSnapshot> {
public:
    /// Ends every session with `ending` and stops the role; returns once the computers were told.
    virtual asio::awaitable<void> prepareToQuit(SessionEndCause ending) = 0;
};

} // namespace ov::app
