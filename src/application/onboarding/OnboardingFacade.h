#pragma once

#include "application/onboarding/OnboardingSnapshot.h"
#include "application/services/SnapshotFacade.h"
#include "core/account/PrivilegedPrompt.h"
#include "core/identity/Identifier.h"
#include "core/quality/QualityLevel.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <asio/awaitable.hpp>

namespace ov {

/// The onboarding window's only way to the onboarding: the current snapshot, its changes, and every
/// intent of the user. No intent returns a value or fails; the caller learns its effect from the
/// snapshots that follow. Called on the onboarding's executor (its main strand); an asynchronous
/// intent's work goes on to its end even when the awaiting caller is cancelled.
///
/// The steps of the computer role (link choice, display search and choice, speed test, sound,
/// camera, remote access, done) are part of the same interface; this program never shows them.
class OnboardingFacade : public SnapshotFacade<OnboardingSnapshot> {
public:
    /// A page of `step` became visible (analytics).
    virtual void appeared(OnboardingStep step) = 0;
    virtual void chooseRole(Role role) = 0;
    virtual void chooseDisplayStart(DisplayStartChoice choice) = 0;
    virtual void chooseConnection(ConnectionChoice choice) = 0;
    virtual asio::awaitable<void> goToNextStep() = 0;
    virtual asio::awaitable<void> goToPreviousStep() = 0;
    virtual asio::awaitable<void> setUpDisplayLater() = 0;
    virtual asio::awaitable<void> useForRemoteControl() = 0;
    virtual asio::awaitable<void> finishForAddingDevice() = 0;
    virtual asio::awaitable<void> requestScreenRecording() = 0;
    virtual asio::awaitable<void> requestLocalNetworkAccess() = 0;
    virtual asio::awaitable<void> requestAccessibility() = 0;
    virtual asio::awaitable<void> relaunchApp() = 0;
    virtual asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) = 0;
    virtual asio::awaitable<void> useNetworkInstead() = 0;
    virtual asio::awaitable<void> searchAgain() = 0;
    virtual asio::awaitable<void> chooseDisplay(InstallationID display) = 0;
    virtual asio::awaitable<void> testConnectionAgain() = 0;
    virtual asio::awaitable<void> chooseQuality(QualityLevel level) = 0;
    virtual asio::awaitable<void> continueFromSound(PrivilegedPrompt prompt) = 0;
    virtual asio::awaitable<void> chooseSound(bool on) = 0;
    virtual asio::awaitable<void> chooseMicrophone(bool on) = 0;
    virtual asio::awaitable<void> turnOnCamera() = 0;
    virtual asio::awaitable<void> requestDesktopControlPermission() = 0;
    virtual asio::awaitable<void> setSharesFiles(bool on) = 0;
    virtual asio::awaitable<void> setOpensAtLogin(bool on) = 0;
    virtual asio::awaitable<void> moveToInstalledPlace() = 0;
    /// The onboarding window was closed by the user.
    virtual void windowClosed() = 0;
};

} // namespace ov
