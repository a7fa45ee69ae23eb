#include "ui/kit/AppIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The drawing is compiled into this static library; it is registered on first use, as a static
// library's resources are not registered by themselves.
static void registerAppIconDrawing() { Q_INIT_RESOURCE(orvane_app_icon); }

namespace ov::ui::AppIcon {

const std::vector<int>& themeSizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QIcon icon() {
    static const QIcon made = [] {
        registerAppIconDrawing();
        QSvgRenderer drawing(QStringLiteral(":/AppIcon/orvane.svg"));
        QIcon rendered;
        if (!drawing.isValid()) {
            return rendered;
        }
        for (const int side : themeSizes()) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawing.render(&painter, QRectF(0, 0, side, side));
            painter.end();
            rendered.addPixmap(QPixmap::fromImage(image));
        }
        return rendered;
    }();
    return made;
}

void install() {
    if (const QIcon made = icon(); !made.isNull()) {
        QGuiApplication::setWindowIcon(made);
    }
}

} // namespace ov::ui::AppIcon
