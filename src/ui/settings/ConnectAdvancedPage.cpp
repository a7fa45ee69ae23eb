/*
 * Builds the Advanced form once and keeps it in step with the view model. What the user changes
 * goes to the model, and each state the model publishes comes back through `render`, which writes
 * it into the standing controls. Three members remember what was last shown, so that repeated
 * states neither overwrite a port being typed, nor rebuild unchanged version rows, nor ask the
 * reset question twice. The callbacks given to the controls hold the model weakly, and the
 * subscription reaches the page through a shared cell that the destructor clears. `build` has to
 * finish making the rows before it subscribes, since `render` uses them.
 */
#include "ui/settings/ConnectAdvancedPage.h"

#include "core/logging/LogVerbosity.h"
#include "presentation/settings/AdvancedSettingsViewModel.h"
#include "text/AdvancedWording.h"
#include "text/CommonWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/controls/ConnectBusyPopUp.h"
#include "ui/controls/ConnectBusySwitch.h"
#include "ui/kit/ConnectSpinner.h"
#include "ui/form/ConnectForm.h"
#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormItem.h"
#include "ui/form/ConnectFormRow.h"
#include "ui/form/ConnectFormSection.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectWrappingLabel.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ViewLayout.h"
#include "ui/settings/ConnectAlerts.h"
#include "ui/settings/ConnectStageLayoutSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace ov::ui {

using presentation::AdvancedSettingsIntent;
using presentation::AdvancedSettingsViewState;
using presentation::TitledAction;

namespace {

// The position in this array is also the position in the pop-up: the titles, the choice sent to
// the model and the selection shown all go through it. Index 1 is `detailed` in all three, so a
// level added or moved here stays consistent everywhere.
constexpr std::array<LogVerbosity, 3> logVerbosities{LogVerbosity::standard, LogVerbosity::detailed,
                                                     LogVerbosity::debug};

std::vector<std::string> logLevelTitles() {
    std::vector<std::string> titles;
    for (const LogVerbosity verbosity : logVerbosities) {
        titles.push_back(AdvancedWording::logLevelName(verbosity));
    }
    return titles;
}

QLabel* valueLabel(const std::string& text) {
    QLabel* label = Labels::make(text, {.size = 13, .tone = Labels::Tone::secondary});
    return label;
}

} // namespace

// The controls exist from here on, so the accessors return them before `build` has placed them in
// the form. Each layout is initialised after the widget it is installed on, which relies on the
// order in which the members are declared. The reset button starts with an empty title and an
// action that does nothing; the first `render` supplies both.
ConnectAdvancedPage::ConnectAdvancedPage(std::shared_ptr<presentation::AdvancedSettingsViewModel> model)
    : model_(std::move(model)),
      reset_(new ConnectBusyButton(TitledAction("", true, false, std::nullopt, [] {}),
                                   ConnectBusyButton::Style::standard)),
      encryption_(new ConnectBusySwitch(AdvancedWording::encryptConnectionsTitle())), portsInUse_(new QWidget()),
      portsInUseColumn_(new QVBoxLayout(portsInUse_)), portField_(new QLineEdit()), portBusy_(new ConnectSpinner()),
      statistics_(new ConnectBusySwitch(AdvancedWording::statisticsOverlayTitle())), logLevel_(new ConnectBusyPopUp()),
      diagnosticActions_(new QWidget()), diagnosticRow_(new QHBoxLayout(diagnosticActions_)),
      self_(std::make_shared<ConnectAdvancedPage*>(this)) {
    portsInUseColumn_->setContentsMargins(0, 0, 0, 0);
    portsInUseColumn_->setSpacing(2);
    portsInUseColumn_->setAlignment(Qt::AlignTrailing);
    diagnosticRow_->setContentsMargins(0, 0, 0, 0);
    diagnosticRow_->setSpacing(10);
}

// The cell is cleared before the subscription is cancelled, so a state that still arrives in
// between finds null and not a page being destroyed.
ConnectAdvancedPage::~ConnectAdvancedPage() {
    *self_ = nullptr;
    subscription_.cancel();
}

void ConnectAdvancedPage::appeared() { model_->appeared(); }

