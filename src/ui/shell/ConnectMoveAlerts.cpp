#include "ui/shell/ConnectMoveAlerts.h"

#include "ui/kit/DesktopDialogs.h"
#include "ui/kit/Labels.h"
#include "text/SettingsWording.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace ov::ui::ConnectMoveAlerts {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

} // namespace

std::unique_ptr<QMessageBox> question() {
    auto alert = std::make_unique<QMessageBox>();
    alert->setObjectName(QStringLiteral("moveOffer"));
    alert->setText(qt(SettingsWording::moveQuestionTitle()));
    alert->setInformativeText(qt(SettingsWording::moveOfferMessage()));
    Labels::keepPlain(*alert);
    QPushButton* moves = alert->addButton(qt(SettingsWording::moveQuestionButtonTitle()), QMessageBox::AcceptRole);
    QPushButton* stays = alert->addButton(qt(SettingsWording::doNotMoveTitle()), QMessageBox::RejectRole);
    alert->setDefaultButton(moves);
    alert->setEscapeButton(stays);
    alert->setCheckBox(new QCheckBox(qt(SettingsWording::doNotAskAgainTitle())));
    DesktopDialogs::dress(*alert);
    return alert;
}

Response run(QMessageBox& alert) {
    // In front of the program's windows. A power-off notice ends every open modal dialog of the
    // program (the shell's quit request), which closes this one without a button.
    alert.setWindowModality(Qt::ApplicationModal);
    alert.raise();
    alert.activateWindow();
    alert.exec();
    QAbstractButton* clicked = alert.clickedButton();
    if (clicked && alert.buttonRole(clicked) == QMessageBox::AcceptRole) {
        return Response::firstButton;
    }
    if (clicked && alert.buttonRole(clicked) == QMessageBox::RejectRole) {
        return Response::secondButton;
    }
    return Response::aborted;
}

ConnectMoveOffer::Reply ask() {
    const auto alert = question();
    const Response response = run(*alert);
    const bool ticked = response != Response::aborted && alert->checkBox() && alert->checkBox()->isChecked();
    return {.moves = response == Response::firstButton, .asksAgain = !ticked};
}

void report(const std::string& text) {
    QMessageBox alert;
    alert.setObjectName(QStringLiteral("moveReport"));
    alert.setIcon(QMessageBox::Warning);
    alert.setText(qt(text));
    Labels::keepPlain(alert);  // the reason is the system's own error text
    alert.addButton(QMessageBox::Ok);
    DesktopDialogs::dress(alert);
    run(alert);
}

} // namespace ov::ui::ConnectMoveAlerts
