/*
 * Turns the facades of the running role into settings pages, wiring a new view model into each
 * page it returns. The window's controller calls `page` through its page maker when a tab has no
 * page yet, and keeps the result; a null result means it asks again later. General also reads a
 * shared list of computer names, which a subscription to the Advanced facade's snapshots fills.
 * `window` ties pages and controller together in both directions, and `windowWhenShown` puts that
 * work off until the first `show`.
 */
#include "ui/settings/ConnectSettingsPages.h"

#include "application/settings/AdvancedSettingsFacade.h"
#include "application/settings/GeneralSettingsFacade.h"
#include "application/settings/PermissionsSettingsFacade.h"
#include "presentation/settings/AboutViewModel.h"
#include "presentation/settings/AdvancedSettingsViewModel.h"
#include "presentation/settings/GeneralSettingsViewModel.h"
#include "presentation/settings/PermissionsSettingsViewModel.h"
#include "presentation/settings/SnapshotObservation.h"
#include "ui/settings/ConnectAboutPage.h"
#include "ui/settings/ConnectAdvancedPage.h"
#include "ui/settings/ConnectGeneralPage.h"
#include "ui/settings/ConnectPermissionsPage.h"

namespace ov::ui {

ConnectSettingsPages::ConnectSettingsPages(std::function<SettingsFacades()> facades,
                                           presentation::DiagnosticsExportDialogs exportDialogs, MainQueue& main,
                                           std::function<asio::any_io_executor()> work)
    : facades_(std::move(facades)), exportDialogs_(std::move(exportDialogs)), main_(main), work_(std::move(work)),
      self_(std::make_shared<ConnectSettingsPages*>(this)) {}

// Callbacks that still hold a weak reference find a null pointer from here on, so they do nothing.
ConnectSettingsPages::~ConnectSettingsPages() {
    *self_ = nullptr;
    // The follower's callback captures a bare `this` and writes `connectedComputers_`, so it is
    // stopped before the members go.
    connectedFollower_.cancel();
}

// `work_` is asked anew for every view model and must hold a function: unlike `facades_`, it is
// called without a check.
presentation::IntentEnvironment ConnectSettingsPages::environment() const { return {main_, work_()}; }

std::unique_ptr<ConnectSettingsPage> ConnectSettingsPages::page(SettingsTab tab) {
    // Taken once per call, so the checks below and the view model see the same facades.
    const SettingsFacades facades = facades_ ? facades_() : SettingsFacades{};
    switch (tab) {
    case SettingsTab::general: {
        if (!facades.general) {
            return nullptr;
        }
        // The flag keeps a second General page from subscribing again; both would share the one
        // list. Without an Advanced facade General is still made, over the list as it stands.
        if (facades.advanced && !isFollowingConnected_) {
            isFollowingConnected_ = true;
            // The connected computers' names, passed on only when the list changes.
            connectedFollower_ = presentation::observeSnapshots(
                facades.advanced->snapshots(), main_, [this](const AdvancedSettingsSnapshot& snapshot) {
                    std::vector<std::string> names;
                    for (const auto& peer : snapshot.connectedPeers) {
                        names.push_back(peer.name);
                    }
                    // Order and duplicates count: A, B followed by B, A is passed on, while a
                    // snapshot that again yields A, B is not.
                    if (names != connectedComputers_.value()) {
                        connectedComputers_.setValue(std::move(names));
                    }
                });
        }
        std::weak_ptr<ConnectSettingsPages*> weak = self_;
        auto model = presentation::GeneralSettingsViewModel::make(
            facades.general, connectedComputers_.publisher(),
            {.showPermissions =
                 [weak] {
                     // `selectTab` is looked up at the click, not copied here, because `window`
                     // may set it after this page was made.
                     if (const auto self = weak.lock(); self && *self) {
                         (*self)->selectTab(SettingsTab::permissions);
                     }
                 },
             .logOut = [] {},
             .reportLoginItemsNotShown = exportDialogs_.reportAutostartFolderNotShown},
            environment());
        return std::make_unique<ConnectGeneralPage>(std::move(model));
    }
    case SettingsTab::permissions:
        if (!facades.permissions) {
            return nullptr;
        }
        return std::make_unique<ConnectPermissionsPage>(
            presentation::PermissionsSettingsViewModel::make(facades.permissions, environment()));
    case SettingsTab::advanced:
        if (!facades.advanced) {
            return nullptr;
        }
        return std::make_unique<ConnectAdvancedPage>(presentation::AdvancedSettingsViewModel::make(
            facades.advanced, exportDialogs_, environment()));
    case SettingsTab::about:
        if (!facades.about) {
            return nullptr;
        }
        return std::make_unique<ConnectAboutPage>(presentation::AboutViewModel::make(facades.about, {}, environment()));
    default: return nullptr;
    }
}

namespace {

/// The settings window, made on its first `show` over the pages it is given.
class SettingsWindowWhenShown final : public SettingsPresenting {
public:
    SettingsWindowWhenShown(std::vector<SettingsTab> tabs, std::unique_ptr<ConnectSettingsPages> pages,
                            ConnectSettingsWindowController::Options options)
        : tabs_(std::move(tabs)), pages_(std::move(pages)), options_(std::move(options)) {}

    void show(std::optional<SettingsTab> tab, QScreen* screen) override {
        if (!window_) {
            // The three members are moved from here and hold nothing usable afterwards; `window_`
            // being set is what keeps later calls off them.
            window_ = ConnectSettingsPages::window(std::move(tabs_), std::move(pages_), std::move(options_));
        }
        window_->show(tab, screen);
    }
    void close() override {
        if (window_) {
            window_->close();
        }
    }

private:
    std::vector<SettingsTab> tabs_;
    std::unique_ptr<ConnectSettingsPages> pages_;
    ConnectSettingsWindowController::Options options_;
    std::unique_ptr<ConnectSettingsWindowController> window_;
};

} // namespace

// If the window is never shown, the pages object is destroyed with the returned presenter and no
// page is ever made.
std::unique_ptr<SettingsPresenting> ConnectSettingsPages::windowWhenShown(std::vector<SettingsTab> tabs,
                                                                         std::unique_ptr<ConnectSettingsPages> pages,
                                                                         ConnectSettingsWindowController::Options options) {
    return std::make_unique<SettingsWindowWhenShown>(std::move(tabs), std::move(pages), std::move(options));
}

std::unique_ptr<ConnectSettingsWindowController> ConnectSettingsPages::window(
    std::vector<SettingsTab> tabs, std::unique_ptr<ConnectSettingsPages> pages,
    ConnectSettingsWindowController::Options options) {
    // Taken before the move below empties `pages`, which must not be null; the object itself stays
    // where it is on the heap.
    ConnectSettingsPages& made = *pages;
    // The controller's constructor displays its first tab, so `page` already runs in here, while
    // `selectTab` is still the no-op.
    auto controller = std::make_unique<ConnectSettingsWindowController>(
        std::move(tabs), [pages = std::move(pages)](SettingsTab tab) { return pages->page(tab); }, std::move(options));
    // Returning the `unique_ptr` does not move the controller, so this address stays good for its
    // whole life.
    ConnectSettingsWindowController* window = controller.get();
    // The pages live as long as the window (its page maker owns them); the window outlives every
    // call the pages make into it.
    made.selectTab = [window](SettingsTab tab) { window->select(tab); };
    return controller;
}

} // namespace ov::ui
