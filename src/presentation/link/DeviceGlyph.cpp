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
    return "display";
}

DeviceGlyph deviceGlyph(DeviceKind device, MacModelFamily family) noexcept {
    switch (device) {
    case DeviceKind::iPad:
        return DeviceGlyph::tablet;
    case DeviceKind::iPhone:
        return DeviceGlyph::phone;
    case DeviceKind::computer:
        break;
    }
    switch (family) {
    case MacModelFamily::iMac:
        return DeviceGlyph::desktop;
    case MacModelFamily::macBookPro:
    case MacModelFamily::macBookAir:
    case MacModelFamily::macBook:
        return DeviceGlyph::laptop;
    case MacModelFamily::macMini:
    case MacModelFamily::macStudio:
    case MacModelFamily::macPro:
    case MacModelFamily::other:
        break;
    }
    return DeviceGlyph::display;
}

} // namespace ov::presentation