// The text is passed on as typed, empty text included, with no check here. The outcome returns as
// a state, where `renderPort` shows a problem in place of the caption or a newly fixed port in the
// field.
void ConnectAdvancedPage::commitPort() { model_->commitListeningPort(portField_->text().toStdString()); }

void ConnectAdvancedPage::build(QWidget& document) {
    std::weak_ptr<presentation::AdvancedSettingsViewModel> weakModel = model_;
    // Header: what the tab is for, and the reset of its values.
    auto* header = new QWidget();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, headerTop, 24, 0);
    headerRow->setSpacing(12);
    // As wide as its words up to 432 points, and as tall as its lines there: the reset button
    // keeps its room beside it. Lines of even length: no word alone on the last.
    auto* headerLabel = new ConnectWrappingLabel(AdvancedWording::header(), 13, false, QColor(), Qt::AlignLeading, 432);
    headerLabel->setFont(Appearance::systemFont(13, QFont::Normal));
    headerLabel->setBalanced(true);
    Labels::setTone(*headerLabel, Labels::Tone::secondary);
    headerRow->addWidget(headerLabel);
    // Takes up the spare width, which keeps the reset button at the trailing edge when the words
    // need less than their 432 points.
    headerRow->addStretch(1);
    headerRow->addWidget(reset_, 0, Qt::AlignVCenter);

    auto* column = new QWidget();
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(header);
    auto* formHolder = new QWidget();
    // The header's words stand apart from the first section's title below them.
    ViewLayout::pin(*form().stack(), *formHolder, {.top = 14, .left = 20, .bottom = 12, .right = 20});
    columnLayout->addWidget(formHolder);
    ViewLayout::pin(*column, document, {});

    stageLayout_ = std::make_unique<ConnectStageLayoutSection>(form(), [weakModel](StageLayout layout) {
        if (const auto model = weakModel.lock()) {
            model->setStageLayout(layout);
        }
    });

    // These fill `encryptionRow_`, `portRow_`, `diagnostics_` and `actionsRow_`, which are null
    // until now. `renderPort` uses `portRow_` without a test, so all of them must run before the
    // subscription below.
    buildEncryption();
    buildPort();
    buildDiagnostics();

    std::weak_ptr<ConnectAdvancedPage*> weak = self_;
    subscription_ = model_->states().subscribe([weak](const AdvancedSettingsViewState& state) {
        // Two tests, because the cell may already be gone with the page, or may still be held
        // somewhere after the destructor has set its content to null.
        if (const auto self = weak.lock(); self && *self) {
            (*self)->render(state);
        }
    });
}

/// The encryption switch and its row.
void ConnectAdvancedPage::buildEncryption() {
    std::weak_ptr<presentation::AdvancedSettingsViewModel> weakModel = model_;
    // The switch does not keep the model alive: once the model is gone, a change is dropped
    // silently. The other controls follow the same pattern.
    encryption_->onChange = [weakModel](bool on) {
        if (const auto model = weakModel.lock()) {
            model->setEncryptsConnections(on);
        }
    };
    ConnectFormSection* encryptionSection = form().section(AdvancedWording::encryptionGroupTitle(), std::nullopt);
    encryptionSection->setSpaceAbove(titledSectionSpacing);
    encryptionRow_ = new ConnectFormRow(AdvancedWording::encryptConnectionsTitle(),
                                        AdvancedWording::encryptConnectionsCaption(false), encryption_);
    encryptionSection->group()->add(encryptionRow_);
}

/// The listening port: the ports in use, the busy sign and the field, committed once an edit ends.
void ConnectAdvancedPage::buildPort() {
    portField_->setPlaceholderText(QString::fromStdString(AdvancedWording::portPlaceholder()));
    portField_->setAlignment(Qt::AlignRight);
    // Right-aligned text and the "Automatic" placeholder keep clear of the field's edge.
    portField_->setTextMargins(0, 0, portFieldTextInset, 0);
    portField_->setFixedWidth(96);
    portField_->setAccessibleName(QString::fromStdString(AdvancedWording::portTitle()));
    portField_->setObjectName(QStringLiteral("listeningPort"));
    // Editing ends with Return or when the field loses the focus; both commit the text once.
    QObject::connect(portField_, &QLineEdit::editingFinished, portField_, [this] { commitPort(); });
    auto* portControl = new QWidget();
    auto* portRow = new QHBoxLayout(portControl);
    portRow->setContentsMargins(0, 0, 0, 0);
    portRow->setSpacing(12);
    portRow->addWidget(portsInUse_, 0, Qt::AlignVCenter);
    portRow->addWidget(portBusy_, 0, Qt::AlignVCenter);
    portRow->addWidget(portField_, 0, Qt::AlignVCenter);
    ConnectFormSection* portSection = form().section(std::nullopt, std::nullopt);
    portRow_ = new ConnectFormRow(AdvancedWording::portTitle(), AdvancedWording::portCaption(), portControl);
    portSection->group()->add(portRow_);
}

