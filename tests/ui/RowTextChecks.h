#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace ov::ui::testing {

/// The height of a label's text wrapped at the width the label has: the height of its lines.
inline int linesHeight(const QLabel& label) {
    const QRect room = label.contentsRect();
    return label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label.text()).height();
}

/// Whether a row's title and caption are each as tall as their lines, so that the text stands where
/// the label stands, and the caption starts two points under the title's last line.
inline void expectCaptionTwoPointsUnderItsTitle(const QLabel& title, const QLabel& caption, const std::string& row) {
    SCOPED_TRACE(row);
    for (const QLabel* label : {&title, &caption}) {
        EXPECT_EQ(label->contentsRect().height(), linesHeight(*label))
            << label->text().toStdString() << ": not as tall as its lines at its width " << label->width();
    }
    const QWidget* reference = title.window();
    const int titleBottom = title.mapTo(reference, QPoint(0, title.height())).y();
    EXPECT_EQ(caption.mapTo(reference, QPoint()).y() - titleBottom, 2) << "between the title and its caption";
}

} // namespace ov::ui::testing
