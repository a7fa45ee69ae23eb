#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/input/NormalizedPoint.h"
#include "core/time/MonotonicInstant.h"

#include <optional>
#include <string_view>

namespace ov {

/// What one pointer sample does.
enum class PointerPhase { move, press, release, cancel };
/// The button of a pointer press or release.
enum class PointerButton { primary, secondary };

template <>
struct EnumTokens<PointerPhase> {
    static constexpr std::array<std::string_view, 4> tokens{"move", "press", "release", "cancel"};
};
template <>
struct EnumTokens<PointerButton> {
    static constexpr std::array<std::string_view, 2> tokens{"primary", "secondary"};
};

/// One pointer sample a touch display sends to a computer. The constructor normalises the button
/// so that equal gestures compare equal: presses and releases always name a button, moves never.
struct PointerSample {
    PointerPhase phase = PointerPhase::move;
    std::optional<PointerButton> button;
    NormalizedPoint point;
    MonotonicInstant time;

    PointerSample() = default;
    PointerSample(PointerPhase phase, std::optional<PointerButton> button, NormalizedPoint point, MonotonicInstant time)
        : phase(phase), button(button), point(point), time(time) {
        switch (phase) {
        case PointerPhase::press:
        case PointerPhase::release:
            if (!this->button) {
                this->button = PointerButton::primary;
            }
            break;
        case PointerPhase::move:
            this->button.reset();
            break;
        case PointerPhase::cancel:
            break;
        }
    }

    bool operator==(const PointerSample&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::PointerSample> {
    std::size_t operator()(const ov::PointerSample& s) const noexcept {
        return ov::hashValues(s.phase, s.button, s.point, s.time);
    }
};