/// The diagnostics group: the statistics overlay, the log level, then the connected computers'
/// versions (one row each, added as they come) above the actions.
void ConnectAdvancedPage::buildDiagnostics() {
    std::weak_ptr<presentation::AdvancedSettingsViewModel> weakModel = model_;
    diagnostics_ = form().section(AdvancedWording::diagnosticsGroupTitle(), AdvancedWording::diagnosticsCaption());
    diagnostics_->setSpaceAbove(titledSectionSpacing);
    statistics_->onChange = [weakModel](bool on) {
        if (const auto model = weakModel.lock()) {
            model->setShowsStatisticsOverlay(on);
        }
    };
    diagnostics_->group()->add(new ConnectFormRow(AdvancedWording::statisticsOverlayTitle(), std::nullopt, statistics_));
    // Position 0 only stands in until the first `render` selects the level the model reports.
    logLevel_->setTitles(logLevelTitles(), 0);
    logLevel_->control()->setAccessibleName(QString::fromStdString(AdvancedWording::logLevelTitle()));
    logLevel_->onChange = [weakModel](int index) {
        // An index outside 0 to 2, such as -1, is dropped here, before it is converted to an
        // unsigned position in the array.
        if (index < 0 || index >= static_cast<int>(logVerbosities.size())) {
            return;
        }
        if (const auto model = weakModel.lock()) {
            model->setLogVerbosity(logVerbosities[static_cast<std::size_t>(index)]);
        }
    };
    diagnostics_->group()->add(new ConnectFormRow(AdvancedWording::logLevelTitle(), std::nullopt, logLevel_));
    auto* actions = new QWidget();
    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->addStretch(1);
    actionsLayout->addWidget(diagnosticActions_);
    // The item is kept as the mark before which `showVersions` inserts its rows, so the actions
    // stay last in the group.
    actionsRow_ = diagnostics_->content(actions);
}

/// The connected computers' versions: a row each in the diagnostics group above the actions, set
/// apart by the group's hairlines as every other row is. The page scrolls as a whole when they make
/// it taller than its window, and no row is cut inside a list of its own.
void ConnectAdvancedPage::showVersions() {
    // All the rows are replaced, not compared one by one; `render` calls this only when the list
    // differs from the one shown. Pointers taken earlier from `versionRows` are stale afterwards.
    for (ConnectFormRow* row : versionRows_) {
        diagnostics_->group()->remove(row);
    }
    versionRows_.clear();
    for (const auto& version : shownVersions_) {
        QLabel* value = valueLabel(version.value);
        auto* row = new ConnectFormRow(version.label,
                                       version.caption.empty() ? std::nullopt : std::optional(version.caption), value);
        // The title keeps the height of its lines at the width the version leaves it: a wrapping
        // label left to its layout may take the height of two lines for a name that fits on one.
        QLabel* title = row->titleLabel();
        // What remains for the title once the gap and the version text have taken their share. A
        // version text 20 points too wide would give -20, which is raised to 1 below so that the
        // height is always asked for a positive width.
        const int room = ConnectFormRow::contentWidth - ConnectFormRow::controlGap - value->sizeHint().width();
        title->setFixedHeight(title->heightForWidth(std::max(1, room)));
        // Each row goes in directly before the actions, so the rows keep the order of the list:
        // the first stays on top and the last ends up next to the actions.
        diagnostics_->group()->add(row, actionsRow_);
        versionRows_.push_back(row);
    }
}

