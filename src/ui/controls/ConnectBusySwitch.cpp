/*
 * Paints a pill-shaped switch by hand and wraps it in the busy-aware control. The button keeps the
 * checked state, which the painting reads for colour and knob position. Clicks go out through
 * `onChange`, while `setOn` changes the same state silently.
 */
#include "ui/controls/ConnectBusySwitch.h"

#include "ui/kit/Appearance.h"

#include <QPainter>
#include <QPainterPath>

namespace ov::ui {

ConnectSwitchButton::ConnectSwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ConnectSwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the outline's strokes stay mostly within the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2.0;
    QColor fill = isChecked() ? Appearance::accent(palette()) : Appearance::overlay(palette(), 0.2, 0.12);
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.5f);
    }
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, fill);
    const double knob = track.height() - 3.0;
    // At the 30 by 17 size hint the track is 29 by 16 and the knob 13 wide, so its left edge sits
    // at 2 when off and at 15 when on.
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(240, 240, 240));
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Appearance::accent(palette()), 1.5));
        painter.drawPath(shape);
    }
}

// Delegates so that the one new button reaches both the base class and `control_`.
ConnectBusySwitch::ConnectBusySwitch(const std::string& accessibilityLabel)
    : ConnectBusySwitch(new ConnectSwitchButton(), accessibilityLabel) {}

ConnectBusySwitch::ConnectBusySwitch(ConnectSwitchButton* control, const std::string& accessibilityLabel)
    : ConnectBusyControl(control, nullptr), control_(control) {
    control_->setAccessibleName(QString::fromStdString(accessibilityLabel));
    // `clicked` comes after the button has flipped, so `isOn` already agrees with `checked` inside
    // `onChange`.
    QObject::connect(control_, &QAbstractButton::clicked, this, [this](bool checked) { onChange(checked); });
}

void ConnectBusySwitch::setOn(bool on) {
    // `setChecked` emits `toggled` on a change; the blocker keeps that from anyone connected to
    // the button.
    const QSignalBlocker quiet(control_);
    control_->setChecked(on);
}

bool ConnectBusySwitch::isOn() const { return control_->isChecked(); }

} // namespace ov::ui
