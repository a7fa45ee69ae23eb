#pragma once

#include "app/ApplicationStateController.h"
#include "application/files/DisplayFileSharing.h"
#include "application/services/ProductAnalytics.h"
#include "application/services/PublishedSnapshot.h"
#include "application/settings/GeneralSettingsFacade.h"
#include "application/settings/ReloadSequence.h"
#include "application/settings/SettingsController.h"
#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace ov::app {

/// The General settings tab over the settings controller, the application state and file sharing.
/// It follows every settings change, the application state, the approved computers and the
/// program becoming active again; each of them, each appearance of the tab and each intent that
/// changed something makes it read its whole snapshot again, and only the newest finished read
/// publishes. Three facts are decided once at start from this machine's system and kept: whether
/// the computer role may be chosen, the role suggested for this machine and how the system's
/// settings application is named.
///
/// The computer role's accessibility control and known displays and the Display account are not
/// part of this program: the window-return, keyboard-and-mouse and Display account groups stay
/// absent.
///
/// Threads: every member is called on `executor` (a strand); made with `make`; its observation tasks
/// hold it weakly and end with it. It writes no log line.
class LiveGeneralSettingsFacade final : public GeneralSettingsFacade,
                                        public std::enable_shared_from_this<LiveGeneralSettingsFacade> {
public:
    struct Parts {
        std::shared_ptr<ApplicationStateController> applicationState;
        SettingsController& settings;
        SystemSettingsOpener& systemSettings;
        SystemInformationProvider& systemInformation;
        SystemEventSource& systemEvents;
        ProductAnalytics& analytics;
        bool hasVirtualDisplayInterface = false;
        /// None: the role has no file sharing.
        std::shared_ptr<DisplayFileSharing> files;
    };

    /// The oldest system the computer role runs on.
    static constexpr SystemVersion computerRoleMinimum{14, 0, 0};

    static std::shared_ptr<LiveGeneralSettingsFacade> make(asio::any_io_executor executor, Parts parts);

    /// Decides the system facts, publishes the first read, then follows its streams.
    asio::awaitable<void> start();

    const GeneralSettingsSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<GeneralSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    void appeared() override;

    asio::awaitable<void> changeRole(Role role) override;
    asio::awaitable<void> setOpensAtLogin(bool on) override;
    asio::awaitable<void> moveToInstalledPlace() override;
    asio::awaitable<void> setShowsMenuBarItem(bool on) override;
    asio::awaitable<void> setReturnsWindows(bool on) override;
    asio::awaitable<void> setKeyboardMouse(bool on, InstallationID display) override;
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override;
    asio::awaitable<std::optional<std::filesystem::path>> showLoginItems() override;
    asio::awaitable<void> setUpDisplayAccount() override;
    asio::awaitable<void> stopUsingDisplayAccount(PrivilegedPrompt prompt) override;
    asio::awaitable<void> setSharesFiles(bool on) override;
    asio::awaitable<void> setSharesExternalDisks(bool on) override;
    asio::awaitable<void> removeAllowedComputer(AllowedComputer computer) override;

    const ReloadSequence& reloads() const noexcept { return reloads_; }
    std::optional<Role> suggestedRole() const noexcept { return suggestedRole_; }

    /// The three facts of `start`, from the system's description.
    static ComputerRoleAvailability computerAvailability(const SystemInformation& system, bool hasVirtualDisplayInterface);
    static std::optional<Role> suggestedRole(const SystemInformation& system, const ComputerRoleAvailability& availability);

private:
    LiveGeneralSettingsFacade(asio::any_io_executor executor, Parts parts);

    Role shownRole() const;
    GeneralSettingsSnapshot startingSnapshot() const;
    asio::awaitable<void> reload();
    asio::awaitable<std::optional<DisplayFilesSettings>> displayFilesSettings();
    /// Runs `change` to its end, then one reload. Not a coroutine.
    template <class Change>
    asio::awaitable<void> changeThenReload(Change change);
    template <class Value>
    asio::awaitable<void> write(const SettingDefinition<Value, GlobalSettingScope>& definition, Value value);

    const asio::any_io_executor executor_;
    Parts parts_;
    PublishedSnapshot<GeneralSettingsSnapshot> published_;
    ComputerRoleAvailability computerAvailability_ = ComputerRoleAvailability::available();
    std::optional<Role> suggestedRole_;
    SettingsAppStyle settingsApp_ = SettingsAppStyle::systemSettings;
    ReloadSequence reloads_;
    std::vector<Task<void>> observations_;
};

} // namespace ov::app