// The layout itself is the record of the buttons; there is no separate list to keep in step. An
// item without a widget yields null from the cast and is skipped.
std::vector<ConnectBusyButton*> ConnectAdvancedPage::diagnosticButtons() const {
    std::vector<ConnectBusyButton*> buttons;
    for (int index = 0; index < diagnosticRow_->count(); ++index) {
        if (auto* button = dynamic_cast<ConnectBusyButton*>(diagnosticRow_->itemAt(index)->widget())) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

std::vector<std::string> ConnectAdvancedPage::portsInUse() const {
    std::vector<std::string> texts;
    for (const QLabel* label : portsInUse_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // `renderPort` hides the labels it replaces and leaves their deletion to the event loop,
        // so for a while they are still children of this widget. Without this test the old ports
        // would be listed along with the new ones.
        if (!label->isHidden()) {
            texts.push_back(label->text().toStdString());
        }
    }
    return texts;
}

// Takes a plain function pointer, so an operation cannot capture anything: what it needs must come
// from the model passed to it. The returned action does nothing once the model is gone.
std::function<void()> ConnectAdvancedPage::onModel(void (*operation)(presentation::AdvancedSettingsViewModel&)) const {
    return [weakModel = std::weak_ptr<presentation::AdvancedSettingsViewModel>(model_), operation] {
        if (const auto model = weakModel.lock()) {
            operation(*model);
        }
    };
}

// Runs for every published state and sets every part from it, whichever part changed. Anything
// costly or disturbing to repeat has its own guard in the steps below.
void ConnectAdvancedPage::render(const AdvancedSettingsViewState& state) {
    reset_->update(TitledAction(AdvancedWording::resetToDefaultsTitle(), state.canResetToDefaults(),
                                state.isBusy(AdvancedSettingsIntent::resetToDefaults), std::nullopt,
                                onModel([](presentation::AdvancedSettingsViewModel& model) { model.resetToDefaults(); })));
    // While the state carries no stage layout, the section keeps what it last showed.
    if (state.stageLayout && stageLayout_) {
        stageLayout_->render(*state.stageLayout, state.isBusy(AdvancedSettingsIntent::stageLayout));
    }
    encryption_->setOn(state.encryption.isOn);
    encryption_->setBusy(state.isBusy(AdvancedSettingsIntent::encryption));
    renderPort(state);

    statistics_->setOn(state.showsStatisticsOverlay);
    statistics_->setBusy(state.isBusy(AdvancedSettingsIntent::statisticsOverlay));
    // A level that is not in the array would be shown as the first entry.
    int selected = 0;
    for (std::size_t index = 0; index < logVerbosities.size(); ++index) {
        if (logVerbosities[index] == state.logVerbosity) {
            selected = static_cast<int>(index);
        }
    }
    logLevel_->setTitles(logLevelTitles(), selected);
    logLevel_->setBusy(state.isBusy(AdvancedSettingsIntent::logVerbosity));

    if (state.peerVersions != shownVersions_ && diagnostics_) {
        // Stored before the call because `showVersions` reads its rows from this member. An empty
        // list in the first state equals the empty member, so nothing is built for it.
        shownVersions_ = state.peerVersions;
        showVersions();
    }
    renderActions(state);
    askToResetAll(state);
    // Comes last, when the ports, the caption and the version rows that can change the page's
    // height are in place.
    measure();
}

void ConnectAdvancedPage::renderPort(const AdvancedSettingsViewState& state) {
    // Taking an item out of the layout makes this code its owner, and deleting the item does not
    // delete its label, so both are disposed of separately. Hiding removes the label from view at
    // once, while `deleteLater` destroys it only when control is back in the event loop.
    while (QLayoutItem* item = portsInUseColumn_->takeAt(0)) {
        if (QWidget* label = item->widget()) {
            label->hide();
            label->deleteLater();
        }
        delete item;
    }
    for (const std::string& inUse : state.port.inUse) {
        // The system font, whose figures line up from one port to the next: a typewriter face
        // reads as program output in a settings window.
        QLabel* label = valueLabel(inUse);
        label->setObjectName(QStringLiteral("portInUse"));
        portsInUseColumn_->addWidget(label, 0, Qt::AlignTrailing);
    }

    // Without a fixed port the field is hidden further down, so the caption goes as well, and with
    // it any problem text. With one, a reported problem takes the caption's place until a state
    // comes without it.
    if (!state.port.fixedPort) {
        portRow_->setCaption(std::nullopt);
    } else {
        portRow_->setCaption(state.port.problem.value_or(AdvancedWording::portCaption()));
    }
    portField_->setVisible(state.port.fixedPort.has_value());
    if (state.isBusy(AdvancedSettingsIntent::listeningPort)) {
        portBusy_->start();
        portField_->setEnabled(false);
    } else {
        portBusy_->stop();
        portField_->setEnabled(true);
    }
    const std::string fieldText = AdvancedSettingsViewState::fieldText(state.port.fixedPort);
    // The comparison is with the last port written here, not with the field's present text. If
    // 5000 is committed and the user has typed "60" when an unrelated state arrives, that state
    // still says 5000, so "60" stays. A state with 6000 differs and replaces the text. A typed
    // port that the model does not adopt therefore stays in the field to be corrected.
    if (fieldText != committedPort_) {
        committedPort_ = fieldText;
        portField_->setText(QString::fromStdString(fieldText));
    }
}

/// The diagnostics actions, updated in place while their buttons stand.
void ConnectAdvancedPage::renderActions(const AdvancedSettingsViewState& state) {
    // The position in this list ties an action to its button, so the order must be the same on
    // every call. The last action only requests the reset: nothing is reset until the question in
    // `askToResetAll` has been confirmed.
    std::vector<TitledAction> actions{
        TitledAction(AdvancedWording::showLogsTitle(), true, state.isBusy(AdvancedSettingsIntent::revealLogs),
                     std::nullopt, onModel([](presentation::AdvancedSettingsViewModel& model) { model.revealLogs(); })),
        TitledAction(AdvancedWording::exportDiagnosticsTitle(), true, state.isBusy(AdvancedSettingsIntent::export_),
                     std::nullopt,
                     onModel([](presentation::AdvancedSettingsViewModel& model) { model.exportDiagnostics(); })),
        TitledAction(AdvancedWording::resetAllTitle(), true, state.isBusy(AdvancedSettingsIntent::resetAll),
                     std::nullopt, onModel([](presentation::AdvancedSettingsViewModel& model) { model.requestResetAll(); })),
    };
    std::vector<ConnectBusyButton*> buttons = diagnosticButtons();
    // The first state finds no buttons and makes three; later ones find three and update them.
    // Keeping the widgets means that a button holding the focus does not lose it each time a state
    // arrives.
    if (buttons.size() == actions.size()) {
        for (std::size_t index = 0; index < actions.size(); ++index) {
            buttons[index]->update(actions[index]);
        }
    } else {
        while (QLayoutItem* item = diagnosticRow_->takeAt(0)) {
            if (QWidget* view = item->widget()) {
                // Deletion is deferred so that a button whose own click led to this render is not
                // destroyed while it is still handling that click.
                view->deleteLater();
            }
            delete item;
        }
        for (auto& action : actions) {
            diagnosticRow_->addWidget(new ConnectBusyButton(std::move(action), ConnectBusyButton::Style::standard));
        }
    }
}

/// The question before every setting is reset, asked once while the model waits for the answer.
void ConnectAdvancedPage::askToResetAll(const AdvancedSettingsViewState& state) {
    // The model can publish several states while it waits for the answer, and each of them comes
    // through here. The flag lets only the first one ask, and a state that no longer waits clears
    // it, so a later request asks again.
    if (!state.isConfirmingResetAll) {
        isAskingToReset_ = false;
        return;
    }
    if (isAskingToReset_) {
        return;
    }
    // Set before the question is shown, so that a state arriving while it opens does not open a
    // second one.
    isAskingToReset_ = true;
    std::weak_ptr<presentation::AdvancedSettingsViewModel> weakModel = model_;
    ConnectAlerts::confirm(window(), AdvancedWording::resetAllConfirmationTitle(),
                           AdvancedWording::resetAllConfirmationMessage(), CommonWording::resetTitle(),
                           [weakModel](bool confirmed) {
                               // The answer goes straight to the model and uses nothing of the
                               // page, so it can still be delivered after the page has gone.
                               const auto model = weakModel.lock();
                               if (!model) {
                                   return;
                               }
                               if (confirmed) {
                                   model->confirmResetAll();
                               } else {
                                   // A refusal has to be reported too: the flag above is cleared
                                   // only by a state in which the model has stopped waiting.
                                   model->cancelResetAll();
                               }
                           },
                           ConnectAlerts::Consequence::destructive);
}

} // namespace ov::ui
