#pragma once

#include "application/services/PublishedSnapshot.h"
#include "presentation/settings/DiagnosticsExportDialogs.h"
#include "presentation/settings/IntentRunner.h"
#include "ui/settings/ConnectSettingsWindowController.h"
#include "ui/shell/SettingsFacades.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::ui {

/// Makes the settings window's pages over the role's facades, each with its view model: General
/// (with the names of the connected computers, taken from the Advanced facade), Permissions (only
/// with a permissions facade), Advanced and About. A tab whose facade is not there yet, or that
/// this program has no page for, gets none, so the window asks again when it is shown next.
/// Main thread only.
class ConnectSettingsPages {
public:
    /// `facades` is asked each time a page is made (the role's facades arrive once it runs).
    ConnectSettingsPages(std::function<SettingsFacades()> facades, presentation::DiagnosticsExportDialogs exportDialogs,
                         MainQueue& main, std::function<asio::any_io_executor()> work);
    ~ConnectSettingsPages();

    std::unique_ptr<ConnectSettingsPage> page(SettingsTab tab);
    /// Shows a tab of the window; a no-op until the window replaces it.
    std::function<void(SettingsTab)> selectTab = [](SettingsTab) {};

    /// A window over these pages for the tabs of `tabs` (the display role's, with Permissions); the
    /// window owns the pages.
    static std::unique_ptr<ConnectSettingsWindowController> window(std::vector<SettingsTab> tabs,
                                                                   std::unique_ptr<ConnectSettingsPages> pages,
                                                                   ConnectSettingsWindowController::Options options = {});
    /// The same window, made when it is first shown: a program that starts need not build a window
    /// that may never open. `close` before the first show does nothing.
    static std::unique_ptr<SettingsPresenting> windowWhenShown(std::vector<SettingsTab> tabs,
                                                               std::unique_ptr<ConnectSettingsPages> pages,
                                                               ConnectSettingsWindowController::Options options = {});

private:
    presentation::IntentEnvironment environment() const;

    std::function<SettingsFacades()> facades_;
    presentation::DiagnosticsExportDialogs exportDialogs_;
    MainQueue& main_;
    std::function<asio::any_io_executor()> work_;
    PublishedSnapshot<std::vector<std::string>> connectedComputers_{std::vector<std::string>{}};
    SnapshotSubscription connectedFollower_;
    bool isFollowingConnected_ = false;
    std::shared_ptr<ConnectSettingsPages*> self_;
};

} // namespace ov::ui
