#pragma once

#include "core/settings/SettingValueTypes.h"

#include <cstdint>
#include <string_view>

namespace ov::presentation {

/// A colour in the sRGB space, each component from 0 to 1.
struct SRGBColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const SRGBColour&, const SRGBColour&) = default;
};

/// The one colour of everything behind a computer's picture: the stage windows, their views and the
/// notice screen. Opaque black.
namespace StageBackground {
inline constexpr SRGBColour colour{0, 0, 0, 1};
} // namespace StageBackground

/// The name of the symbol that draws a stage layout on the layout tiles of the Advanced page.
constexpr std::string_view symbolName(StageLayout layout) noexcept {
    switch (layout) {
    case StageLayout::separate:
        break;
    case StageLayout::sideBySide:
        return "rectangle.split.2x1";
    }
    return "rectangle.stack";
}

} // namespace ov::presentation
