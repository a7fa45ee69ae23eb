/*
 * Supplies the window lookup and rectangle arithmetic on which the window books base their
 * decisions. Integer sums and differences go through saturating helpers, so extreme coordinates
 * stick at the limits instead of overflowing. Closeness and screen membership are the basic tests;
 * the placement functions build on them and on clamp and share to fit a window to a screen of
 * another size. Nothing here holds state.
 */
#include "computer/core/windows/WindowRecords.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov::computer {

namespace {
std::int64_t plus(std::int64_t a, std::int64_t b) noexcept {
    return addingSaturating(a, b);
}
std::int64_t minus(std::int64_t a, std::int64_t b) noexcept {
    return subtractingSaturating(a, b);
}
std::int64_t distance(std::int64_t a, std::int64_t b) noexcept {
    const auto d = minus(a, b);
    // Negation saturates as well, since the lowest 64-bit value has no positive counterpart.
    return d < 0 ? negatingSaturating(d) : d;
}
DesktopPoint centre(const DesktopRect& r) noexcept {
    // Halving the size before adding keeps the sum small; an odd size rounds down, so a width of 5
    // adds 2.
    return {plus(r.origin.x, r.size.width / 2), plus(r.origin.y, r.size.height / 2)};
}
} // namespace

RememberedPlacement RememberedPlacement::of(const DesktopRect& frame, const DesktopRect& display) noexcept {
    return {
        {minus(frame.origin.x, display.origin.x), minus(frame.origin.y, display.origin.y)}, frame.size, display.size};
}

std::int64_t overlapArea(const DesktopRect& a, const DesktopRect& b) noexcept {
    const auto width = minus(std::min(a.maxX(), b.maxX()), std::max(a.origin.x, b.origin.x));
    const auto height = minus(std::min(a.maxY(), b.maxY()), std::max(a.origin.y, b.origin.y));
    // Disjoint rectangles give a negative extent. Without this test, two negative extents would
    // multiply into a positive area. Rectangles that just touch share 0.
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return multiplyingSaturating(width, height);
}

WindowIndex currentWindows(std::span<const ListedWindow> windows) {
    WindowIndex index;
    index.reserve(windows.size());
    for (const auto& window : windows) {
        index.try_emplace(window.identity, window);
    }
    return index;
}

namespace WindowGeometry {

// Compares far edges rather than sizes, so small differences cannot add up: spans 0 to 100 and 2
// to 104 differ by 2 at the origin and 2 in width, but by 4 at the far edge, and are not close.
bool isClose(const DesktopRect& a, const DesktopRect& b) noexcept {
    return distance(a.origin.x, b.origin.x) <= tolerance && distance(a.origin.y, b.origin.y) <= tolerance &&
           distance(a.maxX(), b.maxX()) <= tolerance && distance(a.maxY(), b.maxY()) <= tolerance;
}

bool isOn(const DesktopRect& rect, const DesktopRect& screen) noexcept {
    const auto c = centre(rect);
    // Excluding the far edge gives a centre on the border of two adjoining screens to one of them:
    // with screens 0 to 1000 and 1000 to 2000, x = 1000 belongs to the second. Empty screens hold
    // nothing.
    return screen.size.width > 0 && screen.size.height > 0 && screen.origin.x <= c.x && c.x < screen.maxX() &&
           screen.origin.y <= c.y && c.y < screen.maxY();
}

std::optional<ScreenArea> screen(const DesktopRect& rect, std::span<const ScreenArea> among) {
    // Where screens share the same area, the first listed one holding the centre wins, so the
    // caller's order matters.
    for (const auto& candidate : among) {
        if (isOn(rect, candidate.frame)) {
            return candidate;
        }
    }
    const ScreenArea* best = nullptr;
    std::int64_t bestArea = 0;
    for (const auto& candidate : among) {
        const auto area = overlapArea(candidate.frame, rect);
        // Starting from 0 with a strict comparison means a screen without overlap is not chosen
        // and the earliest wins a tie.
        if (area > bestArea) {
            best = &candidate;
            bestArea = area;
        }
    }
    return best == nullptr ? std::nullopt : std::optional<ScreenArea>(*best);
}

DesktopRect clamp(const DesktopRect& rect, const DesktopRect& bounds) noexcept {
    const auto width = std::min(rect.size.width, bounds.size.width);
    const auto height = std::min(rect.size.height, bounds.size.height);
    // The size is cut first, so the far limit is not below the near one. In bounds 0 to 1000, a
    // window 300 wide at 900 goes to 700; one 1200 wide becomes 1000 wide at 0.
    const auto x = std::min(minus(bounds.maxX(), width), std::max(rect.origin.x, bounds.origin.x));
    const auto y = std::min(minus(bounds.maxY(), height), std::max(rect.origin.y, bounds.origin.y));
    return {{x, y}, {width, height}};
}

std::int64_t share(std::int64_t room, std::int64_t part, std::int64_t whole) noexcept {
    if (room <= 0) {
        return 0;
    }
    if (whole <= 0) {
        // The window left no free room in its old area, so there is no ratio to keep and it is
        // centred.
        return room / 2;
    }
    const double fraction = std::min(1.0, std::max(0.0, static_cast<double>(part) / static_cast<double>(whole)));
    return saturatingInt64(static_cast<double>(room) * fraction);
}

// The size is kept unless the new area is smaller. For example, a window 200 wide at offset 400 in
// a width of 1000 has 400 of 800 free points before it; in a width of 2000 it gets half of 1800,
// offset 900.
DesktopRect shifted(const DesktopRect& rect, const DesktopRect& from, const DesktopRect& to) noexcept {
    if (isClose(rect, from)) {
        return to;
    }
    const auto width = std::min(to.size.width, rect.size.width);
    const auto height = std::min(to.size.height, rect.size.height);
    const auto x = plus(to.origin.x, share(minus(to.size.width, width), minus(rect.origin.x, from.origin.x),
                                           minus(from.size.width, rect.size.width)));
    const auto y = plus(to.origin.y, share(minus(to.size.height, height), minus(rect.origin.y, from.origin.y),
                                           minus(from.size.height, rect.size.height)));
    return {{x, y}, {width, height}};
}

DesktopRect returned(const RememberedPlacement& placement, const ScreenArea& screen) noexcept {
    const auto& f = screen.frame;
    const auto& p = placement;
    // An unchanged screen size restores the exact offset and size, without clamping to the visible
    // frame. A remembered size that is not positive takes the same path, which keeps zero out of
    // the divisions below.
    if (p.displaySize.width <= 0 || p.displaySize.height <= 0 || f.size == p.displaySize) {
        return {{plus(f.origin.x, p.offset.x), plus(f.origin.y, p.offset.y)}, p.size};
    }
    // The product is formed before the division, in doubles; the conversion back saturates.
    const auto scaled = [](std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
        return saturatingInt64(static_cast<double>(value) * static_cast<double>(numerator) /
                               static_cast<double>(denominator));
    };
    // Unlike shifted, this scales the size too: from a width of 1000 to 2000, offset 100 and width
    // 300 become 200 and 600.
    const DesktopRect placed{{plus(f.origin.x, scaled(p.offset.x, f.size.width, p.displaySize.width)),
                              plus(f.origin.y, scaled(p.offset.y, f.size.height, p.displaySize.height))},
                             {scaled(f.size.width, p.size.width, p.displaySize.width),
                              scaled(f.size.height, p.size.height, p.displaySize.height)}};
    return clamp(placed, screen.visibleFrame);
}

} // namespace WindowGeometry

} // namespace ov::computer
