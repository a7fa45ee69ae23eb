#pragma once

#include "computer/core/windows/WindowRecords.h"

#include <string>

// Builders shared by the window book tests: a built-in screen 1 at the origin and a display's
// screen 2 to its right, windows by number and frame, and processes by id.
namespace ov::computer::samples {

inline DesktopRect frame(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return {{x, y}, {w, h}};
}

inline ScreenArea screenArea(std::uint32_t number, DesktopRect frame, std::int64_t menuBar = 25) {
    return {SystemDisplayID{number},
            frame,
            {{frame.origin.x, frame.origin.y + menuBar}, {frame.size.width, frame.size.height - menuBar}}};
}
inline const ScreenArea& ownScreen() {
    static const auto value = screenArea(1, frame(0, 0, 1920, 1080));
    return value;
}
inline const ScreenArea& displayScreen() {
    static const auto value = screenArea(2, frame(1920, 0, 1440, 900));
    return value;
}

inline ListedWindow window(std::uint32_t number, std::int32_t process, DesktopRect frame, bool onScreen = true) {
    return {{number, process}, frame, onScreen, 0, 1.0, "Window " + std::to_string(number)};
}
inline ListedProcess process(std::string bundle, std::int64_t start = 100, bool hidden = false) {
    return {std::move(bundle), start, hidden};
}

} // namespace ov::computer::samples
