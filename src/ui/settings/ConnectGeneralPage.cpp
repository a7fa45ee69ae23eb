/*
 * Shows the login item and the file-sharing group on one settings page and carries the user's
 * changes back to the view model. `build` creates the rows and then subscribes to the model's
 * states; from there `render` is the one place that updates the controls. The handlers call the
 * model and leave the controls alone, so what they change comes back as a new state. Questions the
 * model raises go through `ConnectAlerts::confirm`, whose answer returns to the model as a confirm
 * or a cancel.
 */
#include "ui/settings/ConnectGeneralPage.h"

#include "presentation/settings/GeneralSettingsViewModel.h"
#include "text/CommonWording.h"
#include "text/SettingsWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/form/ConnectForm.h"
#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormRow.h"
#include "ui/form/ConnectFormSection.h"
#include "ui/settings/ConnectAlerts.h"
#include "ui/settings/ConnectFilesSection.h"

#include <QHBoxLayout>

namespace ov::ui {

using presentation::OpenAtLoginPresentation;

// The action button starts with an empty title and a handler that does nothing; `render` gives it
// both before it shows it for an action.
ConnectGeneralPage::ConnectGeneralPage(std::shared_ptr<presentation::GeneralSettingsViewModel> model)
    : model_(std::move(model)), loginSwitch_(new ConnectBusySwitch(SettingsWording::openAtLoginTitle())),
      action_(new ConnectBusyButton(presentation::TitledAction("", true, false, std::nullopt, [] {}),
                                    ConnectBusyButton::Style::standard)),
      self_(std::make_shared<ConnectGeneralPage*>(this)) {}

// Clears the pointer the subscription's callback looks through before cancelling, so a state
// arriving during destruction finds no page to render.
ConnectGeneralPage::~ConnectGeneralPage() {
    *self_ = nullptr;
    subscription_.cancel();
}

void ConnectGeneralPage::build(QWidget& document) {
    ConnectSettingsPage::build(document);
    auto* controls = new QWidget();
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    row->addWidget(loginSwitch_, 0, Qt::AlignVCenter);
    auto* section = new ConnectFormSection(std::nullopt, std::nullopt);
    form().add(section, false);
    loginItem_ = new ConnectFormRow(SettingsWording::openAtLoginTitle(), std::nullopt, controls);
    section->group()->add(loginItem_);
    std::weak_ptr<presentation::GeneralSettingsViewModel> weakModel = model_;
    loginSwitch_->onChange = [weakModel](bool on) {
        if (const auto model = weakModel.lock()) {
            model->setOpensAtLogin(on);
        }
    };
    // `render` dereferences `loginItem_` and `files_`, so both must exist before the subscription
    // below can deliver a state.
    files_ = std::make_unique<ConnectFilesSection>(model_, form());
    std::weak_ptr<ConnectGeneralPage*> weak = self_;
    subscription_ = model_->states().subscribe([weak](const presentation::GeneralSettingsViewState& state) {
        if (const auto self = weak.lock(); self && *self) {
            (*self)->render(state);
        }
    });
}

void ConnectGeneralPage::appeared() { model_->appeared(); }

void ConnectGeneralPage::render(const presentation::GeneralSettingsViewState& state) {
    const auto& login = state.loginItem;
    loginItem_->setCaption(login.note);
    if (login.action) {
        const auto kind = *login.action;
        // Two of the actions share the move path: the same handler and the same busy flag. Any
        // other kind opens the login-items settings, so a new kind would land there unless it is
        // added here.
        const bool moves = kind == OpenAtLoginPresentation::Action::moveToInstalledPlace ||
                           kind == OpenAtLoginPresentation::Action::reopen;
        const std::string title = OpenAtLoginPresentation::title(kind);
        std::weak_ptr<presentation::GeneralSettingsViewModel> weakModel = model_;
        action_->update(presentation::TitledAction(title, true, moves ? state.isMoveBusy : state.isSystemSettingsBusy,
                                                   std::nullopt, [weakModel, moves] {
                                                       const auto model = weakModel.lock();
                                                       if (!model) {
                                                           return;
                                                       }
                                                       if (moves) {
                                                           model->moveToInstalledPlace();
                                                       } else {
                                                           model->openLoginItemsSettings();
                                                       }
                                                   }));
    }
    // Without an action the button keeps its last title and handler and is merely hidden.
    action_->setVisible(login.action.has_value());
    loginSwitch_->setVisible(login.control != OpenAtLoginPresentation::Control::hidden);
    loginSwitch_->setOn(login.control == OpenAtLoginPresentation::Control::on);
    loginSwitch_->setBusy(state.isLoginItemBusy);

    files_->section()->group()->setVisible(state.files.has_value());
    files_->section()->setVisible(state.files.has_value());
    if (state.files) {
        files_->render(*state.files);
    }

    // A state without a question forgets the last one, so the same question can be asked again
    // later. For example, states A, A, none, A show two alerts: the second A equals
    // `askedConfirmation_`, the last one does not.
    if (!state.confirmation) {
        askedConfirmation_.reset();
    } else if (state.confirmation != askedConfirmation_) {
        // Recorded before the alert is shown: without a window `confirm` runs its own event loop,
        // and a state delivered there must not ask the same question again.
        askedConfirmation_ = state.confirmation;
        const auto& asked = *state.confirmation;
        std::weak_ptr<presentation::GeneralSettingsViewModel> weakModel = model_;
        ConnectAlerts::confirm(window(), asked.title, asked.message, asked.confirmTitle, [weakModel](bool confirmed) {
            const auto model = weakModel.lock();
            if (!model) {
                return;
            }
            if (confirmed) {
                model->confirm();
            } else {
                // Closing the alert in any way but the confirm button arrives here too, so the
                // model hears of every ending while it lives.
                model->cancelConfirmation();
            }
        });
    }
    // Captions and hidden rows change the content's height, so the page is measured last.
    measure();
}

} // namespace ov::ui
