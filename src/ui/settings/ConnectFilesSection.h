#pragma once

#include "presentation/settings/GeneralSettingsViewState.h"

#include <memory>
#include <vector>

namespace ov::presentation {
class GeneralSettingsViewModel;
}

namespace ov::ui {

class ConnectBusyButton;
class ConnectBusySwitch;
class ConnectForm;
class ConnectFormRow;
class ConnectFormSection;

/// The General page's file-sharing group: sharing on or off, external disks (only while sharing
/// is on), and the approved computers with a Remove button each. The computers' rows are rebuilt
/// only when the list (or a removing flag) changes. Main thread only.
class ConnectFilesSection {
public:
    ConnectFilesSection(std::shared_ptr<presentation::GeneralSettingsViewModel> model, ConnectForm& form);

    void render(const presentation::DisplayFilesGroupState& files);

    ConnectFormSection* section() const noexcept { return section_; }
    ConnectBusySwitch* shareSwitch() const noexcept { return shareSwitch_; }
    ConnectBusySwitch* disksSwitch() const noexcept { return disksSwitch_; }
    ConnectFormRow* allowedTitle() const noexcept { return allowedTitle_; }
    struct ComputerRow {
        ConnectFormRow* row;
        ConnectBusyButton* remove;
    };
    const std::vector<ComputerRow>& computerRows() const noexcept { return computerRows_; }

private:
    ConnectBusySwitch* shareSwitch_;
    ConnectBusySwitch* disksSwitch_;
    std::vector<ComputerRow> computerRows_;
    std::weak_ptr<presentation::GeneralSettingsViewModel> model_;
    ConnectFormSection* section_;
    ConnectFormRow* allowedTitle_;
    std::vector<presentation::DisplayFilesGroupState::Computer> shownComputers_;
};

} // namespace ov::ui
