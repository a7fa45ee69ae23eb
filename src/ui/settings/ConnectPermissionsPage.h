#pragma once

#include "presentation/settings/PermissionsSettingsViewState.h"
#include "ui/settings/ConnectSettingsPage.h"

#include "application/services/PublishedSnapshot.h"

#include <memory>
#include <vector>

namespace ov::presentation {
class PermissionsSettingsViewModel;
}

namespace ov::ui {

class ConnectBusyButton;

/// The Permissions tab: one row per permission or condition the display needs, each with its
/// status, its fixing button or its switch, all from the view model, and under desktop control one
/// row per allowed computer with its Forget button; every state rebuilds the list. The link-local
/// repair is asked about once per request before it runs. Main thread only.
class ConnectPermissionsPage final : public ConnectSettingsPage {
public:
    explicit ConnectPermissionsPage(std::shared_ptr<presentation::PermissionsSettingsViewModel> model);
    ~ConnectPermissionsPage() override;

    void build(QWidget& document) override;
    std::optional<double> declaredHeight() const override;
    void appeared() override;
    void disappeared() override;

    const std::vector<ConnectBusyButton*>& actions() const noexcept { return actions_; }

private:
    void render(const presentation::PermissionsSettingsViewState& state);
    QWidget* trailing(const presentation::PermissionsSettingsViewState::Row& row,
                      const presentation::PermissionsSettingsViewState& state);
    ConnectBusyButton* button(const std::string& title, presentation::PermissionsSettingsIntent intent,
                              const presentation::PermissionsSettingsViewState& state);

    std::shared_ptr<presentation::PermissionsSettingsViewModel> model_;
    SnapshotSubscription subscription_;
    bool isAskingToRepair_ = false;
    std::vector<ConnectBusyButton*> actions_;
    std::optional<presentation::PermissionsSettingsViewState> shown_;
    std::shared_ptr<ConnectPermissionsPage*> self_;
};

} // namespace ov::ui
