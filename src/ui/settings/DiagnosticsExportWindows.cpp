#include "ui/settings/DiagnosticsExportWindows.h"

#include "ui/kit/DesktopDialogs.h"
#include "ui/kit/Labels.h"
#include "ui/kit/WindowFront.h"
#include "text/AboutWording.h"
#include "text/AdvancedWording.h"
#include "text/CommonWording.h"
#include "text/SettingsWording.h"
#include "text/ValueFormat.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

#include <memory>
#include <string_view>

namespace ov::ui::DiagnosticsExportWindows {
namespace {

/// A name that lines break around, never inside: a word joiner after each hyphen keeps "ro-folder"
/// whole where the alert wraps its words.
std::string unbroken(std::string name) {
    constexpr std::string_view joiner = "\u2060";
    for (auto at = name.find('-'); at != std::string::npos; at = name.find('-', at + 1 + joiner.size())) {
        name.insert(at + 1, joiner);
    }
    return name;
}

QString failureMessage(const std::filesystem::path& destination) {
    const std::filesystem::path folder = destination.parent_path();
    const std::string folderName = folder.filename().empty() ? folder.string() : folder.filename().string();
    return QString::fromStdString(
        AdvancedWording::exportFailedMessage(unbroken(destination.filename().string()), unbroken(folderName)));
}

QString failureReason(DiagnosticsWriteProblem problem) {
    switch (problem) {
    case DiagnosticsWriteProblem::notPermitted: return QString::fromStdString(AdvancedWording::exportFailedNotPermitted());
    case DiagnosticsWriteProblem::diskFull: return QString::fromStdString(AdvancedWording::exportFailedDiskFull());
    case DiagnosticsWriteProblem::readOnlyDisk: return QString::fromStdString(AdvancedWording::exportFailedReadOnlyDisk());
    case DiagnosticsWriteProblem::other: break;
    }
    return QString::fromStdString(AdvancedWording::exportFailedOther());
}

/// An alert over the window `over` gives (none: free-standing), in the desktop's standard style;
/// `dismissed` runs once it closed.
QMessageBox* openAlert(const std::function<QWidget*()>& over, const std::string& title, const QString& text,
                       const QString& detail, const QString& name, std::function<void()> dismissed) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title), text, QMessageBox::Ok,
                                  over ? over() : nullptr);
    alert->setObjectName(name);
    if (!detail.isEmpty()) {
        alert->setInformativeText(detail);
    }
    Labels::keepPlain(*alert);
    DesktopDialogs::dress(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QMessageBox::finished, alert,
                     [alert, dismissed = std::move(dismissed)](int) {
                         returnKeyboardTo(alert->parentWidget());
                         if (dismissed) {
                             dismissed();
                         }
                     });
    alert->open();
    return alert;
}

} // namespace

presentation::DiagnosticsExportDialogs make(std::function<QWidget*()> over) {
    presentation::DiagnosticsExportDialogs dialogs;
    dialogs.chooseDestination = [over](std::function<void(std::optional<std::filesystem::path>)> answer) {
        // The name the archive is offered under, without its extension (the dialog adds it), in the
        // home folder, where the desktop's own save dialogs start (not wherever the program was
        // started from).
        // Titled with the command that opened it, as the desktop titles its save dialogs; its
        // button says what it does.
        auto* dialog = new QFileDialog(
            over ? over() : nullptr, QString::fromStdString(AdvancedWording::exportWindowTitle()), QDir::homePath(),
            QStringLiteral("Zip (*.zip)"));
        dialog->selectFile(
            QString::fromStdString(ValueFormat::spaced(AboutWording::appName(), AdvancedWording::diagnosticsGroupTitle())));
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(AdvancedWording::exportPrompt()));
        dialog->setObjectName(QStringLiteral("diagnosticsDestination"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("zip"));
        // The dialog says what the archive holds, as its message: Qt's own dialog, which has room
        // for it beneath its fields (a desktop's dialog has none).
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(QString::fromStdString(AdvancedWording::exportMessage()), dialog);
            message->setObjectName(QStringLiteral("diagnosticsMessage"));
            message->setWordWrap(true);
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Answered once: with the chosen file, or with none when the dialog ends without one.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& file) {
            *answered = true;
            answer(std::filesystem::path(file.toStdString()));
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer, answered](int) {
            returnKeyboardTo(dialog->parentWidget());
            if (!*answered) {
                *answered = true;
                answer(std::nullopt);
            }
        });
        dialog->open();
    };
    dialogs.reportFailure = [over](const std::filesystem::path& destination, DiagnosticsWriteProblem problem,
                                   std::function<void()> dismissed) {
        // Titled with the program's name: the button's title ends in "…", which promises a
        // question to come, and a message that reports asks none. Why it failed stands beneath.
        openAlert(over, CommonWording::appName(), failureMessage(destination), failureReason(problem),
                  QStringLiteral("diagnosticsExportFailed"), std::move(dismissed));
    };
    dialogs.reportLogsNotShown = [over](const std::filesystem::path& folder, std::function<void()> dismissed) {
        // Without a file manager the person goes to the folder themselves: its whole path, which
        // they can select and copy. An alert, titled with the program's name as the others are.
        auto* alert = openAlert(over, CommonWording::appName(),
                                QString::fromStdString(AdvancedWording::logsNotShownMessage()),
                                QString::fromStdString(AdvancedWording::logsFolderDetail(folder.string())),
                                QStringLiteral("logsNotShown"), std::move(dismissed));
        alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    };
    dialogs.reportAutostartFolderNotShown = [over](const std::filesystem::path& folder) {
        auto* alert = openAlert(over, CommonWording::appName(),
                                QString::fromStdString(SettingsWording::autostartFolderNotShown()),
                                QString::fromStdString(SettingsWording::autostartFolderDetail(folder.string())),
                                QStringLiteral("autostartFolderNotShown"), {});
        alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    };
    return dialogs;
}

} // namespace ov::ui::DiagnosticsExportWindows
