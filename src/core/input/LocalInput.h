/*
 * Holds one local input event as a plain value that can be compared and hashed. The `action`
 * variant says what happened and carries the data of that kind, while position, modifiers and raw
 * motion sit beside it for every kind. The router's handlers take the whole event along with the
 * action's data, since they need the position to find a tile and the modifiers to stamp the
 * sample.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/input/DesktopInputEvent.h"
#include "core/input/GesturePhase.h"
#include "core/input/KeyModifiers.h"
#include "core/input/KeyUsage.h"
#include "core/input/StageVector.h"

#include <optional>
#include <variant>

namespace ov {

/// One event of this Mac's own keyboard, mouse or trackpad, in stage coordinates. Key events carry
/// the pointer's position too, so the key route can find the tile under it.
struct LocalInput {
    struct ButtonDown {
        DesktopPointerButton button;
        bool operator==(const ButtonDown&) const = default;
    };
    struct ButtonUp {
        DesktopPointerButton button;
        bool operator==(const ButtonUp&) const = default;
    };
    struct Scroll {
        DesktopScroll scroll;
        bool operator==(const Scroll&) const = default;
    };
    struct Magnify {
        GesturePhase phase;
        double delta = 0;
        bool operator==(const Magnify&) const = default;
    };
    struct KeyDown {
        KeyUsage key;
        // keyDown() sends no sample for a repeat and consumes it if the key is already swallowed.
        bool isRepeat = false;
        bool operator==(const KeyDown&) const = default;
    };
    struct KeyUp {
        KeyUsage key;
        bool operator==(const KeyUp&) const = default;
    };
    // Empty because the new position is in `x` and `y`, and any relative part is in `motion`.
    struct Moved {
        bool operator==(const Moved&) const = default;
    };
    using Action = std::variant<ButtonDown, ButtonUp, Scroll, Magnify, KeyDown, KeyUp, Moved>;

    // A default-made event is a move to (0, 0) without modifiers or motion.
    Action action = Moved{};
    double x = 0;
    double y = 0;
    KeyModifiers modifiers;
    /// The device's raw relative motion for this event, in stage points; present for pointer moves
    /// that report it.
    std::optional<StageVector> motion;

    LocalInput() = default;
    LocalInput(Action action, double x, double y, KeyModifiers modifiers = {},
               std::optional<StageVector> motion = std::nullopt)
        : action(action), x(x), y(y), modifiers(modifiers), motion(motion) {}

    // The absolute position, in the same type as the relative `motion`, so the two are easy to
    // swap by mistake. move() remembers this one as the last pointer position.
    StageVector location() const noexcept { return {x, y}; }

    // An absent `motion` differs from a motion of zero, and a NaN coordinate makes an event
    // unequal even to itself.
    bool operator==(const LocalInput&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::LocalInput> {
    std::size_t operator()(const ov::LocalInput& input) const noexcept {
        // The index goes in first because button-down and button-up share a branch below; without
        // it, the two would hash alike for the same button.
        std::size_t seed = ov::hashValues(input.action.index());
        std::visit(
            [&seed](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                // An action without a branch here still compiles and adds just its index, as
                // `Moved` does. A new action with data needs its own branch for that data to
                // count.
                if constexpr (std::is_same_v<A, ov::LocalInput::ButtonDown> || std::is_same_v<A, ov::LocalInput::ButtonUp>) {
                    ov::hashInto(seed, a.button);
                } else if constexpr (std::is_same_v<A, ov::LocalInput::Scroll>) {
                    ov::hashInto(seed, a.scroll);
                } else if constexpr (std::is_same_v<A, ov::LocalInput::Magnify>) {
                    ov::hashInto(seed, a.phase);
                    ov::hashInto(seed, a.delta);
                } else if constexpr (std::is_same_v<A, ov::LocalInput::KeyDown>) {
                    ov::hashInto(seed, a.key);
                    ov::hashInto(seed, a.isRepeat);
                } else if constexpr (std::is_same_v<A, ov::LocalInput::KeyUp>) {
                    ov::hashInto(seed, a.key);
                }
            },
            input.action);
        // The defaulted comparison picks up a new field by itself, this list does not. A field
        // left out here keeps the hash valid but causes more collisions.
        ov::hashInto(seed, input.x);
        ov::hashInto(seed, input.y);
        ov::hashInto(seed, input.modifiers);
        ov::hashInto(seed, input.motion);
        return seed;
    }
};
