/*
 * Picks a glyph by the kind of device and, for computers, by model family, and gives the symbol
 * name that belongs to a glyph. Both functions fall back to the display.
 */
#include "presentation/link/DeviceGlyph.h"

namespace ov::presentation {

std::string_view symbolName(DeviceGlyph glyph) noexcept {
    switch (glyph) {
    case DeviceGlyph::laptop:
        return "laptopcomputer";
    case DeviceGlyph::desktop:
        return "desktopcomputer";
    case DeviceGlyph::display:
        return "display";
    case DeviceGlyph::tablet:
        return "ipad";
    case DeviceGlyph::phone:
        return "iphone";
    }
    // Only a value outside the five glyphs gets here.
    return "display";
}

DeviceGlyph deviceGlyph(DeviceKind device, ComputerModelFamily family) noexcept {
    switch (device) {
    case DeviceKind::iPad:
        return DeviceGlyph::tablet;
    case DeviceKind::iPhone:
        return DeviceGlyph::phone;
    case DeviceKind::computer:
        break;
    }
    // Tablets and phones have already returned, so their family is never read: an iPad passed with
    // `macBookPro` is still a tablet, while a computer with `macMini` leaves this switch and
    // becomes a display.
    switch (family) {
    case ComputerModelFamily::iMac:
        return DeviceGlyph::desktop;
    case ComputerModelFamily::macBookPro:
    case ComputerModelFamily::macBookAir:
    case ComputerModelFamily::macBook:
        return DeviceGlyph::laptop;
    case ComputerModelFamily::macMini:
    case ComputerModelFamily::macStudio:
    case ComputerModelFamily::macPro:
    case ComputerModelFamily::other:
        break;
    }
    return DeviceGlyph::display;
}

} // namespace ov::presentation
