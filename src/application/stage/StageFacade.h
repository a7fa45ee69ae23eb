#pragma once

#include "core/analytics/AnalyticsEvent.h"
#include "core/analytics/AnalyticsUserProperties.h"
#include "application/services/SnapshotFacade.h"
#include "application/stage/DesktopControlAnswers.h"
#include "application/stage/StageSnapshot.h"
#include "core/identity/Identifier.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <asio/awaitable.hpp>

namespace ov {

/// What the stage interface talks to: the current stage snapshot and the stage's intents. No
/// intent throws.
class StageFacade : public ScreenFacade<StageSnapshot> {
public:
    /// True when the desktop's settings program opened the pane; false when nothing opened, which
    /// the stage then tells the person.
    virtual asio::awaitable<bool> openSystemSettings(SystemSettingsPane pane) = 0;
    virtual asio::awaitable<void> retryAfterSafeStart() = 0;
    /// Whether the Display account was logged out.
    virtual asio::awaitable<bool> logOut(DisplayAccountLogOutOrigin origin) = 0;
    virtual void returnToFullScreen(InstallationID computer) = 0;
    /// The user's answer to the desktop-control question of that claim (`DesktopControlAsk::claim`).
    virtual asio::awaitable<void> answerDesktopControl(std::int64_t claim, bool allows) = 0;
    virtual asio::awaitable<void> wakeComputer(InstallationID computer) = 0;
};

/// The session registry, as the stage facade reaches it: wake a sleeping computer through its
/// session (nothing happens for a computer without one).
class ComputerWakeRequests {
public:
    virtual ~ComputerWakeRequests() = default;
    virtual asio::awaitable<void> wakeComputer(InstallationID computer) = 0;
};

} // namespace ov
