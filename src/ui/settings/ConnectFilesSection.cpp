/*
 * Fills one section of a settings form with two switches and a list of allowed computers, and
 * keeps it in step with the view model. The constructor lays out the fixed rows once; `render`
 * then pushes each state into them and replaces the computer rows when their list differs from the
 * last one shown. User actions go the other way, through handlers that call the model.
 */
#include "ui/settings/ConnectFilesSection.h"

#include "presentation/settings/GeneralSettingsViewModel.h"
#include "text/CommonWording.h"
#include "text/DisplayFilesWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/form/ConnectForm.h"
#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormRow.h"
#include "ui/form/ConnectFormSection.h"

namespace ov::ui {

ConnectFilesSection::ConnectFilesSection(std::shared_ptr<presentation::GeneralSettingsViewModel> model,
                                         ConnectForm& form)
    : shareSwitch_(new ConnectBusySwitch(DisplayFilesWording::shareTitle())),
      disksSwitch_(new ConnectBusySwitch(DisplayFilesWording::externalDisksTitle())), model_(model) {
    section_ = form.section(DisplayFilesWording::groupTitle(), std::nullopt);
    section_->group()->add(
        new ConnectFormRow(DisplayFilesWording::shareTitle(), DisplayFilesWording::shareCaption(), shareSwitch_));
    section_->group()->add(new ConnectFormRow(DisplayFilesWording::externalDisksTitle(), std::nullopt, disksSwitch_));
    allowedTitle_ = new ConnectFormRow(DisplayFilesWording::allowedComputersTitle(), std::nullopt, nullptr);
    section_->group()->add(allowedTitle_);
    // Both switch handlers hold the model weakly: once it is gone a change does nothing, and a
    // switch never keeps it alive.
    shareSwitch_->onChange = [weak = model_](bool on) {
        if (const auto model = weak.lock()) {
            model->setSharesFiles(on);
        }
    };
    disksSwitch_->onChange = [weak = model_](bool on) {
        if (const auto model = weak.lock()) {
            model->setSharesExternalDisks(on);
        }
    };
}

void ConnectFilesSection::render(const presentation::DisplayFilesGroupState& files) {
    shareSwitch_->setOn(files.sharesFiles);
    shareSwitch_->setBusy(files.isSharingBusy);
    disksSwitch_->setOn(files.sharesExternalDisks);
    disksSwitch_->setBusy(files.isDisksBusy);
    // With sharing off the disks switch still shows its own on or off value but is not requested
    // enabled.
    disksSwitch_->setEnabledRequested(files.sharesFiles);
    allowedTitle_->setCaption(files.computers.empty() ? std::optional(DisplayFilesWording::noComputers())
                                                      : std::nullopt);
    // An unchanged list keeps its rows and buttons, so a state that only moves a switch does not
    // replace a Remove button in use.
    if (files.computers == shownComputers_) {
        return;
    }
    shownComputers_ = files.computers;
    // The old rows leave the group while `computerRows_` still points to them; only then is the
    // vector cleared and refilled.
    for (const ComputerRow& shown : computerRows_) {
        section_->group()->remove(shown.row);
    }
    computerRows_.clear();
    for (const auto& entry : files.computers) {
        // A copy, because the button's handler runs long after `files` and its entries may be
        // gone.
        const AllowedComputer computer = entry.computer;
        auto* remove = new ConnectBusyButton(
            presentation::TitledAction(CommonWording::removeTitle(), true, entry.isRemoving, std::nullopt,
                                       [weak = model_, computer] {
                                           if (const auto model = weak.lock()) {
                                               model->removeAllowedComputer(computer);
                                           }
                                       }),
            ConnectBusyButton::Style::standard);
        auto* row = new ConnectFormRow(CommonWording::shortComputerName(computer.name),
                                       entry.caption.empty() ? std::nullopt : std::optional(entry.caption), remove);
        section_->group()->add(row);
        computerRows_.push_back({row, remove});
    }
}

} // namespace ov::ui
