#pragma once

#include "computer/core/placement/PointRect.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace ov::computer {

/// The tiles of the window switcher's panel: a title line above a picture of each window, in
/// centred rows, with the largest picture height that keeps the panel within three rows and 80% of
/// the screen area's height; past the smallest height the panel scrolls. Coordinates are points in
/// the panel's content, origin at the top left.
class SwitcherLayout {
public:
    struct Tile {
        PointRect frame;
        PointRect pictureBox;

        friend constexpr bool operator==(const Tile&, const Tile&) = default;
    };

    /// Tile indexes [lower, upper).
    struct IndexRange {
        std::size_t lower = 0;
        std::size_t upper = 0;

        constexpr bool contains(std::size_t index) const noexcept { return lower <= index && index < upper; }
        constexpr std::size_t count() const noexcept { return upper - lower; }

        friend constexpr bool operator==(const IndexRange&, const IndexRange&) = default;
    };

    static constexpr std::array<double, 5> boxHeights{220, 180, 150, 120, 96};
    static constexpr double spacing = 16;
    static constexpr double padding = 20;
    static constexpr double tileInset = 8;
    static constexpr double titleHeight = 20;
    static constexpr double titleGap = 6;
    static constexpr std::size_t maximumRows = 3;
    static constexpr double narrowest = 0.75;
    static constexpr double widest = 1.9;
    static constexpr PointExtent emptySize{280, 76};

    /// One aspect ratio (width / height) per window in the switcher's order; an aspect that is not a
    /// positive finite number counts as square. A visible extent that is not a positive finite
    /// number counts as 0: every tile then gets a row of its own on a panel of no height.
    SwitcherLayout(std::span<const double> aspects, PointExtent visible);

    static constexpr double tileHeight(double boxHeight) noexcept {
        return boxHeight + titleHeight + titleGap + 2 * tileInset;
    }

    double boxHeight() const noexcept { return boxHeight_; }
    const std::vector<Tile>& tiles() const noexcept { return tiles_; }
    const std::vector<IndexRange>& rows() const noexcept { return rows_; }
    PointExtent panelSize() const noexcept { return panelSize_; }
    double contentHeight() const noexcept { return contentHeight_; }

    bool scrolls() const noexcept { return contentHeight_ > panelSize_.height; }
    /// The tiles wholly inside the viewport at a scroll offset, ascending.
    std::vector<std::size_t> visibleTiles(double scrolledBy) const;
    /// The scroll offset that shows the tile with a margin, moving as little as possible.
    double offset(std::ptrdiff_t revealing, double from) const noexcept;

    friend bool operator==(const SwitcherLayout&, const SwitcherLayout&) = default;

private:
    double boxHeight_ = boxHeights.front();
    std::vector<Tile> tiles_;
    std::vector<IndexRange> rows_;
    PointExtent panelSize_ = emptySize;
    double contentHeight_ = emptySize.height;
};

} // namespace ov::computer
