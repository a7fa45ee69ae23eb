#pragma once

#include "computer/core/arrangement/SystemDisplayID.h"
#include "computer/core/placement/PointRect.h"
#include "core/common/EnumTokens.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ov::computer {

/// What a capture took.
enum class CaptureKind : std::uint8_t { area, window, screen, repeatArea, text };

struct LastArea {
    SystemDisplayID screen;
    PointRect area;

    friend bool operator==(const LastArea&, const LastArea&) = default;
};

/// The screenshot tool's memory across captures: the last area captured, forgotten when its screen
/// goes, and whether a closed capture can be restored (once it can, it stays so).
struct CaptureMemory {
    std::optional<LastArea> lastArea;
    bool canRestore = false;

    /// Only area, repeated area and text captures of a non-empty area are remembered.
    void taken(CaptureKind kind, SystemDisplayID on, const PointRect& area) noexcept;
    void captureClosed(bool restorable) noexcept { canRestore = canRestore || restorable; }
    void screensChanged(const std::unordered_set<SystemDisplayID>& screens) noexcept;
    std::optional<LastArea> lastAreaAmong(const std::unordered_set<SystemDisplayID>& screens) const noexcept;

    friend bool operator==(const CaptureMemory&, const CaptureMemory&) = default;
};

/// A still picture of one screen taken when the tool starts.
template <class Picture> struct ScreenStill {
    SystemDisplayID screen;
    Picture picture;
    double scale = 1;
    /// The screen's frame in desktop points.
    PointRect frame;
    std::string name;
    bool isDisplay = false;

    PointRect bounds() const noexcept { return {{0, 0}, frame.size}; }

    friend bool operator==(const ScreenStill&, const ScreenStill&) = default;
};

struct CapturableWindow {
    std::uint32_t windowID = 0;
    /// In desktop points.
    PointRect frame;

    friend bool operator==(const CapturableWindow&, const CapturableWindow&) = default;
};

/// The screens as they were when the tool started, and the windows it can capture in hit-test
/// order (the first window holding a point wins).
template <class Picture> struct FrozenScreens {
    struct Hit {
        CapturableWindow window;
        /// In the still's coordinates.
        PointRect frame;

        friend bool operator==(const Hit&, const Hit&) = default;
    };

    std::vector<ScreenStill<Picture>> stills;
    std::vector<CapturableWindow> windows;

    const ScreenStill<Picture>* still(SystemDisplayID of) const noexcept {
        for (const auto& candidate : stills) {
            if (candidate.screen == of) {
                return &candidate;
            }
        }
        return nullptr;
    }

    /// The window under a point given in the coordinates of that screen's still.
    std::optional<Hit> window(const PointLocation& at, SystemDisplayID on) const noexcept {
        const auto* found = still(on);
        if (found == nullptr) {
            return std::nullopt;
        }
        const auto origin = found->frame.origin;
        const auto desktop = at.offset(origin.x, origin.y);
        for (const auto& candidate : windows) {
            if (candidate.frame.contains(desktop)) {
                return Hit{candidate, candidate.frame.offsetBy(-origin.x, -origin.y)};
            }
        }
        return std::nullopt;
    }

    friend bool operator==(const FrozenScreens&, const FrozenScreens&) = default;
};

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::CaptureKind> {
    static constexpr std::array<std::string_view, 5> tokens{"area", "window", "screen", "repeatArea", "text"};
};
