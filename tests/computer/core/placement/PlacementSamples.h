#pragma once

#include "computer/core/windows/WindowRecords.h"

// Builders for the placement tests: frames and screens by number.
namespace ov::computer::placementSamples {

inline DesktopRect rectAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return {{x, y}, {w, h}};
}

inline ScreenArea screenNumbered(std::uint32_t number, DesktopRect frame) {
    return {SystemDisplayID{number}, frame, frame};
}

} // namespace ov::computer::placementSamples
