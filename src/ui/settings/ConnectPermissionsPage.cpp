/*
 * Turns each state of the permissions view model into a fresh list of rows and sends button
 * presses and switch changes back as intents. `build` subscribes, and every state then goes
 * through `render`, which empties the form, asks `trailing` for the control that fits each row's
 * status, and measures the page. The state is kept in `shown_` because the page's height is
 * computed from its captions and footer rather than from the layout. The repair question is put
 * through `ConnectAlerts::confirm`.
 */
#include "ui/settings/ConnectPermissionsPage.h"

#include "presentation/settings/PermissionsSettingsViewModel.h"
#include "presentation/settings/SettingsLayout.h"
#include "text/CommonWording.h"
#include "text/PermissionsWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/form/ConnectForm.h"
#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormItem.h"
#include "ui/form/ConnectFormSection.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectViews.h"
#include "ui/settings/ConnectAlerts.h"
#include "ui/settings/ConnectPermissionRow.h"

#include <QHBoxLayout>

namespace ov::ui {

using State = presentation::PermissionsSettingsViewState;
using Row = State::Row;

namespace {

// Wraps a view with the warning mark to its left. The fixed size policy holds the pair at its size
// hint, so the row does not stretch it.
QWidget* besideAttentionMark(QWidget* view) {
    auto* stack = new QWidget();
    auto* row = new QHBoxLayout(stack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(ConnectPermissionRow::attentionMark(), 0, Qt::AlignVCenter);
    row->addWidget(view, 0, Qt::AlignVCenter);
    stack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return stack;
}

QWidget* note(const std::string& text) { return ConnectStatusLabel::make(text, std::nullopt, QColor()); }

} // namespace

ConnectPermissionsPage::ConnectPermissionsPage(std::shared_ptr<presentation::PermissionsSettingsViewModel> model)
    : model_(std::move(model)), self_(std::make_shared<ConnectPermissionsPage*>(this)) {}

// The holder is emptied first: a callback that still gets hold of it sees a null page and skips
// `render`, even if the state arrives while the subscription is being cancelled.
ConnectPermissionsPage::~ConnectPermissionsPage() {
    *self_ = nullptr;
    subscription_.cancel();
}

void ConnectPermissionsPage::build(QWidget& document) {
    ConnectSettingsPage::build(document);
    std::weak_ptr<ConnectPermissionsPage*> weak = self_;
    // The callback captures the holder weakly instead of `this`, so it can tell whether the page
    // still exists.
    subscription_ = model_->states().subscribe([weak](const State& state) {
        if (const auto self = weak.lock(); self && *self) {
            (*self)->render(state);
        }
    });
}

// The base class prefers this value to the height its layout works out. Before the first `render`
// there is no `shown_`, so the model's current state stands in; afterwards the height always
// belongs to the rows on screen.
std::optional<double> ConnectPermissionsPage::declaredHeight() const {
    const State& state = shown_ ? *shown_ : model_->state();
    std::vector<std::string> captions;
    // Captions are passed in row order, one per row, empty ones included, so their count is also
    // the number of rows.
    for (const Row& row : state.rows) {
        captions.push_back(row.caption);
    }
    return presentation::SettingsLayout::TabHeight::permissionsTab(captions, state.footer.has_value());
}

void ConnectPermissionsPage::appeared() { model_->appeared(); }
void ConnectPermissionsPage::disappeared() { model_->disappeared(); }

// Makes a button that performs `intent` and is busy while the state lists that intent as running.
// Two rows with the same intent are therefore busy together. The button is also recorded in
// `actions_`.
ConnectBusyButton* ConnectPermissionsPage::button(const std::string& title, presentation::PermissionsSettingsIntent intent,
                                                  const State& state) {
    std::weak_ptr<presentation::PermissionsSettingsViewModel> weakModel = model_;
    auto* made = new ConnectBusyButton(presentation::TitledAction(title, true, state.running.contains(intent),
                                                                  std::nullopt,
                                                                  [weakModel, intent] {
                                                                      if (const auto model = weakModel.lock()) {
                                                                          model->perform(intent);
                                                                      }
                                                                  }),
                                       ConnectBusyButton::Style::standard);
    actions_.push_back(made);
    return made;
}

// Chooses the control by the type held in `row.status`. The branches are `if constexpr` because
// the status types have different fields: the code for `status.intent`, say, must not be compiled
// for a type without one. Buttons and switches made here take their busy state from `state`, since
// the next `render` replaces them instead of updating them.
QWidget* ConnectPermissionsPage::trailing(const Row& row, const State& state) {
    return std::visit(
        [&](const auto& status) -> QWidget* {
            using Status = std::decay_t<decltype(status)>;
            if constexpr (std::is_same_v<Status, Row::Met>) {
                return ConnectStatusLabel::make(status.text, std::string("checkmark.circle.fill"), Appearance::green());
            } else if constexpr (std::is_same_v<Status, Row::Action>) {
                return button(status.title, status.intent, state);
            } else if constexpr (std::is_same_v<Status, Row::Attention>) {
                return besideAttentionMark(button(status.title, status.intent, state));
            } else if constexpr (std::is_same_v<Status, Row::AttentionNote>) {
                return besideAttentionMark(note(status.text));
            } else if constexpr (std::is_same_v<Status, Row::Neutral>) {
                return note(status.text);
            } else if constexpr (std::is_same_v<Status, Row::SwitchControl>) {
                auto* toggle = new ConnectBusySwitch(row.title);
                toggle->setOn(status.isOn);
                toggle->setBusy(status.isBusy);
                std::weak_ptr<presentation::PermissionsSettingsViewModel> weakModel = model_;
                // Copied out of the row, since the handler outlives this visit and the state it
                // reads.
                const auto intent = status.intent;
                // Either position runs the same intent: the view model knows which way it goes.
                toggle->onChange = [weakModel, intent](bool) {
                    if (const auto model = weakModel.lock()) {
                        model->perform(intent);
                    }
                };
                return toggle;
            } else if constexpr (std::is_same_v<Status, Row::Forget>) {
                std::weak_ptr<presentation::PermissionsSettingsViewModel> weakModel = model_;
                // Built here rather than through `button`, because it carries a computer instead
                // of an intent and its busy flag comes from the row itself. It still has to join
                // `actions_` by hand.
                auto* forget = new ConnectBusyButton(
                    presentation::TitledAction(status.title, true, status.isBusy, std::nullopt,
                                               [weakModel, computer = status.computer] {
                                                   if (const auto model = weakModel.lock()) {
                                                       model->forgetDesktopControlComputer(computer);
                                                   }
                                               }),
                    ConnectBusyButton::Style::standard);
                actions_.push_back(forget);
                return forget;
            } else {
                // Every status type not named above ends here and shows as allowed, so a newly
                // added type needs its own branch.
                return ConnectStatusLabel::make(CommonWording::allowedTitle(), std::string("checkmark.circle.fill"),
                                                Appearance::green());
            }
        },
        row.status);
}

void ConnectPermissionsPage::render(const State& state) {
    // Stored first because `measure` at the end reaches `declaredHeight`, which reads `shown_`;
    // otherwise the new rows would get the previous state's height.
    shown_ = state;
    form().removeAllSections();
    // The recorded buttons belong to the sections just removed. `trailing` refills the list row by
    // row, so pointers taken from `actions` hold only until the next state.
    actions_.clear();
    auto* section = new ConnectFormSection(std::nullopt, state.footer);
    form().add(section, false);
    for (const Row& row : state.rows) {
        // Both attention statuses put the caption in the label colour, matching the two branches
        // of `trailing` that add the warning mark.
        const bool attention =
            std::holds_alternative<Row::Attention>(row.status) || std::holds_alternative<Row::AttentionNote>(row.status);
        auto* shown = new ConnectPermissionRow(row.symbolName, row.title, row.caption, attention, trailing(row, state));
        section->group()->add(new ConnectFormItem(shown, 1));
    }
    // The flag follows the request, not the alert: states true, true, false, true ask twice, once
    // for the first true and once after the false has reset it.
    if (!state.asksToRepair) {
        isAskingToRepair_ = false;
    } else if (!isAskingToRepair_) {
        // Set before the alert opens, since without a window `confirm` runs an event loop in which
        // another state could arrive and ask again.
        isAskingToRepair_ = true;
        std::weak_ptr<presentation::PermissionsSettingsViewModel> weakModel = model_;
        ConnectAlerts::confirm(window(), PermissionsWording::linkLocalRepairQuestion(),
                               PermissionsWording::linkLocalRepairWarning(),
                               PermissionsWording::linkLocalRepairButtonTitle(), [weakModel](bool confirmed) {
                                   const auto model = weakModel.lock();
                                   if (!model) {
                                       return;
                                   }
                                   if (confirmed) {
                                       model->confirmRepair();
                                   } else {
                                       // Cancel and any other way of closing the alert both report
                                       // back, so the model can end its request.
                                       model->cancelRepair();
                                   }
                               });
    }
    measure();
}

} // namespace ov::ui
