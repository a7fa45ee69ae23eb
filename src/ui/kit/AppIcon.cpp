#include "ui/kit/AppIcon.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <mutex>

// The drawing is compiled into this static library; it is registered on first use, as a static
// library's resources are not registered by themselves.
static void registerAppIconDrawing() { Q_INIT_RESOURCE(orvane_app_icon); }

namespace ov::ui::AppIcon {

namespace {

const QString drawingFile = QStringLiteral(":/AppIcon/orvane.svg");

/// The drawing's text, read once (the resource is registered on the first call, whichever thread).
const QByteArray& drawingText() {
    static std::once_flag registered;
    std::call_once(registered, [] { registerAppIconDrawing(); });
    static const QByteArray text = [] {
        QFile file(drawingFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return text;
}

/// The drawing at `side` by `side` pixels; a null image when it cannot be read.
QImage rendered(const QByteArray& text, int side) {
    QSvgRenderer drawing(text);
    if (!drawing.isValid() || side <= 0) {
        return {};
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    return image;
}

} // namespace

const std::vector<int>& themeSizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QIcon icon() {
    static const QIcon made = [] {
        QIcon icons;
        for (const int side : themeSizes()) {
            const QImage image = rendered(drawingText(), side);
            if (image.isNull()) {
                return QIcon();
            }
            icons.addPixmap(QPixmap::fromImage(image));
        }
        return icons;
    }();
    return made;
}

std::string drawing() {
    const QByteArray& text = drawingText();
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

std::optional<std::string> picture(int side) {
    const QImage image = rendered(drawingText(), side);
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG")) {
        return std::nullopt;
    }
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

void install() {
    if (const QIcon made = icon(); !made.isNull()) {
        QGuiApplication::setWindowIcon(made);
    }
}

} // namespace ov::ui::AppIcon
