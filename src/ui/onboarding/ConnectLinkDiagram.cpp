#include "ui/onboarding/ConnectLinkDiagram.h"

#include "presentation/link/FlowingDotsMotion.h"
#include "ui/kit/ConnectColours.h"
#include "ui/kit/ConnectSpinner.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/DesktopMotion.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace ov::ui {

using presentation::LinkAppearance;
namespace Motion = presentation::FlowingDotsMotion;

namespace {

WallClockDate lineWallClockNow() {
    return WallClockDate::fromUnixSeconds(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

/// Qt measures dash lengths in pen widths.
QVector<qreal> lineDashes(double on, double off, double width) { return {on / width, off / width}; }

} // namespace

ConnectLinkLine::ConnectLinkLine(LinkAppearance appearance, QWidget* parent)
    : QWidget(parent), appearance_(std::move(appearance)), now_(lineWallClockNow) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(lineWidth, lineHeight);
    timer_ = new QTimer(this);
    timer_->setInterval(1000 / 30);
    // The timer is the line's child: it ends with the line, so a tick never reaches a line gone.
    QObject::connect(timer_, &QTimer::timeout, this, [this] { update(); });

    if (const auto* symbol = appearance_.badge.symbolBadge()) {
        const bool neutral = appearance_.tone == LinkAppearance::Tone::neutral;
        auto* view = ConnectSymbol::view(symbol->name, 13,
                                           neutral ? ConnectSymbol::Weight::semibold : ConnectSymbol::Weight::bold,
                                           ConnectSymbol::Scale::medium,
                                           neutral ? ConnectColours::label(palette()) : QColor(Qt::white));
        view->setParent(this);
        view->resize(view->sizeHint());
        view->move((lineWidth - view->width()) / 2, (lineHeight - view->height()) / 2);
    } else if (appearance_.badge.isProgress()) {
        auto* spinner = new ConnectSpinner(16, this);
        spinner->move((lineWidth - spinner->width()) / 2, (lineHeight - spinner->height()) / 2);
        spinner->start();
    }
}

bool ConnectLinkLine::isTicking() const { return timer_->isActive(); }

void ConnectLinkLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followVisibility();
}

void ConnectLinkLine::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followVisibility();
}

void ConnectLinkLine::followVisibility() {
    timer_->stop();
    if (isVisible() && appearance_.line == LinkAppearance::Line::flowing && !DesktopMotion::reducesMotion()) {
        timer_->start();
    }
}

void ConnectLinkLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawLine(painter);
}

void ConnectLinkLine::drawLine(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double midY = height() / 2.0;
    QColor tone;
    switch (appearance_.tone) {
    case LinkAppearance::Tone::neutral:
        tone = ConnectColours::withAlphaScaled(ConnectColours::secondaryLabel(palette()), 0.55);
        break;
    case LinkAppearance::Tone::positive:
        tone = ConnectColours::green();
        break;
    case LinkAppearance::Tone::warning:
        tone = ConnectColours::orange();
        break;
    }
    QPen pen(tone, 2, Qt::SolidLine, Qt::FlatCap);
    switch (appearance_.line) {
    case LinkAppearance::Line::dashed:
        pen.setWidthF(1.5);
        pen.setDashPattern(lineDashes(4, 3, 1.5));
        break;
    case LinkAppearance::Line::solid:
        break;
    case LinkAppearance::Line::dotted:
        pen.setCapStyle(Qt::RoundCap);
        pen.setDashPattern(lineDashes(0.1, 4, 2));
        break;
    case LinkAppearance::Line::flowing:
        pen.setColor(ConnectColours::withAlphaScaled(ConnectColours::secondaryLabel(palette()), 0.25));
        break;
    }
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, midY), QPointF(width(), midY));
    if (appearance_.line == LinkAppearance::Line::flowing) {
        drawFlowingDots(painter, midY);
    }
    if (!appearance_.badge.isNone()) {
        drawBadgeDisc(painter, midY);
    }
}

void ConnectLinkLine::drawBadgeDisc(QPainter& painter, double midY) {
    const QRectF disc(width() / 2.0 - badgeDiameter / 2, midY - badgeDiameter / 2, badgeDiameter, badgeDiameter);
    painter.setPen(Qt::NoPen);
    if (appearance_.badge.symbolBadge() && appearance_.tone != LinkAppearance::Tone::neutral) {
        painter.setBrush(appearance_.tone == LinkAppearance::Tone::positive ? ConnectColours::green()
                                                                            : ConnectColours::orange());
        painter.drawEllipse(disc);
        return;
    }
    // A soft shadow one point below the disc (black at 8 %, two points of blur), then the disc and
    // a hairline ring in the separator colour.
    for (int step = 2; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawEllipse(disc.translated(0, 1).adjusted(-step, -step, step, step));
    }
    painter.setBrush(ConnectColours::controlBackground(palette()));
    painter.drawEllipse(disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ConnectColours::separator(palette()), 0.5));
    painter.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
}

std::array<double, ConnectLinkLine::dotCount> ConnectLinkLine::dotOpacities(double phase) {
    std::array<double, dotCount> opacities{};
    for (int i = 0; i < dotCount; ++i) {
        opacities[static_cast<std::size_t>(i)] = Motion::opacity(i, dotCount, phase);
    }
    return opacities;
}

void ConnectLinkLine::drawFlowingDots(QPainter& painter, double midY) {
    const double phase = DesktopMotion::reducesMotion() ? Motion::restingPhase : Motion::phase(now_());
    const double rowWidth = dotSpacing * (dotCount - 1) + dotDiameter;
    const double left = (width() - rowWidth) / 2;
    // One brush for all dots, each drawn at its own opacity: a brush per dot would cost an
    // allocation per dot per frame.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ConnectColours::controlAccent(palette()));
    const double opacity = painter.opacity();
    for (int i = 0; i < dotCount; ++i) {
        painter.setOpacity(opacity * Motion::opacity(i, dotCount, phase));
        painter.drawEllipse(QRectF(left + dotSpacing * i, midY - dotDiameter / 2, dotDiameter, dotDiameter));
    }
    painter.restore();
}

ConnectLinkDiagram::ConnectLinkDiagram(LinkAppearance appearance, const std::string& accessibilityLabel,
                                       const std::string& accessibilityValue, QWidget* parent)
    : QWidget(parent) {
    line_ = new ConnectLinkLine(std::move(appearance));
    const QColor label = ConnectColours::label(palette());
    auto* laptop = ConnectSymbol::view("laptopcomputer", 52, ConnectSymbol::Weight::light,
                                         ConnectSymbol::Scale::medium, label);
    auto* display = ConnectSymbol::view("display", 62, ConnectSymbol::Weight::light, ConnectSymbol::Scale::medium,
                                          label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(laptop, 0, Qt::AlignVCenter);
    row->addWidget(line_, 0, Qt::AlignVCenter);
    row->addWidget(display, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(accessibilityLabel));
    setAccessibleDescription(QString::fromStdString(accessibilityValue));
}

} // namespace ov::ui
