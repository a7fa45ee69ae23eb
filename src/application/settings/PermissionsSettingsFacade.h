#pragma once

#include "application/services/SnapshotFacade.h"
#include "application/settings/PermissionsSettingsSnapshot.h"
#include "core/account/PrivilegedPrompt.h"
#include "core/updates/ComputerRoleAvailability.h"
#include "ports/identity/ConnectionIdentity.h"

#include <asio/awaitable.hpp>

namespace ov {

/// The Permissions settings tab: its snapshot and intents. No intent throws or answers; what the
/// person or the system decided shows in later snapshots. Members are called on the facade's
/// executor.
class PermissionsSettingsFacade : public ScreenFacade<PermissionsSettingsSnapshot> {
public:
    virtual void disappeared() = 0;
    virtual asio::awaitable<void> requestScreenRecording() = 0;
    virtual asio::awaitable<void> requestAccessibility() = 0;
    virtual asio::awaitable<void> requestDesktopControl() = 0;
    /// Returns before the system's question is answered.
    virtual asio::awaitable<void> requestCamera() = 0;
    virtual asio::awaitable<void> requestMicrophone() = 0;
    virtual asio::awaitable<void> setSharesFiles(bool sharesFiles) = 0;
    virtual asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) = 0;
    virtual asio::awaitable<void> relaunchApp() = 0;
    virtual asio::awaitable<void> repairLinkLocalAddresses(PrivilegedPrompt prompt) = 0;
    /// Takes back the computer's allowance to control the desktop, ending the control it holds.
    virtual asio::awaitable<void> forgetDesktopControlComputer(PeerIdentityKey computer) = 0;
};

} // namespace ov
