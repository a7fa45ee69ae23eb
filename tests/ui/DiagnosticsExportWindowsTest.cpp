// The diagnostics export's dialogs as a person meets them: the save dialog offers the archive under
// the program's name, and a failed write says that the file could not be saved where it was to go,
// never the words that introduce an export.

#include "OffscreenApp.h"

#include "text/AdvancedWording.h"
#include "ui/settings/DiagnosticsExportWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <optional>

namespace ov::ui::diagnostics_export_windows_test {
namespace {

using testing::offscreenApp;
using testing::spinUntil;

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
    dialogs.reportFailure("/media/stick/Orvane Diagnostics.zip", [&] { dismissed = true; });
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (alert = openWindow<QMessageBox>("diagnosticsExportFailed")) != nullptr; }));
    EXPECT_EQ(alert->text().toStdString(), "The file \u201cOrvane Diagnostics.zip\u201d couldn\u2019t be saved in the folder \u201cstick\u201d.");
    EXPECT_EQ(alert->text().toStdString().find(AdvancedWording::exportMessage()), std::string::npos)
        << "the words that introduce an export read as if it had worked";
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(spinUntil([&] { return dismissed; }));
}

TEST(DiagnosticsExportWindowsTest, TheSaveDialogOffersTheArchiveUnderTheProgramsName) {
    offscreenApp();
    auto dialogs = DiagnosticsExportWindows::make({});
    std::optional<std::optional<std::filesystem::path>> answer;
    dialogs.chooseDestination([&](std::optional<std::filesystem::path> chosen) { answer = std::move(chosen); });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = openWindow<QFileDialog>("diagnosticsDestination")) != nullptr; }));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), "Orvane Diagnostics");
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), "zip");
    dialog->reject();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "a dialog closed without a choice answers none";
}

} // namespace
} // namespace ov::ui::diagnostics_export_windows_test
