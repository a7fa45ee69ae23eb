#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/updates/PanelBrightness.h"

#include <cstdint>

namespace ov::computer {

/// One press of a brightness key for the display's panel: up or down by a coarse sixteenth or a
/// fine sixty-fourth. The result always lands on the step's grid, so a brightness set elsewhere
/// snaps to it on the first press.
struct BrightnessStep {
    enum class Direction : std::uint8_t { up, down };

    static constexpr std::uint32_t coarseDivisions = 16;
    static constexpr std::uint32_t fineDivisions = 64;

    Direction direction = Direction::up;
    bool isFine = false;

    PanelBrightness applied(PanelBrightness brightness) const noexcept;

    friend constexpr bool operator==(const BrightnessStep&, const BrightnessStep&) = default;
};

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::BrightnessStep::Direction> {
    static constexpr std::array<std::string_view, 2> tokens{"up", "down"};
};
template <> struct std::hash<ov::computer::BrightnessStep> {
    std::size_t operator()(const ov::computer::BrightnessStep& s) const noexcept {
        return ov::hashValues(static_cast<int>(s.direction), s.isFine);
    }
};
