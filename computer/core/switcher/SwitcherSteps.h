#pragma once

#include "computer/core/switcher/SwitcherLayout.h"
#include "core/common/EnumTokens.h"
#include "core/workspace/SwitcherModifiers.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ov::computer {

enum class SwitcherDirection : std::uint8_t { next, previous, up, down };

constexpr SwitcherDirection direction(SwitcherStep step) noexcept {
    return step == SwitcherStep::next ? SwitcherDirection::next : SwitcherDirection::previous;
}

/// How the switcher's selection moves: through the list with wrap-around, or to the horizontally
/// nearest tile of the row above or below without wrapping; and where it stays when a window goes.
namespace SwitcherSteps {

/// The index is first clamped to the tiles; with no tiles it comes back unchanged.
std::ptrdiff_t step(std::ptrdiff_t from, SwitcherDirection direction, const SwitcherLayout& layout) noexcept;

/// None when nothing was selected or no window remains.
std::optional<std::size_t> selectionAfterRemoving(std::size_t removed, std::optional<std::size_t> selected,
                                                  std::size_t remaining) noexcept;

} // namespace SwitcherSteps

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::SwitcherDirection> {
    static constexpr std::array<std::string_view, 4> tokens{"next", "previous", "up", "down"};
};
