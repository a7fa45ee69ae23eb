#pragma once

#include "computer/core/placement/PointRect.h"
#include "core/common/EnumTokens.h"

#include <cstdint>
#include <optional>
#include <span>

namespace ov::computer {

/// Where the screenshot editor's two panels sit around the crop: a column beside it and a bar
/// under or over it, outside the crop when the screen has room, else inside, always on the screen.
namespace ChromePlacement {

inline constexpr double gap = 8.0;

enum class ColumnSide : std::uint8_t { right, left, inside };
enum class BarSide : std::uint8_t { below, above, inside };

struct Layout {
    PointRect column;
    ColumnSide columnSide = ColumnSide::right;
    PointRect bar;
    BarSide barSide = BarSide::below;

    friend bool operator==(const Layout&, const Layout&) = default;
};

struct PlacedBar {
    PointRect rect;
    BarSide side = BarSide::below;

    friend bool operator==(const PlacedBar&, const PlacedBar&) = default;
};

Layout layout(const PointRect& crop, const PointExtent& column, const PointExtent& bar, const PointRect& bounds) noexcept;
PlacedBar bar(const PointRect& under, const PointExtent& size, const PointRect& bounds) noexcept;

} // namespace ChromePlacement

/// Where the recording controls go: beside the recorded area on its own screen when they fit,
/// else near the bottom of another screen, else inside the bottom of the area.
namespace RecordingControlsPlacement {

inline constexpr double otherScreenLift = 24.0;

/// `screen` is the index of the area's screen in `screens`; any other number places the panel
/// inside the area without looking at the screens.
PointRect frame(const PointExtent& panel, const PointRect& area, std::int64_t screen,
                std::span<const PointRect> screens) noexcept;

} // namespace RecordingControlsPlacement

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::ChromePlacement::ColumnSide> {
    static constexpr std::array<std::string_view, 3> tokens{"right", "left", "inside"};
};
template <> struct ov::EnumTokens<ov::computer::ChromePlacement::BarSide> {
    static constexpr std::array<std::string_view, 3> tokens{"below", "above", "inside"};
};
