/*
 * Draws a row of step dots from a stored progress value: a changed value renames, resizes and
 * repaints the widget, and an equal one does nothing.
 */
#include "ui/onboarding/ConnectProgressDots.h"

#include "ui/kit/ConnectColours.h"

#include <QPainter>

#include <algorithm>

namespace ov::ui {

ConnectProgressDots::ConnectProgressDots(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ConnectProgressDots::update(const presentation::StepProgress& progress) {
    if (progress == progress_) {
        return;
    }
    progress_ = progress;
    setAccessibleName(QString::fromStdString(progress_.accessibilityLabel));
    updateGeometry();
    // Needs the new progress stored first, as the size is worked out from its count.
    setFixedSize(sizeHint());
    // Qualified because this class's own update hides the repaint call.
    QWidget::update();
}

QSize ConnectProgressDots::sizeHint() const {
    const int count = std::max(0, progress_.count);
    // Three steps give 3 * 7 + 2 * 8 = 37 points; none gives width 0.
    return {std::max(0, count * 7 + std::max(0, count - 1) * 8), 7};
}

void ConnectProgressDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor current = ConnectColours::label(palette());
    const QColor other = ConnectColours::withAlphaScaled(ConnectColours::label(palette()), 0.26);
    for (int i = 0; i < progress_.count; ++i) {
        painter.setBrush(i == progress_.current ? current : other);
        // The step of 15 is dot plus gap, as in sizeHint: the third of three spans 30 to 37,
        // ending at the widget's edge.
        painter.drawEllipse(QRectF(i * 15, 0, 7, 7));
    }
}

} // namespace ov::ui
