// A computer chooses its own name, and the display shows it in questions that decide what the
// computer may do here. Markup in a name must be drawn as the characters it is: it may not restyle
// the question, hide words or add lines above its buttons.

#include "OffscreenApp.h"

#include "presentation/files/FilesApprovalPrompt.h"
#include "presentation/prompts/StageAlert.h"
#include "text/StageWording.h"
#include "ui/kit/ConnectWrappingLabel.h"
#include "ui/kit/Labels.h"
#include "ui/settings/ConnectAlerts.h"
#include "ui/shell/StagePanels.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <QTextOption>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ov::ui::peer_words_shown_plain_test {
namespace {

using testing::offscreenApp;

/// A name that would add three lines and a bold "Share" above the buttons if read as markup.
const std::string hostileName = "Studio<br><br><br><b>Share</b> &amp; <i>trust</i>";

/// True when `label` draws `text` as written: it holds the characters themselves and reads no
/// markup (Qt's automatic format would take the name above for rich text).
::testing::AssertionResult drawnLiterally(const QLabel& label, const std::string& text) {
    if (label.textFormat() != Qt::PlainText) {
        return ::testing::AssertionFailure() << "the label may read markup";
    }
    if (label.text() != QString::fromStdString(text)) {
        return ::testing::AssertionFailure() << "it shows \"" << label.text().toStdString() << "\"";
    }
    return ::testing::AssertionSuccess();
}

const QLabel* labelShowing(const QWidget& window, const std::string& text) {
    for (const auto* label : window.findChildren<QLabel*>()) {
        if (label->text() == QString::fromStdString(text)) {
            return label;
        }
    }
    return nullptr;
}

TEST(PeerWordsShownPlain, StageQuestionsDrawTheComputersNameAsWritten) {
    offscreenApp();
    StageAlertPanel panel;
    const presentation::StageAlert question{hostileName + " wants to open your files",
                                            "Allow " + hostileName + " to browse your home folder?",
                                            {"Share", "Don't Share"},
                                            1,
                                            1};
    panel.show(question, [](int) {});
    ASSERT_NE(panel.dialog(), nullptr);
    for (const auto& text : {question.message, question.informative}) {
        const auto* label = labelShowing(*panel.dialog(), text);
        ASSERT_NE(label, nullptr) << text;
        EXPECT_TRUE(drawnLiterally(*label, text));
    }
    panel.dismiss();
}

TEST(PeerWordsShownPlain, ConfirmationsAndWrappingLabelsDrawTheirTextAsWritten) {
    offscreenApp();
    QWidget over;
    ConnectAlerts::confirm(&over, "Disconnect " + hostileName + "?", hostileName + " will be disconnected.",
                           "Disconnect", [](bool) {});
    auto* alert = over.findChild<QMessageBox*>(QStringLiteral("confirmation"));
    ASSERT_NE(alert, nullptr);
    for (const auto& text : {"Disconnect " + hostileName + "?", hostileName + " will be disconnected."}) {
        const auto* label = labelShowing(*alert, text);
        ASSERT_NE(label, nullptr) << text;
        EXPECT_TRUE(drawnLiterally(*label, text));
    }
    alert->close();

    ConnectWrappingLabel wrapping(hostileName, 13, false, Qt::black, Qt::AlignLeft, 2000);
    EXPECT_TRUE(drawnLiterally(wrapping, hostileName));
}

/// The lines `label` draws its text in, wrapped at its width as it wraps them.
std::vector<QString> drawnLines(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<QString> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines.push_back(label.text().mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

// The key's fingerprint is what a person compares with the other computer's: wherever the
// question's sentence wraps, its four groups stay on one line.
TEST(PeerWordsShownPlain, AKeysFingerprintKeepsToOneLineWhereverTheQuestionWraps) {
    offscreenApp();
    const std::string fingerprint = presentation::FilesApprovalPrompt::fingerprint(std::vector<std::uint8_t>(32, 9));
    for (int words = 0; words < 24; ++words) {
        std::string lead;
        for (int word = 0; word < words; ++word) {
            lead += "word ";
        }
        SCOPED_TRACE(words);
        StageAlertPanel panel;
        const presentation::StageAlert question{"Let Studio control this computer?",
                                                lead + StageWording::desktopControlKey(fingerprint, true),
                                                {"Allow", "Not Now"},
                                                1,
                                                1};
        panel.show(question, [](int) {});
        ASSERT_NE(panel.dialog(), nullptr);
        panel.dialog()->adjustSize();
        const auto* label = labelShowing(*panel.dialog(), question.informative);
        ASSERT_NE(label, nullptr);
        const auto lines = drawnLines(*label);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(QString::fromStdString(fingerprint));
        })) << "the fingerprint is parted at a line's end in \"" << question.informative << "\"";
        panel.dismiss();
    }
}

} // namespace
} // namespace ov::ui::peer_words_shown_plain_test
