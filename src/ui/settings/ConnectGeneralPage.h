#pragma once

#include "presentation/settings/GeneralSettingsViewState.h"
#include "ui/settings/ConnectSettingsPage.h"

#include "application/services/PublishedSnapshot.h"

#include <memory>
#include <optional>

namespace ov::presentation {
class GeneralSettingsViewModel;
}

namespace ov::ui {

class ConnectBusyButton;
class ConnectBusySwitch;
class ConnectFilesSection;
class ConnectFormRow;

/// The General tab: open at login with the fix its login item needs (open the login-items
/// settings, move the program into its installed place, reopen it from there), and the
/// file-sharing group. Every state from the view model updates the controls in place; a
/// confirmation the view model asks for is shown once per distinct question. Main thread only.
class ConnectGeneralPage final : public ConnectSettingsPage {
public:
    explicit ConnectGeneralPage(std::shared_ptr<presentation::GeneralSettingsViewModel> model);
    ~ConnectGeneralPage() override;

    void build(QWidget& document) override;
    void appeared() override;

    ConnectBusySwitch* loginSwitch() const noexcept { return loginSwitch_; }
    ConnectBusyButton* action() const noexcept { return action_; }
    ConnectFormRow* loginItem() const noexcept { return loginItem_; }
    ConnectFilesSection* files() const noexcept { return files_.get(); }

private:
    void render(const presentation::GeneralSettingsViewState& state);

    std::shared_ptr<presentation::GeneralSettingsViewModel> model_;
    ConnectBusySwitch* loginSwitch_;
    ConnectBusyButton* action_;
    ConnectFormRow* loginItem_ = nullptr;
    std::unique_ptr<ConnectFilesSection> files_;
    SnapshotSubscription subscription_;
    std::optional<presentation::GeneralSettingsViewState::Confirmation> askedConfirmation_;
    std::shared_ptr<ConnectGeneralPage*> self_;
};

} // namespace ov::ui
