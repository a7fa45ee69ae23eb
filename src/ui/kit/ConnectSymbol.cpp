#include "ui/kit/ConnectSymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {

double symbolScaleFactor(ConnectSymbol::Scale scale) {
    switch (scale) {
    case ConnectSymbol::Scale::small:
        return 0.8;
    case ConnectSymbol::Scale::large:
        return 1.3;
    case ConnectSymbol::Scale::medium:
        break;
    }
    return 1.0;
}

double symbolStrokeFraction(ConnectSymbol::Weight weight) {
    switch (weight) {
    case ConnectSymbol::Weight::light:
        return 0.055;
    case ConnectSymbol::Weight::semibold:
        return 0.1;
    case ConnectSymbol::Weight::bold:
        return 0.125;
    case ConnectSymbol::Weight::regular:
        break;
    }
    return 0.075;
}

/// Width over height of each drawn symbol.
double symbolAspect(const std::string& name) {
    if (name == "laptopcomputer") {
        return 1.45;
    }
    if (name == "display" || name == "desktopcomputer") {
        return 1.25;
    }
    if (name == "ipad") {
        return 0.8;
    }
    if (name == "iphone") {
        return 0.55;
    }
    return 1.0;
}

void drawLaptop(QPainter& p, const QRectF& b, double w) {
    const QRectF screen(b.left() + b.width() * 0.12, b.top() + b.height() * 0.12, b.width() * 0.76, b.height() * 0.62);
    p.drawRoundedRect(screen, w * 1.5, w * 1.5);
    const double baseY = b.top() + b.height() * 0.84;
    p.drawLine(QPointF(b.left() + w / 2, baseY), QPointF(b.right() - w / 2, baseY));
}

void drawDisplay(QPainter& p, const QRectF& b, double w, bool withChin) {
    const QRectF screen(b.left() + w / 2, b.top() + b.height() * 0.08, b.width() - w, b.height() * 0.66);
    p.drawRoundedRect(screen, w * 1.5, w * 1.5);
    if (withChin) {
        p.drawLine(QPointF(screen.left(), screen.bottom() - screen.height() * 0.2),
                   QPointF(screen.right(), screen.bottom() - screen.height() * 0.2));
    }
    const double standTop = screen.bottom();
    const double footY = b.top() + b.height() * 0.92;
    p.drawLine(QPointF(b.center().x(), standTop), QPointF(b.center().x(), footY));
    p.drawLine(QPointF(b.center().x() - b.width() * 0.18, footY), QPointF(b.center().x() + b.width() * 0.18, footY));
}

void drawTablet(QPainter& p, const QRectF& b, double w, double radiusFraction) {
    const QRectF body = b.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.drawRoundedRect(body, body.width() * radiusFraction, body.width() * radiusFraction);
    p.drawPoint(QPointF(body.center().x(), body.bottom() - body.height() * 0.07));
}

void drawGear(QPainter& p, const QRectF& b, double w) {
    const QPointF c = b.center();
    const double outer = b.width() * 0.46;
    const double inner = b.width() * 0.34;
    QPainterPath teeth;
    constexpr int count = 8;
    for (int i = 0; i < count * 2; ++i) {
        const double angle = std::numbers::pi * i / count;
        const double r = (i % 2 == 0) ? outer : inner;
        const QPointF point(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0) {
            teeth.moveTo(point);
        } else {
            teeth.lineTo(point);
        }
    }
    teeth.closeSubpath();
    p.drawPath(teeth);
    p.drawEllipse(c, b.width() * 0.14, b.width() * 0.14);
    (void)w;
}

} // namespace

