#pragma once

#include "core/settings/SettingValueTypes.h"

#include <iterator>
#include <span>
#include <string_view>
#include <vector>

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

/// Moves the tiles of several stage windows into one list, window by window in the given order and
/// each window's tiles in their own order, leaving every window without tiles (so closing it tears
/// down none of the moved views). `Window` offers `takeTiles()`, which hands its tiles over and
/// forgets them; the tiles are moved, never copied or made again. Main thread.
template <class Window> auto gatherTiles(std::span<Window* const> windows) {
    decltype(windows.front()->takeTiles()) gathered;
    for (Window* window : windows) {
        auto taken = window->takeTiles();
        gathered.insert(gathered.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }
    return gathered;
}

} // namespace ov::presentation
