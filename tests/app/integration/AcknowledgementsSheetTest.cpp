// The acknowledgements window the About page opens, over the list the build wrote for the program,
// on Qt's offscreen platform: its first screen names the first libraries and their licences, and is
// kept as a picture for a person to look at.

#include "app/AcknowledgementsFile.h"
#include "ui/settings/ConnectAcknowledgementsSheet.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace ov::app::acknowledgements_sheet_test {
namespace {

QApplication& sheetApplication() {
    static QApplication* application = [] {
        // One application a process: the suite's other files may have made it already.
        if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return made;
        }
        // Offscreen unless the run names a platform (a virtual X server, to look at the sheet there).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

/// The acknowledgements window as the About page opens it over the program's list: its first
/// screen, kept as a picture, names the first libraries and their licences.
TEST(AcknowledgementsSheetTest, TheFirstScreenOfTheProgramsAcknowledgementsNamesLibrariesAndLicences) {
    sheetApplication();
    const auto list = AcknowledgementsFile::read(ORVANE_BUILT_ACKNOWLEDGEMENTS);
    ASSERT_GE(list.size(), 2U);
    ui::ConnectAcknowledgementsSheet sheet(list);
    QDialog* window = sheet.window();
    window->show();
    QApplication::processEvents();
    auto* text = window->findChild<QTextBrowser*>(QStringLiteral("notices"));
    ASSERT_NE(text, nullptr);
    // The paragraphs the text's viewport shows before any scrolling.
    std::vector<std::string> shown;
    const QTextDocument* document = text->document();
    const int viewport = text->viewport()->height();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF place = document->documentLayout()->blockBoundingRect(block);
        if (place.top() < viewport - text->verticalScrollBar()->value()) {
            shown.push_back(block.text().toStdString());
        }
    }
    ASSERT_GE(shown.size(), 3U);
    EXPECT_EQ(shown[0], list[0].component);
    EXPECT_EQ(shown[1], list[0].licence);
    // Nothing of the distribution's packaging anywhere in the text a person scrolls through.
    const auto whole = document->toPlainText().toStdString();
    for (const char* note : {"see /usr/share/doc", "/usr/share/common-licenses", "On Debian", "debian system"}) {
        EXPECT_EQ(whole.find(note), std::string::npos) << note;
    }
    const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    const auto keep = [&](const std::string& name) {
        QApplication::processEvents();
        const auto file = folder / (name + ".png");
        EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(file.string()))) << file;
        std::cout << "screenshot: " << file.string() << "\n";
    };
    keep("acknowledgements-first-screen");
    // The next screen down, where the first licences end.
    text->verticalScrollBar()->setValue(viewport);
    keep("acknowledgements-second-screen");
    // Qt's screen, where the distribution's notes sat between the two licences' paragraphs.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text() == QStringLiteral("Qt")) {
            text->verticalScrollBar()->setValue(
                static_cast<int>(document->documentLayout()->blockBoundingRect(block).top()));
            keep("acknowledgements-qt-screen");
            break;
        }
    }
    sheet.end();
}

} // namespace
} // namespace ov::app::acknowledgements_sheet_test
