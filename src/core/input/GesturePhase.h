#pragma once

#include "core/common/EnumTokens.h"

#include <optional>
#include <string_view>

namespace ov {

/// Phase of a continuous gesture (scroll, magnify).
enum class GesturePhase { began, changed, ended, cancelled };

/// Phase of the coasting that follows a scroll after the fingers left; `none` while the fingers
/// still drive it.
enum class MomentumPhase { none, began, changed, ended };

template <>
struct EnumTokens<GesturePhase> {
    static constexpr std::array<std::string_view, 4> tokens{"began", "changed", "ended", "cancelled"};
};
template <>
struct EnumTokens<MomentumPhase> {
    static constexpr std::array<std::string_view, 4> tokens{"none", "began", "changed", "ended"};
};

} // namespace ov
