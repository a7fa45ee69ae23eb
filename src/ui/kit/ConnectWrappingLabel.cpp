#include "ui/kit/ConnectWrappingLabel.h"

#include <QFontMetrics>
#include <QTextDocumentFragment>

#include <algorithm>

namespace ov::ui {

ConnectWrappingLabel::ConnectWrappingLabel(const std::string& text, int pixelSize, bool bold, const QColor& colour,
                                           Qt::Alignment alignment, int maximumWidth, QWidget* parent)
    : QLabel(QString::fromStdString(text), parent), maximumTextWidth_(maximumWidth) {
    // Texts may carry a computer's own words; styled text comes only through `ConnectText`, which
    // escapes what it is given.
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    setFont(font);
    setWordWrap(true);
    setAlignment(alignment);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setMaximumWidth(maximumWidth);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ConnectWrappingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // A styled text (line spacing, say) is measured by the words it shows, not by its markup.
    const QString shown = textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(text()).toPlainText() : text();
    int longest = 0;
    for (const auto& line : shown.split('\n')) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    const int margins = contentsMargins().left() + contentsMargins().right();
    int width = std::min(maximumTextWidth_, longest + margins + 2);
    const int height = heightForWidth(width);
    if (balanced_ && height > metrics.lineSpacing() + contentsMargins().top() + contentsMargins().bottom() + 1) {
        // The narrowest width that keeps the number of lines (and so the height).
        int narrow = width / 3;
        while (narrow < width) {
            const int middle = (narrow + width) / 2;
            if (heightForWidth(middle) > height) {
                narrow = middle + 1;
            } else {
                width = middle;
            }
        }
    }
    return {width, height};
}

void ConnectWrappingLabel::setBalanced(bool balanced) {
    balanced_ = balanced;
    // Held at that width: a row that has room to spare would otherwise widen it again.
    if (balanced) {
        setFixedWidth(sizeHint().width());
    } else {
        setMinimumWidth(0);
        setMaximumWidth(maximumTextWidth_);
    }
    updateGeometry();
}

} // namespace ov::ui
