/*
 * Computes where the switcher's tiles go and how far its panel must scroll. The constructor tries
 * the picture heights through arrange(), keeps one arrangement and turns its rows into tile and
 * picture rectangles. visibleTiles() and offset() then read those stored rectangles, which are in
 * content coordinates and do not change with scrolling.
 */
#include "computer/core/switcher/SwitcherLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ov::computer {

namespace {

// The width is that of the widest row without the panel's padding, while contentHeight already
// includes padding above and below.
struct Arrangement {
    double boxHeight = 0;
    std::vector<double> widths;
    std::vector<SwitcherLayout::IndexRange> rows;
    double width = 0;
    double contentHeight = 0;
};

double sizeOrZero(double value) noexcept {
    return std::isfinite(value) && value > 0 ? value : 0;
}

// The row must hold at least one tile: count() is unsigned, so subtracting 1 from an empty row
// would wrap around.
double rowWidth(const std::vector<double>& widths, const SwitcherLayout::IndexRange& row) noexcept {
    double width = 0;
    for (auto index = row.lower; index < row.upper; ++index) {
        width += widths[index];
    }
    return width + SwitcherLayout::spacing * static_cast<double>(row.count() - 1);
}

// Needs at least one aspect, because the first width is read unconditionally; the constructor
// returns early for an empty list.
Arrangement arrange(std::span<const double> aspects, double boxHeight, double limit) {
    Arrangement result;
    result.boxHeight = boxHeight;
    result.widths.reserve(aspects.size());
    for (const auto aspect : aspects) {
        // The picture width is clamped to 0.75 to 1.9 times the box height. At height 220 an
        // aspect of 3 gives 418, and the insets make the tile 434 wide.
        const double picture = std::isfinite(aspect) && aspect > 0
                                   ? std::min(SwitcherLayout::widest * boxHeight,
                                              std::max(SwitcherLayout::narrowest * boxHeight, aspect * boxHeight))
                                   : boxHeight;
        result.widths.push_back(picture + 2 * SwitcherLayout::tileInset);
    }
    std::size_t start = 0;
    double width = result.widths.front();
    // Fills rows greedily in window order. A row's first tile is placed without testing the limit,
    // so a tile too wide for it still gets a row, even when the limit is negative.
    for (std::size_t index = 1; index < result.widths.size(); ++index) {
        const double joined = width + SwitcherLayout::spacing + result.widths[index];
        if (joined <= limit) {
            width = joined;
        } else {
            result.rows.push_back({start, index});
            start = index;
            width = result.widths[index];
        }
    }
    result.rows.push_back({start, result.widths.size()});
    for (const auto& row : result.rows) {
        result.width = std::max(result.width, rowWidth(result.widths, row));
    }
    const auto rows = static_cast<double>(result.rows.size());
    // Two rows at box height 220 have tiles 262 high: 2 * 262 + 16 + 40 = 580.
    result.contentHeight = rows * SwitcherLayout::tileHeight(boxHeight) + (rows - 1) * SwitcherLayout::spacing +
                           2 * SwitcherLayout::padding;
    return result;
}

} // namespace

SwitcherLayout::SwitcherLayout(std::span<const double> aspects, PointExtent visible) {
    // The member defaults stay in place, and as panel and content heights are then equal, the
    // empty panel does not scroll.
    if (aspects.empty()) {
        return;
    }
    const double rowLimit = 0.9 * sizeOrZero(visible.width) - 2 * padding;
    const double heightLimit = 0.8 * sizeOrZero(visible.height);
    std::optional<Arrangement> chosen;
    // The heights run from largest to smallest, so the first candidate that fits is the largest
    // one that does.
    for (const auto height : boxHeights) {
        auto candidate = arrange(aspects, height, rowLimit);
        if (candidate.rows.size() <= maximumRows && candidate.contentHeight <= heightLimit) {
            chosen = std::move(candidate);
            break;
        }
        // The smallest height is taken even if it does not fit, so chosen is always set when it is
        // read below.
        if (height == boxHeights.back()) {
            chosen = std::move(candidate);
        }
    }
    boxHeight_ = chosen->boxHeight;
    rows_ = chosen->rows;
    contentHeight_ = chosen->contentHeight;
    // Capping the height here, while contentHeight_ keeps the full value, is what makes scrolls()
    // true.
    panelSize_ = {chosen->width + 2 * padding, std::min(heightLimit, contentHeight_)};
    tiles_.reserve(aspects.size());
    const double tileTall = tileHeight(boxHeight_);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const double y = padding + static_cast<double>(r) * (tileTall + spacing);
        // Centres each row; the widest one starts exactly at the padding, x = 20.
        double x = (panelSize_.width - rowWidth(chosen->widths, rows_[r])) / 2;
        for (auto index = rows_[r].lower; index < rows_[r].upper; ++index) {
            const double w = chosen->widths[index];
            // The picture box begins 8 + 20 + 6 = 34 below the tile's top, under the title, and
            // removing both insets gives back the clamped picture width.
            tiles_.push_back({{{x, y}, {w, tileTall}},
                              {{x + tileInset, y + tileInset + titleHeight + titleGap}, {w - 2 * tileInset, boxHeight_}}});
            x += w + spacing;
        }
    }
}

std::vector<std::size_t> SwitcherLayout::visibleTiles(double scrolledBy) const {
    std::vector<std::size_t> result;
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        const auto& frame = tiles_[index].frame;
        // A tile touching the viewport's edge counts as visible, a partly cut one does not.
        if (frame.origin.y >= scrolledBy && frame.maxY() <= scrolledBy + panelSize_.height) {
            result.push_back(index);
        }
    }
    return result;
}

double SwitcherLayout::offset(std::ptrdiff_t revealing, double from) const noexcept {
    if (!scrolls() || revealing < 0 || static_cast<std::size_t>(revealing) >= tiles_.size()) {
        return 0;
    }
    const auto& frame = tiles_[static_cast<std::size_t>(revealing)].frame;
    const double top = frame.origin.y - padding;
    // The tile starts above the view, so scroll up until its top margin shows; for the first row
    // that is offset 0.
    if (from > top) {
        return std::max(0.0, top);
    }
    const double bottom = frame.maxY() + padding;
    // The tile ends below the view, so scroll down just far enough to show its bottom margin,
    // never beyond the end of the content.
    if (bottom > from + panelSize_.height) {
        return std::min(bottom - panelSize_.height, contentHeight_ - panelSize_.height);
    }
    return from;
}

} // namespace ov::computer
