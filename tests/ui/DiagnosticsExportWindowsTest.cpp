// The diagnostics export's dialogs as a person meets them: the save dialog offers the archive under
// the program's name, and a failed write says that the file could not be saved where it was to go,
// never the words that introduce an export.

#include "OffscreenApp.h"

#include "text/AdvancedWording.h"
#include "ui/settings/DiagnosticsExportWindows.h"
#include "ui/shell/ConnectMoveAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <optional>

namespace ov::ui::diagnostics_export_windows_test {
namespace {

using testing::offscreenApp;
using testing::spinUntil;

// Walks the application's top-level widgets and returns the first visible one with the wanted
// class and object name, or null while none is open, so callers poll it through spinUntil. The
// visibility check matters where the same name is used again: an alert that was dismissed but not
// yet deleted is passed over.
template <class Window> Window* openWindow(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible() && window->objectName() == name) {
            return window;
        }
    }
    return nullptr;
}

TEST(DiagnosticsExportWindowsTest, AFailedWriteSaysTheFileCouldNotBeSavedInItsFolder) {
    offscreenApp();
    auto dialogs = DiagnosticsExportWindows::make({});
    bool dismissed = false;
    // The sentence is built from the end of the path: "Orvane Diagnostics.zip" is named as the
    // file and its parent "stick" as the folder, while "/media" is left out. The callback holds a
    // reference to dismissed, so the test waits for it before returning.
    dialogs.reportFailure("/media/stick/Orvane Diagnostics.zip", DiagnosticsWriteProblem::other,
                          [&] { dismissed = true; });
    QMessageBox* alert = nullptr;
    // The lambda stores what it finds in alert, so once the wait succeeds the pointer is set for
    // the checks below.
    ASSERT_TRUE(spinUntil([&] { return (alert = openWindow<QMessageBox>("diagnosticsExportFailed")) != nullptr; }));
    EXPECT_EQ(alert->text().toStdString(), "The file \u201cOrvane Diagnostics.zip\u201d couldn\u2019t be saved in the folder \u201cstick\u201d.");
    EXPECT_EQ(alert->text().toStdString().find(AdvancedWording::exportMessage()), std::string::npos)
        << "the words that introduce an export read as if it had worked";
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    // Pressing the real button takes the same path as a person's click. The callback is awaited
    // because it may arrive on a later turn of the event loop.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(spinUntil([&] { return dismissed; }));
}

TEST(DiagnosticsExportWindowsTest, AFailedWriteSaysWhyInPlainWordsAndBreaksItsLinesOnlyBetweenWords) {
    offscreenApp();
    auto dialogs = DiagnosticsExportWindows::make({});
    struct Row {
        DiagnosticsWriteProblem problem;
        std::string reason;
    };
    // One row for each reason the alert can give. The main sentence stays the same for all four;
    // the reason goes into the informative text beneath it.
    const Row rows[] = {
        {DiagnosticsWriteProblem::notPermitted, AdvancedWording::exportFailedNotPermitted()},
        {DiagnosticsWriteProblem::diskFull, AdvancedWording::exportFailedDiskFull()},
        {DiagnosticsWriteProblem::readOnlyDisk, AdvancedWording::exportFailedReadOnlyDisk()},
        {DiagnosticsWriteProblem::other, AdvancedWording::exportFailedOther()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(toToken(row.problem)));
        // Each row has its own flag, and the loop waits for it before going on: the callback
        // refers to this local, and the next alert carries the same object name.
        bool dismissed = false;
        dialogs.reportFailure("/home/someone/ro-folder/Orvane Diagnostics.zip", row.problem, [&] { dismissed = true; });
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (alert = openWindow<QMessageBox>("diagnosticsExportFailed")) != nullptr; }));
        EXPECT_EQ(alert->informativeText().toStdString(), row.reason);
        // The folder's name stays whole: no line may end after its hyphen. What the person reads
        // is the name as it is.
        const QString text = alert->text();
        // U+2060, the word joiner, is invisible and forbids a line break where it stands, so
        // "ro-folder" is shown as "ro-", the joiner and "folder".
        EXPECT_TRUE(text.contains(QStringLiteral("ro-\u2060folder"))) << text.toStdString();
        // QString::remove changes the string it is called on, so the joiners are taken out of a
        // copy. What remains must be the plain sentence.
        EXPECT_EQ(QString(text).remove(QChar(0x2060)).toStdString(),
                  "The file \u201cOrvane Diagnostics.zip\u201d couldn\u2019t be saved in the folder \u201cro-folder\u201d.");
        alert->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(spinUntil([&] { return dismissed; }));
    }
    // The rows compare the alert with the wording functions themselves and would accept any text
    // these return. Here the words are looked at directly.
    EXPECT_NE(AdvancedWording::exportFailedNotPermitted().find("permission"), std::string::npos)
        << "a folder this user may not write says so";
}

