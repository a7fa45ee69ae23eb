#include "ui/settings/DiagnosticsExportWindows.h"

#include "ui/kit/Labels.h"
#include "text/AdvancedWording.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <memory>

namespace ov::ui::DiagnosticsExportWindows {

presentation::DiagnosticsExportDialogs make(std::function<QWidget*()> over) {
    presentation::DiagnosticsExportDialogs dialogs;
    dialogs.chooseDestination = [over](std::function<void(std::optional<std::filesystem::path>)> answer) {
        auto* dialog = new QFileDialog(over ? over() : nullptr, QString::fromStdString(AdvancedWording::exportPrompt()),
                                       QDir::homePath() + QStringLiteral("/orvane-diagnostics.zip"),
                                       QStringLiteral("Zip (*.zip)"));
        dialog->setObjectName(QStringLiteral("diagnosticsDestination"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("zip"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Answered once: with the chosen file, or with none when the dialog ends without one.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& file) {
            *answered = true;
            answer(std::filesystem::path(file.toStdString()));
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [answer, answered](int) {
            if (!*answered) {
                *answered = true;
                answer(std::nullopt);
            }
        });
        dialog->open();
    };
    dialogs.reportFailure = [over](const std::filesystem::path& destination, std::function<void()> dismissed) {
        auto* alert = new QMessageBox(QMessageBox::Warning,
                                      QString::fromStdString(AdvancedWording::exportDiagnosticsTitle()),
                                      QString::fromStdString(AdvancedWording::exportMessage()), QMessageBox::Ok,
                                      over ? over() : nullptr);
        alert->setInformativeText(QString::fromStdString(destination.string()));
        Labels::keepPlain(*alert);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(alert, &QMessageBox::finished, alert, [dismissed](int) {
            if (dismissed) {
                dismissed();
            }
        });
        alert->open();
    };
    return dialogs;
}

} // namespace ov::ui::DiagnosticsExportWindows
