#pragma once

#include "core/input/detail/TokenTable.h"

#include <optional>
#include <string_view>

namespace ov {

/// Phase of a continuous gesture (scroll, magnify).
enum class GesturePhase { began, changed, ended, cancelled };

/// Phase of the coasting that follows a scroll after the fingers left; `none` while the fingers
/// still drive it.
enum class MomentumPhase { none, began, changed, ended };

inline constexpr inputdetail::TokenTable<GesturePhase, 4> gesturePhaseTokens{{{
    {GesturePhase::began, "began"},
    {GesturePhase::changed, "changed"},
    {GesturePhase::ended, "ended"},
    {GesturePhase::cancelled, "cancelled"},
}}};
inline constexpr inputdetail::TokenTable<MomentumPhase, 4> momentumPhaseTokens{{{
    {MomentumPhase::none, "none"},
    {MomentumPhase::began, "began"},
    {MomentumPhase::changed, "changed"},
    {MomentumPhase::ended, "ended"},
}}};

constexpr std::string_view toToken(GesturePhase v) noexcept { return gesturePhaseTokens.token(v); }
constexpr std::string_view toToken(MomentumPhase v) noexcept { return momentumPhaseTokens.token(v); }
constexpr std::optional<GesturePhase> gesturePhaseFromToken(std::string_view t) noexcept {
    return gesturePhaseTokens.value(t);
}
constexpr std::optional<MomentumPhase> momentumPhaseFromToken(std::string_view t) noexcept {
    return momentumPhaseTokens.value(t);
}

} // namespace ov