TEST(DiagnosticsExportWindowsTest, TheSaveDialogOffersTheArchiveUnderTheProgramsName) {
    offscreenApp();
    auto dialogs = DiagnosticsExportWindows::make({});
    // The outer optional tells whether the callback ran, the inner one whether a path was chosen.
    // Closing without a choice must leave the outer one filled and the inner one empty.
    std::optional<std::optional<std::filesystem::path>> answer;
    dialogs.chooseDestination([&](std::optional<std::filesystem::path> chosen) { answer = std::move(chosen); });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = openWindow<QFileDialog>("diagnosticsDestination")) != nullptr; }));
    // This is the object name of the line edit inside Qt's own file dialog; a native platform
    // dialog has no such child, hence the null check.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // The name is offered without its extension, and the default suffix completes it: "Orvane
    // Diagnostics" is saved as "Orvane Diagnostics.zip".
    EXPECT_EQ(name->text().toStdString(), "Orvane Diagnostics");
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), "zip");
    // A window a command opened is titled with that command, without the "…" that promised it.
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Export Diagnostics");
    // It says what the archive holds.
    auto* message = dialog->findChild<QLabel*>("diagnosticsMessage");
    ASSERT_NE(message, nullptr) << "the dialog shows no message";
    EXPECT_EQ(message->text().toStdString(), "The diagnostics hold logs and settings, without passwords or keys.");
    // isHidden() asks whether the label itself was hidden, whatever the state of the windows
    // around it.
    EXPECT_FALSE(message->isHidden());
    dialog->reject();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "a dialog closed without a choice answers none";
}

/// A style that gives the dialogs' standard buttons stock icons, as Qt's generic desktop theme
/// does (the offscreen platform's theme gives none); the suite's own style comes back after.
class StockIconsStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Changes the answer to a single hint and hands every other one to the base style, so the
    // dialogs otherwise look and measure as they do in the rest of the suite.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

TEST(DiagnosticsExportWindowsTest, MessagesAreTitledAndFramedAsTheDesktopsOwn) {
    offscreenApp();
    // Kept as a name, not a pointer: setStyle() deletes the style it replaces, so the old one has
    // to be created anew at the end.
    const QString suiteStyle = QApplication::style()->name();
    // The proxy owns the base style and the application owns the proxy, so nothing is deleted by
    // hand. It is installed before the dialogs are made, so that their buttons are created while
    // the hint asks for icons.
    QApplication::setStyle(new StockIconsStyle(QStyleFactory::create(suiteStyle)));
    auto dialogs = DiagnosticsExportWindows::make({});
    dialogs.reportFailure("/media/stick/Orvane Diagnostics.zip", DiagnosticsWriteProblem::other, [] {});
    dialogs.reportLogsNotShown("/home/someone/.local/state/orvane/logs", [] {});
    QMessageBox* failed = nullptr;
    QMessageBox* logs = nullptr;
    // Both alerts have to be open in the same turn, since the loop below inspects them together.
    // Each turn looks both up afresh.
    ASSERT_TRUE(spinUntil([&] {
        failed = openWindow<QMessageBox>("diagnosticsExportFailed");
        logs = openWindow<QMessageBox>("logsNotShown");
        return failed && logs;
    }));
    // The question is inspected without being shown. This variable owns the box, and the row holds
    // a bare pointer to it, so it has to outlive the loop.
    const auto moveQuestion = ConnectMoveAlerts::question();
    struct Row {
        const char* what;
        QMessageBox* box;
        std::string title;
    };
    const Row rows[]{
        {"a failed export", failed, "Orvane"},
        // An alert is titled with the program's name, whichever command led to it: its text says the rest.
        {"logs no file manager shows", logs, "Orvane"},
        {"the offer to move", moveQuestion.get(), ""},
    };
    for (const Row& row : rows) {
        const Qt::WindowFlags flags = row.box->windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << row.what << ": a message is not maximised";
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << row.what;
        // With this hint Qt draws just the title bar buttons that are asked for, which gives the
        // missing maximise and minimise hints their effect.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << row.what << ": the window manager is told which buttons to draw";
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << row.what;
        for (QAbstractButton* button : row.box->buttons()) {
            // The style in force asks for icons, so an empty icon here cannot be put down to a
            // theme that gives none.
            EXPECT_TRUE(button->icon().isNull()) << row.what << ": " << button->text().toStdString() << " carries an icon";
        }
        // An empty title in a row means that the exact title is not compared; the check for a
        // trailing "…" (U+2026) below still applies.
        if (!row.title.empty()) {
            EXPECT_EQ(row.box->windowTitle().toStdString(), row.title) << row.what;
        }
        EXPECT_FALSE(row.box->windowTitle().endsWith(QChar(0x2026))) << row.what << ": a title that promises a question";
    }
    // Closes both alerts without a button press, before the style they were drawn with is
    // replaced.
    failed->done(0);
    logs->done(0);
    QApplication::setStyle(QStyleFactory::create(suiteStyle));
}

TEST(DiagnosticsExportWindowsTest, TheSaveDialogStartsInTheHomeFolder) {
    offscreenApp();
    auto dialogs = DiagnosticsExportWindows::make({});
    dialogs.chooseDestination([](std::optional<std::filesystem::path>) {});
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = openWindow<QFileDialog>("diagnosticsDestination")) != nullptr; }));
    // A file dialog given no folder opens in the current one. If that were the home folder, the
    // next check would pass without proving anything.
    ASSERT_NE(QDir::currentPath(), QDir::homePath()) << "the test runs away from the home folder";
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(QDir::homePath()).absolutePath());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("fileNameEdit")->text().toStdString(), "Orvane Diagnostics");
    dialog->reject();
    // Gives events queued by the rejection a turn while dialogs still exists.
    offscreenApp().processEvents();
}

} // namespace
} // namespace ov::ui::diagnostics_export_windows_test
