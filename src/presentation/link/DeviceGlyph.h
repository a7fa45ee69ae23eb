#pragma once

#include "core/link/LinkKind.h"
#include "core/peer/ComputerModelFamily.h"

#include <array>
#include <string_view>

namespace ov::presentation {

/// The symbol of a kind of device, as the rows of displays found show it.
enum class DeviceGlyph { laptop, desktop, display, tablet, phone };

inline constexpr std::array<DeviceGlyph, 5> allDeviceGlyphs{DeviceGlyph::laptop, DeviceGlyph::desktop,
                                                            DeviceGlyph::display, DeviceGlyph::tablet,
                                                            DeviceGlyph::phone};

/// The symbol name the views look up.
std::string_view symbolName(DeviceGlyph glyph) noexcept;

/// The glyph of a device: tablets and phones by their kind, computers by their model family
/// (a computer without a screen of its own shows as a display).
DeviceGlyph deviceGlyph(DeviceKind device, ComputerModelFamily family) noexcept;

} // namespace ov::presentation
