/*
 * Keeps one optional image with its tint and baseline, derives a size hint from them and paints
 * the image. Setters that affect the size call updateGeometry so that layouts ask sizeHint again,
 * while a new tint only needs a repaint.
 */
#include "ui/kit/ConnectSymbolView.h"

#include <QPainter>

#include <cmath>

namespace ov::ui {

ConnectSymbolView::ConnectSymbolView(QWidget* parent) : QWidget(parent), tint_(palette().color(QPalette::WindowText)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ConnectSymbolView::setImage(std::optional<ConnectSymbol::Image> image) {
    image_ = std::move(image);
    baseline_ = image_ ? image_->baseline : 0.0;
    updateGeometry();
    update();
}

void ConnectSymbolView::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void ConnectSymbolView::setFixedWidthHint(std::optional<double> width) {
    width_ = width;
    updateGeometry();
}

// Leaves out the top contents margin, which ViewLayout adds itself: an image 16 high with a
// baseline of 3 gives 13.
double ConnectSymbolView::firstBaselineOffsetFromTop() const noexcept {
    return (image_ ? image_->size.height() : 0.0) - baseline_;
}

QSize ConnectSymbolView::sizeHint() const {
    const double width = width_ ? *width_ : (image_ ? image_->size.width() : 0.0);
    const double height = image_ ? image_->size.height() : 0.0;
    const QMargins margins = contentsMargins();
    // Rounded up so that a fractional image keeps its full room: 13.2 by 12.5 asks for 14 by 13
    // without margins, and paintEvent then leaves 0.4 on either side.
    return QSize(static_cast<int>(std::ceil(width)) + margins.left() + margins.right(),
                 static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom());
}

void ConnectSymbolView::paintEvent(QPaintEvent*) {
    if (!image_) {
        return;
    }
    QPainter painter(this);
    const QRectF area = contentsRect();
    const QSizeF size = image_->size;
    // Shown at its own size: centred across, and from the top so the baseline stays where it says.
    const QRectF target(area.left() + (area.width() - size.width()) / 2.0, area.top(), size.width(), size.height());
    image_->draw(painter, target, tint_);
}

} // namespace ov::ui
