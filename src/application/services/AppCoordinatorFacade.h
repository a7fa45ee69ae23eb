#pragma once

#include "application/services/SnapshotFacade.h"
#include "core/peer/Role.h"
#include "core/session/OnboardingStep.h"
#include "core/session/SessionEndCause.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>

namespace ov {

/// Where reopening the application leads.
enum class ReopenDestination { onboarding, settings, stage };

/// What the interface reads of the application's coordinator: the role, the onboarding flow that
/// is open, how often onboarding was asked for, whether an update relaunches the application and
/// whether logging out is offered.
struct AppCoordinatorSnapshot {
    std::optional<Role> role;
    std::optional<OnboardingFlow> onboarding;
    /// Grows each time onboarding is asked for, so an open onboarding window can come forward again.
    std::int64_t onboardingRequests = 0;
    bool isRelaunchingForUpdate = false;
    bool offersLogOut = false;
    /// The open onboarding keeps the display from being advertised: no computer can find it yet.
    bool onboardingHoldsAdvertising = false;

    /// Onboarding while a flow is open; else the stage for the display role; else the settings.
    ReopenDestination reopenDestination() const {
        if (onboarding) {
            return ReopenDestination::onboarding;
        }
        return role == Role::display ? ReopenDestination::stage : ReopenDestination::settings;
    }
    friend bool operator==(const AppCoordinatorSnapshot&, const AppCoordinatorSnapshot&) = default;
};

/// The interface's view of the running role and its way to end it.
class AppCoordinatorFacade : public SnapshotFacade<AppCoordinatorSnapshot> {
public:
    /// Ends every session with `ending` and stops the role; returns once the computers were told.
    virtual asio::awaitable<void> prepareToQuit(SessionEndCause ending) = 0;
};

} // namespace ov
