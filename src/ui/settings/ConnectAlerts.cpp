#include "ui/settings/ConnectAlerts.h"

#include "ui/kit/Labels.h"
#include "ui/kit/WindowFront.h"
#include "text/CommonWording.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace ov::ui::ConnectAlerts {

namespace {

/// The widest a confirmation's message runs before it wraps.
constexpr int widestMessage = 420;

/// Qt wraps the informative text at its narrowest, which leaves the alert no wider than its two
/// buttons and the message a column of short lines: it gets the width of its longest line, as the
/// label itself measures it unwrapped, up to `widestMessage`.
void fitMessage(QMessageBox& alert) {
    auto* label = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label) {
        return;
    }
    const bool wraps = label->wordWrap();
    label->setWordWrap(false);
    const int natural = label->sizeHint().width();
    label->setWordWrap(wraps);
    label->setMinimumWidth(std::min(natural, widestMessage));
}

} // namespace

void confirm(QWidget* over, const std::string& title, const std::string& message, const std::string& confirmTitle,
             std::function<void(bool)> answer, Consequence consequence, const AnswerGuard::Timer& guardTimer) {
    auto* alert = new QMessageBox(over);
    alert->setObjectName(QStringLiteral("confirmation"));
    alert->setText(QString::fromStdString(title));
    alert->setInformativeText(QString::fromStdString(message));
    Labels::keepPlain(*alert);  // the question may name connected computers
    fitMessage(*alert);
    QPushButton* confirmButton = alert->addButton(QString::fromStdString(confirmTitle), QMessageBox::AcceptRole);
    QPushButton* cancelButton =
        alert->addButton(QString::fromStdString(CommonWording::cancelTitle()), QMessageBox::RejectRole);
    if (consequence == Consequence::destructive) {
        // Return cancels wherever Tab has taken the focus; Space presses the button in focus.
        confirmButton->setAutoDefault(false);
        cancelButton->setAutoDefault(false);
        alert->setDefaultButton(cancelButton);
        AnswerGuard::watch(*alert, guardTimer);
    } else {
        alert->setDefaultButton(confirmButton);
    }
    if (over) {
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        QObject::connect(alert, &QMessageBox::finished, alert, [alert, confirmButton, answer = std::move(answer)](int) {
            returnKeyboardTo(alert->parentWidget());
            answer(alert->clickedButton() == confirmButton);
        });
        alert->open();
        return;
    }
    alert->exec();
    const bool confirmed = alert->clickedButton() == confirmButton;
    delete alert;
    answer(confirmed);
}

} // namespace ov::ui::ConnectAlerts
