/*
 * Works out which tile index the selection lands on after a move, and where it goes once a window
 * leaves the list. Sideways moves are arithmetic on the index, while vertical moves look up the
 * row ranges and tile frames of the layout. No state is kept: the caller passes the current index
 * and layout and stores the result.
 */
#include "computer/core/switcher/SwitcherSteps.h"

#include <algorithm>
#include <cmath>

namespace ov::computer::SwitcherSteps {

namespace {

double centreOf(const SwitcherLayout& layout, std::size_t index) noexcept {
    const auto& frame = layout.tiles()[index].frame;
    return frame.origin.x + frame.size.width / 2;
}

// Falls back to the given index when it lies in no row, when the target row does not exist, or
// when that row is empty, so a vertical move at the edge stays put.
std::size_t nearest(std::size_t index, std::ptrdiff_t rowOffset, const SwitcherLayout& layout) noexcept {
    const auto& rows = layout.rows();
    const auto row = std::ranges::find_if(rows, [&](const auto& range) { return range.contains(index); });
    if (row == rows.end()) {
        return index;
    }
    const auto target = (row - rows.begin()) + rowOffset;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(rows.size())) {
        return index;
    }
    const auto& range = rows[static_cast<std::size_t>(target)];
    if (range.count() == 0) {
        return index;
    }
    const double centre = centreOf(layout, index);
    auto best = range.lower;
    for (auto candidate = range.lower + 1; candidate < range.upper; ++candidate) {
        // The strict comparison lets the earlier tile win a tie: from centre 150, tiles centred at
        // 100 and 200 give the one at 100.
        if (std::abs(centreOf(layout, candidate) - centre) < std::abs(centreOf(layout, best) - centre)) {
            best = candidate;
        }
    }
    return best;
}

} // namespace

std::ptrdiff_t step(std::ptrdiff_t from, SwitcherDirection direction, const SwitcherLayout& layout) noexcept {
    const auto count = static_cast<std::ptrdiff_t>(layout.tiles().size());
    if (count == 0) {
        return from;
    }
    const auto index = std::clamp<std::ptrdiff_t>(from, 0, count - 1);
    switch (direction) {
    case SwitcherDirection::next:
        return (index + 1) % count;
    case SwitcherDirection::previous:
        // Adding count first keeps the remainder from going negative: with 5 tiles, index 0 gives
        // (0 - 1 + 5) % 5 = 4.
        return (index - 1 + count) % count;
    case SwitcherDirection::up:
        return static_cast<std::ptrdiff_t>(nearest(static_cast<std::size_t>(index), -1, layout));
    case SwitcherDirection::down:
        return static_cast<std::ptrdiff_t>(nearest(static_cast<std::size_t>(index), 1, layout));
    }
    return index;
}

std::optional<std::size_t> selectionAfterRemoving(std::size_t removed, std::optional<std::size_t> selected,
                                                  std::size_t remaining) noexcept {
    if (!selected || remaining == 0) {
        return std::nullopt;
    }
    if (removed < *selected) {
        return *selected - 1;
    }
    // When the selected tile itself goes, its index now names the tile that followed it. If it was
    // the last, as with index 3 removed and 3 remaining, the selection drops to 2.
    return std::min(*selected, remaining - 1);
}

} // namespace ov::computer::SwitcherSteps
