#include "ui/settings/ConnectAlerts.h"

#include "ui/kit/Labels.h"
#include "ui/kit/WindowFront.h"
#include "text/CommonWording.h"

#include <QMessageBox>
#include <QPushButton>

namespace ov::ui::ConnectAlerts {

void confirm(QWidget* over, const std::string& title, const std::string& message, const std::string& confirmTitle,
             std::function<void(bool)> answer) {
    auto* alert = new QMessageBox(over);
    alert->setObjectName(QStringLiteral("confirmation"));
    alert->setText(QString::fromStdString(title));
    alert->setInformativeText(QString::fromStdString(message));
    Labels::keepPlain(*alert);  // the question may name connected computers
    QPushButton* confirmButton = alert->addButton(QString::fromStdString(confirmTitle), QMessageBox::AcceptRole);
    alert->addButton(QString::fromStdString(CommonWording::cancelTitle()), QMessageBox::RejectRole);
    alert->setDefaultButton(confirmButton);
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
