/*
 * Maps each settings tab to a symbol name and paints that symbol, centred, into a
 * double-resolution toolbar icon. The colour is baked into the pixels, so a changed palette needs
 * a new icon.
 */
#include "ui/settings/SettingsTabSymbols.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectSymbol.h"

#include <QPainter>
#include <QPixmap>

namespace ov::ui::SettingsTabSymbols {

std::string_view symbolName(SettingsTab tab) noexcept {
    switch (tab) {
    case SettingsTab::general: return "gearshape";
    case SettingsTab::display: return "display";
    case SettingsTab::sound: return "speaker.wave.2";
    case SettingsTab::camera: return "web.camera";
    case SettingsTab::connection: return "bolt.fill";
    case SettingsTab::remote: return "iphone.radiowaves.left.and.right";
    case SettingsTab::account: return "person.crop.circle";
    case SettingsTab::permissions: return "hand.raised";
    case SettingsTab::toolbox: return "wrench.and.screwdriver";
    case SettingsTab::advanced: return "slider.horizontal.3";
    case SettingsTab::about: return "info.circle";
    }
    // Reached only by a value outside the listed tabs; with no default case, compilers can warn
    // when a new tab lacks a symbol.
    return "gearshape";
}

QIcon toolbarImage(SettingsTab tab, const QPalette& palette) {
    const auto symbol =
        ConnectSymbol::symbol(symbolName(tab), 16, ConnectSymbol::Weight::regular, ConnectSymbol::Scale::large);
    if (!symbol) {
        return {};
    }
    constexpr int side = 32;
    QPixmap image(side * 2, side * 2);
    // The pixmap has 64 by 64 device pixels, but from here on the painter works in 32 by 32 units.
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QSizeF size = symbol->size;
    // A symbol of 20 by 16 starts at (6, 8).
    symbol->draw(painter, QRectF((side - size.width()) / 2.0, (side - size.height()) / 2.0, size.width(), size.height()),
                 Appearance::label(palette));
    painter.end();
    return QIcon(image);
}

} // namespace ov::ui::SettingsTabSymbols
