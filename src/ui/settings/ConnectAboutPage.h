#pragma once

#include "presentation/settings/AboutViewState.h"
#include "ui/settings/ConnectSettingsPage.h"

#include "application/services/PublishedSnapshot.h"
#include "ui/controls/ConnectBusyButton.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace ov::presentation {
class AboutViewModel;
}

namespace ov::ui {

class ConnectAcknowledgementsSheet;

/// The About tab: the program's icon, name and version, the state of its own updates with the
/// button that checks for or installs one, its web address, the legal line and the link to the
/// acknowledgements sheet, all from the About view model. Main thread only.
class ConnectAboutPage final : public ConnectSettingsPage {
public:
    explicit ConnectAboutPage(std::shared_ptr<presentation::AboutViewModel> model);
    ~ConnectAboutPage() override;

    void build(QWidget& document) override;
    std::optional<double> declaredHeight() const override;
    void appeared() override;

    QLabel* version() const noexcept { return version_; }
    QLabel* updateLine() const noexcept { return updateLine_; }
    ConnectBusyButton* updateButton() const noexcept { return updateButton_; }
    ConnectBusyButton* website() const noexcept { return website_; }
    /// What happened when no browser took the web address; hidden otherwise.
    QLabel* websiteProblem() const noexcept { return websiteProblem_; }
    ConnectBusyButton* acknowledgements() const noexcept { return acknowledgements_; }
    ConnectAcknowledgementsSheet* sheet() const noexcept { return sheet_.get(); }

private:
    static constexpr int websiteProblemGap = 4;
    void render(const presentation::AboutViewState& state);

    std::shared_ptr<presentation::AboutViewModel> model_;
    // Made without a parent and placed by `build`: what is never placed goes with the page.
    QPointer<QLabel> icon_;
    QPointer<QLabel> version_;
    QPointer<QLabel> updateLine_;
    QPointer<ConnectBusyButton> updateButton_;
    QPointer<ConnectBusyButton> website_;
    QPointer<QLabel> websiteProblem_;
    QPointer<ConnectBusyButton> acknowledgements_;
    QPointer<QWidget> column_;
    QVBoxLayout* columnLayout_;
    SnapshotSubscription subscription_;
    std::unique_ptr<ConnectAcknowledgementsSheet> sheet_;
    std::shared_ptr<ConnectAboutPage*> self_;
};

} // namespace ov::ui
