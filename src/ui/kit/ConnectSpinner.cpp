/*
 * Paints a faint ring under a stronger arc and advances the arc with a timer. `running_` records
 * what the caller asked for, while the timer shows whether the arc really moves; `follow` brings
 * the two together after a start, a stop, a show or a hide.
 */
#include "ui/kit/ConnectSpinner.h"

#include "ui/kit/ConnectColours.h"
#include "ui/kit/DesktopMotion.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace ov::ui {

ConnectSpinner::ConnectSpinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(diameter_, diameter_);
    timer_ = new QTimer(this);
    // Integer division gives 33 ms; at 12 degrees a tick, a turn takes 30 ticks, about one second.
    timer_->setInterval(1000 / 30);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 12) % 360;
        update();
    });
    // An explicit hide keeps the spinner from appearing along with its parent before `start`.
    QWidget::setVisible(false);
}

void ConnectSpinner::start() {
    running_ = true;
    setVisible(true);
    follow();
}

void ConnectSpinner::stop() {
    running_ = false;
    setVisible(false);
    follow();
}

void ConnectSpinner::setDiameter(int diameter) {
    diameter = std::max(1, diameter);
    if (diameter == diameter_) {
        return;
    }
    diameter_ = diameter;
    setFixedSize(diameter_, diameter_);
    update();
}

bool ConnectSpinner::isTurning() const { return timer_->isActive(); }

void ConnectSpinner::follow() {
    // Under a hidden parent `isVisible` is still false after `start`; the later show event starts
    // the timer. The motion setting is read only here, so a change waits for the next call.
    if (running_ && isVisible() && !DesktopMotion::reducesMotion()) {
        if (!timer_->isActive()) {
            timer_->start();
        }
    } else {
        timer_->stop();
    }
}

void ConnectSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void ConnectSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    follow();
}

void ConnectSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(1.5, diameter_ / 8.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(ConnectColours::separator(palette()), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ConnectColours::secondaryLabel(palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated angle turns
    // clockwise; the arc spans 100 degrees.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

} // namespace ov::ui
