/*
 * Draws a small disc with a chevron symbol centred on it and turns a mouse press anywhere on it
 * into a call of the function given at construction.
 */
#include "ui/controls/ConnectArrowsBadge.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/ViewLayout.h"

#include <QMouseEvent>
#include <QPainter>

namespace ov::ui {

ConnectArrowsBadge::ConnectArrowsBadge(std::function<void()> open) : open_(std::move(open)) {
    setFixedSize(20, 20);
    auto* arrows = ConnectSymbol::view("chevron.up.chevron.down", 11, ConnectSymbol::Weight::bold,
                                       ConnectSymbol::Scale::medium, Appearance::label(palette()));
    // The symbol lies over the badge; this lets presses on it land on the badge, whose handler
    // runs `open_`.
    arrows->setAttribute(Qt::WA_TransparentForMouseEvents);
    ViewLayout::centred(*arrows, *this);
}

QColor ConnectArrowsBadge::fill(const QPalette& palette) { return Appearance::overlay(palette, 0.077, 0.077); }

void ConnectArrowsBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(palette()));
    painter.drawEllipse(QRectF(rect()));
}

void ConnectArrowsBadge::mousePressEvent(QMouseEvent* event) {
    // An accepted press does not travel on to the parent widget.
    event->accept();
    // Calling an empty `std::function` would throw.
    if (open_) {
        open_();
    }
}

} // namespace ov::ui