bool ConnectSymbol::knows(const std::string& name) {
    static const char* const names[] = {"laptopcomputer", "desktopcomputer", "display", "ipad", "iphone",
                                        "checkmark", "xmark", "exclamationmark", "cable.connector", "network",
                                        "wifi", "gearshape", "sparkles", "accessibility", "folder", "bolt.fill",
                                        "exclamationmark.triangle", "exclamationmark.triangle.fill", "info.circle"};
    for (const char* known : names) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

QSizeF ConnectSymbol::size(const std::string& name, double pointSize, Scale scale) {
    const double height = pointSize * symbolScaleFactor(scale);
    return {std::ceil(height * symbolAspect(name)), std::ceil(height)};
}

void ConnectSymbol::paint(QPainter& painter, const QRectF& box, const std::string& name, Weight weight,
                          const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1.0, box.height() * symbolStrokeFraction(weight));
    QPen pen(tint, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF b = box;
    const QPointF c = b.center();
    if (name == "laptopcomputer") {
        drawLaptop(painter, b, w);
    } else if (name == "display") {
        drawDisplay(painter, b, w, false);
    } else if (name == "desktopcomputer") {
        drawDisplay(painter, b, w, true);
    } else if (name == "ipad") {
        drawTablet(painter, b, w, 0.12);
    } else if (name == "iphone") {
        drawTablet(painter, b, w, 0.22);
    } else if (name == "checkmark") {
        QPainterPath path;
        path.moveTo(b.left() + b.width() * 0.15, c.y());
        path.lineTo(b.left() + b.width() * 0.42, b.top() + b.height() * 0.78);
        path.lineTo(b.right() - b.width() * 0.12, b.top() + b.height() * 0.2);
        painter.drawPath(path);
    } else if (name == "xmark") {
        const QRectF x = b.adjusted(b.width() * 0.2, b.height() * 0.2, -b.width() * 0.2, -b.height() * 0.2);
        painter.drawLine(x.topLeft(), x.bottomRight());
        painter.drawLine(x.topRight(), x.bottomLeft());
    } else if (name == "exclamationmark") {
        painter.drawLine(QPointF(c.x(), b.top() + b.height() * 0.12), QPointF(c.x(), b.top() + b.height() * 0.62));
        painter.drawPoint(QPointF(c.x(), b.top() + b.height() * 0.86));
    } else if (name == "cable.connector") {
        const QRectF plug(c.x() - b.width() * 0.22, b.top() + b.height() * 0.3, b.width() * 0.44, b.height() * 0.4);
        painter.drawRoundedRect(plug, w, w);
        painter.drawLine(QPointF(b.left() + w, c.y()), QPointF(plug.left(), c.y()));
        painter.drawLine(QPointF(plug.right(), c.y()), QPointF(b.right() - w, c.y()));
    } else if (name == "network" || name == "wifi") {
        for (int ring = 1; ring <= 3; ++ring) {
            const double r = b.width() * 0.15 * ring;
            painter.drawArc(QRectF(c.x() - r, b.bottom() - b.height() * 0.2 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        painter.drawPoint(QPointF(c.x(), b.bottom() - b.height() * 0.2));
    } else if (name == "gearshape") {
        drawGear(painter, b, w);
    } else if (name == "sparkles") {
        // One large four-pointed star and a small one above it.
        const auto star = [&](QPointF centre, double r) {
            QPainterPath path;
            path.moveTo(centre.x(), centre.y() - r);
            path.quadTo(centre, QPointF(centre.x() + r, centre.y()));
            path.quadTo(centre, QPointF(centre.x(), centre.y() + r));
            path.quadTo(centre, QPointF(centre.x() - r, centre.y()));
            path.quadTo(centre, QPointF(centre.x(), centre.y() - r));
            painter.fillPath(path, tint);
        };
        star(QPointF(b.left() + b.width() * 0.42, b.top() + b.height() * 0.58), b.width() * 0.36);
        star(QPointF(b.left() + b.width() * 0.8, b.top() + b.height() * 0.2), b.width() * 0.16);
    } else if (name == "accessibility") {
        const double r = b.width() * 0.42;
        painter.drawEllipse(c, r, r);
        painter.drawPoint(QPointF(c.x(), b.top() + b.height() * 0.28));
        painter.drawLine(QPointF(b.left() + b.width() * 0.3, b.top() + b.height() * 0.42),
                         QPointF(b.right() - b.width() * 0.3, b.top() + b.height() * 0.42));
        painter.drawLine(QPointF(c.x(), b.top() + b.height() * 0.42), QPointF(c.x(), b.top() + b.height() * 0.58));
        painter.drawLine(QPointF(c.x(), b.top() + b.height() * 0.58), QPointF(c.x() - b.width() * 0.12, b.top() + b.height() * 0.76));
        painter.drawLine(QPointF(c.x(), b.top() + b.height() * 0.58), QPointF(c.x() + b.width() * 0.12, b.top() + b.height() * 0.76));
    } else if (name == "folder") {
        QPainterPath path;
        path.moveTo(b.left() + w, b.top() + b.height() * 0.25);
        path.lineTo(b.left() + b.width() * 0.4, b.top() + b.height() * 0.25);
        path.lineTo(b.left() + b.width() * 0.48, b.top() + b.height() * 0.35);
        path.lineTo(b.right() - w, b.top() + b.height() * 0.35);
        path.lineTo(b.right() - w, b.bottom() - b.height() * 0.18);
        path.lineTo(b.left() + w, b.bottom() - b.height() * 0.18);
        path.closeSubpath();
        painter.drawPath(path);
    } else if (name == "bolt.fill") {
        QPainterPath path;
        path.moveTo(b.left() + b.width() * 0.58, b.top() + b.height() * 0.08);
        path.lineTo(b.left() + b.width() * 0.25, b.top() + b.height() * 0.56);
        path.lineTo(b.left() + b.width() * 0.5, b.top() + b.height() * 0.56);
        path.lineTo(b.left() + b.width() * 0.42, b.bottom() - b.height() * 0.08);
        path.lineTo(b.left() + b.width() * 0.75, b.top() + b.height() * 0.44);
        path.lineTo(b.left() + b.width() * 0.5, b.top() + b.height() * 0.44);
        path.closeSubpath();
        painter.fillPath(path, tint);
    } else if (name == "exclamationmark.triangle" || name == "exclamationmark.triangle.fill") {
        QPainterPath path;
        path.moveTo(c.x(), b.top() + w);
        path.lineTo(b.right() - w, b.bottom() - w);
        path.lineTo(b.left() + w, b.bottom() - w);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(QPointF(c.x(), b.top() + b.height() * 0.38), QPointF(c.x(), b.top() + b.height() * 0.66));
        painter.drawPoint(QPointF(c.x(), b.top() + b.height() * 0.8));
    } else if (name == "info.circle") {
        const double r = std::min(b.width(), b.height()) * 0.42;
        painter.drawEllipse(c, r, r);
        painter.drawLine(QPointF(c.x(), c.y() - r * 0.1), QPointF(c.x(), c.y() + r * 0.5));
        painter.drawPoint(QPointF(c.x(), c.y() - r * 0.45));
    } else {
        const double r = std::min(b.width(), b.height()) * 0.4;
        painter.drawEllipse(c, r, r);
    }
    painter.restore();
}

ConnectSymbolView::ConnectSymbolView(std::string name, double pointSize, ConnectSymbol::Weight weight,
                                     ConnectSymbol::Scale scale, QColor tint, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), pointSize_(pointSize), weight_(weight), scale_(scale),
      tint_(std::move(tint)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QSize ConnectSymbolView::sizeHint() const {
    return ConnectSymbol::size(name_, pointSize_, scale_).toSize();
}

void ConnectSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ConnectSymbol::paint(painter, QRectF(rect()), name_, weight_, tint_);
}

} // namespace ov::ui
