/*
 * Formats the component notices into one text document and shows them in a dialog with a single
 * Done button. The constructor builds the complete dialog without opening it; `present` then
 * attaches it to a window and opens it. Done, `end` and a dismissal by the user all lead to the
 * dialog's `finished` signal, which hands control back through the callback stored in `ended_`.
 * The dialog may be deleted by the window it was attached to, so it is held through a guarded
 * pointer that turns null when that happens.
 */
#include "ui/settings/ConnectAcknowledgementsSheet.h"

#include "text/AboutWording.h"
#include "text/CommonWording.h"
#include "ui/controls/ConnectBusyButton.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Labels.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

namespace ov::ui {

// One cursor moves forward through the document and writes up to three kinds of paragraph per
// entry: heading, licence, notice. Colours are looked up once from a default palette and written
// into the formats, so a document already made does not follow a later palette change.
std::unique_ptr<QTextDocument> ConnectAcknowledgementsSheet::notices(const std::vector<Acknowledgement>& acknowledgements) {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    const QPalette palette;
    const QFont noticeFont = Appearance::monospacedFont(10);
    // The extra distance that brings the font's own spacing up to 13: a font spaced at 12 gets 1
    // more. One spaced at 14 would give -1, which is raised to 0, so its lines are never squeezed
    // together.
    const double noticeLineSpacing = std::max(0.0, 13.0 - QFontMetricsF(noticeFont).lineSpacing());
    for (std::size_t index = 0; index < acknowledgements.size(); ++index) {
        const Acknowledgement& entry = acknowledgements[index];
        QTextBlockFormat heading;
        heading.setTopMargin(index > 0 ? 20 : 0);
        heading.setBottomMargin(4);
        QTextCharFormat headingText;
        headingText.setFont(Appearance::systemFont(13, QFont::Bold));
        headingText.setForeground(Appearance::label(palette));
        if (index > 0) {
            cursor.insertBlock(heading, headingText);
        } else {
            // A new document already holds one empty paragraph. The first heading takes it over,
            // because inserting a block here would leave a blank line at the top.
            cursor.setBlockFormat(heading);
            cursor.setCharFormat(headingText);
        }
        cursor.insertText(QString::fromStdString(entry.component));

        // A licence's own text is headed by its name already ("Licence text: MIT"): the name is
        // not said a second time below it.
        const std::string_view component = entry.component;
        // For "Licence text: MIT" and "MIT" the sizes are 17 and 3, so the two characters at 17 -
        // 3 - 2 = 12 are compared with ": ". The size test comes first because the unsigned
        // subtraction would wrap for a short name.
        const bool headingNamesLicence = !entry.licence.empty() && component.size() > entry.licence.size() + 2 &&
                                         component.ends_with(entry.licence) &&
                                         component.substr(component.size() - entry.licence.size() - 2, 2) == ": ";
        if (!entry.licence.empty() && !headingNamesLicence) {
            QTextBlockFormat licence;
            licence.setBottomMargin(8);
            QTextCharFormat licenceText;
            licenceText.setFont(Appearance::systemFont(12));
            licenceText.setForeground(Appearance::secondaryLabel(palette));
            cursor.insertBlock(licence, licenceText);
            cursor.insertText(QString::fromStdString(entry.licence));
        }

        QTextBlockFormat notice;
        // Each line feed in the notice starts a new paragraph with this same format, so a top or
        // bottom margin set here would open a gap between all its lines.
        notice.setLineHeight(noticeLineSpacing, QTextBlockFormat::LineDistanceHeight);
        QTextCharFormat noticeText;
        noticeText.setFont(noticeFont);
        noticeText.setForeground(Appearance::label(palette));
        cursor.insertBlock(notice, noticeText);
        // The notice as it stands; the next heading starts a new paragraph whether or not it ends
        // with a line feed.
        QString text = QString::fromStdString(entry.notice);
        while (text.endsWith('\n')) {
            text.chop(1);
        }
        cursor.insertText(text);
    }
    return document;
}

ConnectAcknowledgementsSheet::ConnectAcknowledgementsSheet(const std::vector<Acknowledgement>& acknowledgements)
    : window_(new QDialog()) {
    window_->setObjectName(QStringLiteral("acknowledgements"));
    window_->setWindowTitle(QString::fromStdString(AboutWording::acknowledgementsTitle()));
    window_->resize(600, 440);
    auto* column = new QVBoxLayout(window_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(Labels::make(AboutWording::acknowledgementsTitle(), {.size = 15, .weight = QFont::DemiBold}));
    column->addWidget(
        Labels::make(AboutWording::acknowledgementsIntro(), {.size = 13, .tone = Labels::Tone::secondary, .wrapWidth = 560}));
    auto* text = new QTextBrowser();
    text->setObjectName(QStringLiteral("notices"));
    text->setOpenLinks(false);
    text->setFrameShape(QFrame::StyledPanel);
    text->setFixedHeight(320);
    auto document = notices(acknowledgements);
    // The browser becomes the document's parent and so its owner; only then may the unique pointer
    // let go of it below.
    document->setParent(text);
    document->setDocumentMargin(8);
    text->setDocument(document.release());
    text->setAccessibleName(QString::fromStdString(AboutWording::acknowledgementsTitle()));
    column->addWidget(text);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    QPointer<QDialog> dialog = window_;
    row->addWidget(new ConnectBusyButton(presentation::TitledAction(CommonWording::doneTitle(), true, false,
                                                                    std::nullopt,
                                                                    [dialog] {
                                                                        if (dialog) {
                                                                            dialog->accept();
                                                                        }
                                                                    }),
                                         ConnectBusyButton::Style::primary));
    column->addLayout(row);
}

// Deletes nothing if the parent window has already taken the dialog with it.
ConnectAcknowledgementsSheet::~ConnectAcknowledgementsSheet() { delete window_.data(); }

void ConnectAcknowledgementsSheet::present(QWidget* window, std::function<void()> ended) {
    ended_ = std::move(ended);
    if (window) {
        window_->setParent(window, Qt::Sheet);
        window_->setWindowModality(Qt::WindowModal);
    }
    QObject::connect(window_, &QDialog::finished, window_, [this](int) {
        // The callback is moved out and the member cleared before the call, so another `finished`
        // signal, or a second connection from a repeated `present`, finds nothing left to run.
        if (auto ended = std::move(ended_)) {
            ended_ = nullptr;
            ended();
        }
    });
    // Returns at once instead of waiting for the sheet to end, which is why the caller is told
    // through `ended`.
    window_->open();
}

// A sheet that is not on screen is left alone, so its callback does not run. Rejecting differs
// from Done only in the result code, which `present` ignores.
void ConnectAcknowledgementsSheet::end() {
    if (window_ && window_->isVisible()) {
        window_->reject();
    }
}

} // namespace ov::ui
