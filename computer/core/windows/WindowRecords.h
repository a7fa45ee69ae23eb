#pragma once

#include "computer/core/arrangement/OrderFreeHash.h"
#include "computer/core/arrangement/SystemDisplayID.h"
#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/time/WallClockDate.h"
#include "core/workspace/FullScreenWindowRecords.h"
#include "core/workspace/WindowReturnRecords.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov::computer {

/// One window across snapshots. The books order windows by number (unsigned), then process.
struct WindowIdentity {
    std::uint32_t number = 0;
    std::int32_t process = 0;

    friend constexpr bool operator==(const WindowIdentity&, const WindowIdentity&) = default;
    friend constexpr auto operator<=>(const WindowIdentity&, const WindowIdentity&) = default;
};

/// One window as the platform lists it.
struct ListedWindow {
    WindowIdentity identity;
    DesktopRect frame;
    bool isOnScreen = false;
    /// The window level; 0 is that of ordinary application windows.
    std::int64_t layer = 0;
    double alpha = 1.0;
    std::optional<std::string> title;

    friend bool operator==(const ListedWindow&, const ListedWindow&) = default;
};

/// One screen as the platform lists it.
struct ScreenArea {
    SystemDisplayID display;
    DesktopRect frame;
    /// The part of the screen windows may occupy.
    DesktopRect visibleFrame;

    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

/// One running application.
struct ListedProcess {
    std::string bundleIdentifier;
    /// Only compared for equality, to tell a restarted process under the same id apart.
    std::int64_t start = 0;
    bool isHidden = false;

    friend bool operator==(const ListedProcess&, const ListedProcess&) = default;
};

/// Everything the window books need from one look at the desktop.
struct WindowReturnContext {
    std::vector<ListedWindow> windows;
    std::vector<ScreenArea> screens;
    std::unordered_map<std::int32_t, ListedProcess> processes;
    WallClockDate now;
    /// When a person was last seen using the computer; none when the platform cannot tell.
    std::optional<WallClockDate> personSeenAt;

    friend bool operator==(const WindowReturnContext&, const WindowReturnContext&) = default;
};

/// Where a window sat relative to the screen it was on.
struct RememberedPlacement {
    DesktopPoint offset;
    PointSize size;
    PointSize displaySize;

    /// Offset of `frame` from `display`'s origin, with both sizes.
    static RememberedPlacement of(const DesktopRect& frame, const DesktopRect& display) noexcept;

    friend constexpr bool operator==(const RememberedPlacement&, const RememberedPlacement&) = default;
};

constexpr WindowIdentity identity(const WindowReturnRecord& record) noexcept {
    return {record.window, record.process};
}
constexpr WindowIdentity identity(const FullScreenWindowRecord& record) noexcept {
    return {record.window, record.process};
}
inline RememberedPlacement placement(const WindowReturnRecord& record) noexcept {
    return RememberedPlacement::of(record.frame, record.displayFrame);
}

/// The area two rectangles share, 0 when they do not overlap (saturating).
std::int64_t overlapArea(const DesktopRect& a, const DesktopRect& b) noexcept;

using WindowIndex = std::unordered_map<WindowIdentity, ListedWindow>;
/// The listed windows by identity; of a repeated identity the first listed wins.
WindowIndex currentWindows(std::span<const ListedWindow> windows);

/// The geometry every window rule uses. Far edges and coordinate sums saturate at the signed
/// 64-bit limits, and doubles become integers only through the saturating conversion, so no
/// arrangement, however far out, makes a rule overflow.
namespace WindowGeometry {

inline constexpr std::int64_t tolerance = 2;

/// Every edge within 2 points.
bool isClose(const DesktopRect& a, const DesktopRect& b) noexcept;
/// The rectangle's centre lies in the screen, far edges excluded.
bool isOn(const DesktopRect& rect, const DesktopRect& screen) noexcept;
/// The screen holding the centre, else the one overlapping most (earliest on a tie), else none.
std::optional<ScreenArea> screen(const DesktopRect& rect, std::span<const ScreenArea> among);
/// Moved inside the bounds by the least amount; larger than the bounds on an axis, it takes the
/// bounds' extent there.
DesktopRect clamp(const DesktopRect& rect, const DesktopRect& bounds) noexcept;
/// Moved from one area to another, keeping its share of the free room before it on each axis; a
/// window that filled the old area fills the new one.
DesktopRect shifted(const DesktopRect& rect, const DesktopRect& from, const DesktopRect& to) noexcept;
/// A remembered placement on a screen, scaled when the screen's size differs, inside its visible
/// frame.
DesktopRect returned(const RememberedPlacement& placement, const ScreenArea& screen) noexcept;
/// room × part / whole, kept between 0 and room; half the room when the whole is not positive.
std::int64_t share(std::int64_t room, std::int64_t part, std::int64_t whole) noexcept;

} // namespace WindowGeometry

} // namespace ov::computer

template <> struct std::hash<ov::computer::WindowIdentity> {
    std::size_t operator()(const ov::computer::WindowIdentity& id) const noexcept {
        return ov::hashValues(id.number, id.process);
    }
};
template <> struct std::hash<ov::computer::ListedWindow> {
    std::size_t operator()(const ov::computer::ListedWindow& w) const noexcept {
        return ov::hashValues(w.identity, w.frame, w.isOnScreen, w.layer, w.alpha, w.title.has_value(),
                              w.title.value_or(std::string{}));
    }
};
template <> struct std::hash<ov::computer::ScreenArea> {
    std::size_t operator()(const ov::computer::ScreenArea& s) const noexcept {
        return ov::hashValues(s.display, s.frame, s.visibleFrame);
    }
};
template <> struct std::hash<ov::computer::ListedProcess> {
    std::size_t operator()(const ov::computer::ListedProcess& p) const noexcept {
        return ov::hashValues(p.bundleIdentifier, p.start, p.isHidden);
    }
};
template <> struct std::hash<ov::computer::RememberedPlacement> {
    std::size_t operator()(const ov::computer::RememberedPlacement& p) const noexcept {
        return ov::hashValues(p.offset, p.size, p.displaySize);
    }
};
template <> struct std::hash<ov::computer::WindowReturnContext> {
    std::size_t operator()(const ov::computer::WindowReturnContext& c) const noexcept {
        std::size_t seed = ov::hashOfRange(c.windows);
        ov::hashRange(seed, c.screens);
        ov::hashCombine(seed, ov::computer::orderFreeHash(c.processes, [](const auto& entry) {
                            return ov::hashValues(entry.first, entry.second);
                        }));
        ov::hashCombine(seed, ov::hashValues(c.now, c.personSeenAt));
        return seed;
    }
};
