#pragma once

#include "presentation/settings/AdvancedSettingsViewState.h"
#include "ui/settings/ConnectSettingsPage.h"

#include "application/services/PublishedSnapshot.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace ov::presentation {
class AdvancedSettingsViewModel;
}

namespace ov::ui {

class ConnectBusyButton;
class ConnectBusyPopUp;
class ConnectBusySwitch;
class ConnectFormItem;
class ConnectFormRow;
class ConnectFormSection;
class ConnectSpinner;
class ConnectStageLayoutSection;

/// The Advanced tab of the display: the stage layout, encryption, the listening port, the
/// statistics overlay, the log level, the connected computers' versions and the diagnostic actions
/// (show the logs, export diagnostics, reset everything after a confirmation), plus a reset of the
/// Advanced values. The form is built once; every state updates it in place. The port field keeps
/// what the user typed until a different port is committed: a render rewrites it only when the
/// committed value changed. Main thread only.
class ConnectAdvancedPage final : public ConnectSettingsPage {
public:
    explicit ConnectAdvancedPage(std::shared_ptr<presentation::AdvancedSettingsViewModel> model);
    ~ConnectAdvancedPage() override;

    void build(QWidget& document) override;
    void appeared() override;

    ConnectBusyButton* reset() const noexcept { return reset_; }
    ConnectBusySwitch* encryption() const noexcept { return encryption_; }
    QLineEdit* portField() const noexcept { return portField_; }
    ConnectSpinner* portBusy() const noexcept { return portBusy_; }
    ConnectBusySwitch* statistics() const noexcept { return statistics_; }
    ConnectBusyPopUp* logLevel() const noexcept { return logLevel_; }
    ConnectStageLayoutSection* stageLayout() const noexcept { return stageLayout_.get(); }
    ConnectFormRow* portRow() const noexcept { return portRow_; }
    const std::vector<ConnectFormRow*>& versionRows() const noexcept { return versionRows_; }
    std::vector<ConnectBusyButton*> diagnosticButtons() const;
    std::vector<std::string> portsInUse() const;

    /// What the port field's editing end sends (Return or leaving the field).
    void commitPort();

private:
    /// What a button asks of the model, which it holds weakly: the model may go before the button.
    std::function<void()> onModel(void (*operation)(presentation::AdvancedSettingsViewModel&)) const;
    void buildEncryption();
    void buildPort();
    void buildDiagnostics();
    void render(const presentation::AdvancedSettingsViewState& state);
    void renderPort(const presentation::AdvancedSettingsViewState& state);
    void renderActions(const presentation::AdvancedSettingsViewState& state);
    void askToResetAll(const presentation::AdvancedSettingsViewState& state);
    void showVersions();
    static constexpr int portFieldTextInset = 4;
    /// Above its titled sections and its header: the page holds more groups than the others, and
    /// with three computers' versions listed it must still fit a laptop's screen under a title bar.
    static constexpr int titledSectionSpacing = 12;
    static constexpr int headerTop = 6;

    std::shared_ptr<presentation::AdvancedSettingsViewModel> model_;
    ConnectBusyButton* reset_;
    ConnectBusySwitch* encryption_;
    QWidget* portsInUse_;
    QVBoxLayout* portsInUseColumn_;
    QLineEdit* portField_;
    ConnectSpinner* portBusy_;
    ConnectBusySwitch* statistics_;
    ConnectBusyPopUp* logLevel_;
    std::unique_ptr<ConnectStageLayoutSection> stageLayout_;
    QWidget* diagnosticActions_;
    QHBoxLayout* diagnosticRow_;
    ConnectFormRow* encryptionRow_ = nullptr;
    ConnectFormRow* portRow_ = nullptr;
    ConnectFormSection* diagnostics_ = nullptr;
    ConnectFormItem* actionsRow_ = nullptr;
    /// The item of the diagnostics group that holds the version rows, one below the other.
    std::vector<ConnectFormRow*> versionRows_;
    std::vector<presentation::AdvancedSettingsViewState::PeerVersion> shownVersions_;
    SnapshotSubscription subscription_;
    std::string committedPort_;
    bool isAskingToReset_ = false;
    std::shared_ptr<ConnectAdvancedPage*> self_;
};

} // namespace ov::ui
