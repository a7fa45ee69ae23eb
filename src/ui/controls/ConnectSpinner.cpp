/*
 * Draws eight strokes in a ring and lets a timer move the shading round them. `start` and `stop`
 * keep visibility and timer in step, and the timer advances `step_`, which the painting turns into
 * each stroke's opacity.
 */
#include "ui/controls/ConnectSpinner.h"

#include "ui/kit/Appearance.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace ov::ui {

namespace {
constexpr int spinnerTicks = 8;
constexpr int spinnerStepMilliseconds = 90;
} // namespace

ConnectSpinner::ConnectSpinner(QWidget* parent) : QWidget(parent), turn_(new QTimer(this)) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_->setInterval(spinnerStepMilliseconds);
    QObject::connect(turn_, &QTimer::timeout, this, [this] {
        // Stays within 0 to 7; a full turn takes 8 steps of 90 ms, or 720 ms.
        step_ = (step_ + 1) % spinnerTicks;
        update();
    });
    setAccessibleName(QStringLiteral("busy"));
    // An explicit hide keeps the spinner out of sight when its parent is shown, until `start`.
    hide();
}

void ConnectSpinner::start() {
    show();
    // Starting a running `QTimer` restarts its interval, so calls closer together than 90 ms would
    // hold the spinner still.
    if (!turn_->isActive()) {
        turn_->start();
    }
}

void ConnectSpinner::stop() {
    turn_->stop();
    hide();
}

bool ConnectSpinner::isAnimating() const noexcept { return turn_->isActive(); }

void ConnectSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = Appearance::label(palette());
    for (int tick = 0; tick < spinnerTicks; ++tick) {
        QColor shade = ink;
        // The stroke at `step_` is faintest and the one before it strongest: at step 1, stroke 1
        // gets 0.2 and stroke 0 gets 0.2 + 0.8 * 7 / 8 = 0.9.
        shade.setAlphaF(static_cast<float>(0.2 + 0.8 * ((tick + spinnerTicks - step_) % spinnerTicks) / spinnerTicks));
        painter.setPen(QPen(shade, 1.8, Qt::SolidLine, Qt::RoundCap));
        const double angle = tick * 2.0 * M_PI / spinnerTicks;
        // The outer end at 7.0 plus the round cap's 0.9 stays inside the half side of 8.
        painter.drawLine(QPointF(3.5 * std::cos(angle), 3.5 * std::sin(angle)),
                         QPointF(7.0 * std::cos(angle), 7.0 * std::sin(angle)));
    }
}

} // namespace ov::ui
