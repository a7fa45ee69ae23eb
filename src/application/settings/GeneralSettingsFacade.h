#pragma once

#include "application/services/SnapshotFacade.h"
#include "application/settings/GeneralSettingsSnapshot.h"
#include "core/account/PrivilegedPrompt.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>

namespace ov {

/// The General settings tab: its snapshot and intents. Every intent that changed something returns
/// once its change and the reload after it have finished; none throws, and a refused change shows
/// only as a snapshot that still holds the old value. Members are called on the facade's executor.
class GeneralSettingsFacade : public ScreenFacade<GeneralSettingsSnapshot> {
public:
    virtual asio::awaitable<void> changeRole(Role role) = 0;
    virtual asio::awaitable<void> setOpensAtLogin(bool on) = 0;
    virtual asio::awaitable<void> moveToInstalledPlace() = 0;
    virtual asio::awaitable<void> setShowsMenuBarItem(bool on) = 0;
    virtual asio::awaitable<void> setReturnsWindows(bool on) = 0;
    virtual asio::awaitable<void> setKeyboardMouse(bool on, InstallationID display) = 0;
    virtual asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) = 0;
    /// Opens the desktop's list of login items (its settings program, or the folder of autostart
    /// entries); answers that folder when nothing opened, so that the person can be told where to
    /// go, and none when something opened or there is no folder to name.
    virtual asio::awaitable<std::optional<std::filesystem::path>> showLoginItems() {
        co_await openSystemSettings(SystemSettingsPane::loginItems);
        co_return std::nullopt;
    }
    virtual asio::awaitable<void> setUpDisplayAccount() = 0;
    virtual asio::awaitable<void> stopUsingDisplayAccount(PrivilegedPrompt prompt) = 0;
    virtual asio::awaitable<void> setSharesFiles(bool on) = 0;
    virtual asio::awaitable<void> setSharesExternalDisks(bool on) = 0;
    virtual asio::awaitable<void> removeAllowedComputer(AllowedComputer computer) = 0;
};

} // namespace ov
