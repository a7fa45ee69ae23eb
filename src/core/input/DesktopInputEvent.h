/*
 * Defines desktop input events and the control status reported back, with the text tokens and
 * hashes these types need. An event wraps one variant alternative, read through value. Distances
 * are whole thousandths, which thousandths makes from floating-point values, so equality and
 * hashing work on exact integers. The status factories attach an end reason only to the off state.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/input/GesturePhase.h"
#include "core/input/KeyModifiers.h"
#include "core/input/KeyUsage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace ov {

// Declaration order matters: button numbers index the cases, and the tokens below follow the same
// order.
enum class DesktopPointerButton { left, right, middle, back, forward };
enum class DesktopScrollUnit { line, pixel };

template <>
struct EnumTokens<DesktopPointerButton> {
    static constexpr std::array<std::string_view, 5> tokens{"left", "right", "middle", "back", "forward"};
};
template <>
struct EnumTokens<DesktopScrollUnit> {
    static constexpr std::array<std::string_view, 2> tokens{"line", "pixel"};
};

/// The button of a platform button number: 0 left, 1 right, 2 middle, 3 back, 4 forward.
constexpr std::optional<DesktopPointerButton> desktopPointerButton(std::int64_t buttonNumber) noexcept {
    constexpr auto buttons = allCases<DesktopPointerButton>();
    // Checked while still signed and 64 bits wide, so -1 or 5 gives none instead of becoming a
    // wrong index.
    if (buttonNumber < 0 || buttonNumber >= static_cast<std::int64_t>(buttons.size())) {
        return std::nullopt;
    }
    return buttons[static_cast<std::size_t>(buttonNumber)];
}

/// One scroll step, in thousandths of a line or pixel. `phase` is a trackpad gesture's phase
/// (none for a wheel step); `momentum` is `none` unless the fingers already left.
struct DesktopScroll {
    DesktopScrollUnit unit = DesktopScrollUnit::line;
    // A value of 1500 is one and a half lines or pixels, depending on unit.
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::optional<GesturePhase> phase;
    MomentumPhase momentum = MomentumPhase::none;
    bool operator==(const DesktopScroll&) const = default;
};

/// Input a controlling computer sends to this Mac's desktop.
class DesktopInputEvent {
public:
    // A relative step in thousandths of a point: a dx of 2500 is 2.5 points. The struct holds what
    // it is given; the limits are applied in thousandths.
    struct Move {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        bool operator==(const Move&) const = default;
    };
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
    struct KeyDown {
        KeyUsage key;
        KeyModifiers modifiers;
        bool operator==(const KeyDown&) const = default;
    };
    // The modifiers travel with the release too, and count in both equality and the hash.
    struct KeyUp {
        KeyUsage key;
        KeyModifiers modifiers;
        bool operator==(const KeyUp&) const = default;
    };
    using Value = std::variant<Move, ButtonDown, ButtonUp, Scroll, KeyDown, KeyUp>;

    static constexpr std::int32_t unitsPerPoint = 1000;
    // At 1000 units per point the limits are 10,000 points either way, well inside 32 bits.
    static constexpr std::int32_t deltaLowerBound = -10'000'000;
    static constexpr std::int32_t deltaUpperBound = 10'000'000;
    static constexpr std::size_t maximumPerMessage = 64;

    // The constraint limits the implicit conversion to types a Value can be built from, so a Move
    // or KeyDown can be passed where an event is expected. There is no default constructor, so an
    // event has to start from a case.
    template <typename Case>
        requires std::is_constructible_v<Value, Case>
    DesktopInputEvent(Case c) : value_(std::move(c)) {} // NOLINT: implicit from a case
    const Value& value() const noexcept { return value_; }

    /// A value in points, lines or pixels as whole thousandths, halves away from zero, limited to
    /// the delta range; a thousandfold that is not finite gives 0.
    static std::int32_t thousandths(double value) noexcept;

    bool operator==(const DesktopInputEvent&) const = default;

private:
    Value value_;
};

enum class DesktopControlEnd { backToFullScreen, declined, lostPermission };
template <>
struct EnumTokens<DesktopControlEnd> {
    static constexpr std::array<std::string_view, 3> tokens{"backToFullScreen", "declined", "lostPermission"};
};

/// The state of desktop control that this Mac reports to one computer.
struct DesktopControlStatus {
    enum class Kind { off, active, needsPermission, heldByOther, locked };
    Kind kind = Kind::off;
    /// Only for `off`: why control just ended.
    std::optional<DesktopControlEnd> ended;

    // Called without a reason, this equals a default-constructed status.
    static constexpr DesktopControlStatus off(std::optional<DesktopControlEnd> ended = std::nullopt) noexcept {
        return {Kind::off, ended};
    }
    static constexpr DesktopControlStatus active() noexcept { return {Kind::active, std::nullopt}; }
    static constexpr DesktopControlStatus needsPermission() noexcept { return {Kind::needsPermission, std::nullopt}; }
    static constexpr DesktopControlStatus heldByOther() noexcept { return {Kind::heldByOther, std::nullopt}; }
    static constexpr DesktopControlStatus locked() noexcept { return {Kind::locked, std::nullopt}; }

    // Compares ended for the other kinds as well; their factories leave it empty, so two statuses
    // made by the same one are equal.
    bool operator==(const DesktopControlStatus&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::DesktopScroll> {
    std::size_t operator()(const ov::DesktopScroll& s) const noexcept {
        return ov::hashValues(s.unit, s.dx, s.dy, s.phase, s.momentum);
    }
};
template <>
struct std::hash<ov::DesktopInputEvent> {
    std::size_t operator()(const ov::DesktopInputEvent& e) const noexcept {
        // Starting from the alternative's index brings the case into the hash, since a ButtonDown
        // and a ButtonUp of the same button otherwise contribute the same fields.
        std::size_t seed = ov::hashValues(e.value().index());
        std::visit(
            [&seed](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                // The choice is made at compile time, because each branch names fields that the
                // other cases lack.
                if constexpr (std::is_same_v<C, ov::DesktopInputEvent::Move>) {
                    ov::hashInto(seed, c.dx);
                    ov::hashInto(seed, c.dy);
                } else if constexpr (std::is_same_v<C, ov::DesktopInputEvent::Scroll>) {
                    ov::hashInto(seed, c.scroll);
                } else if constexpr (std::is_same_v<C, ov::DesktopInputEvent::KeyDown> ||
                                     std::is_same_v<C, ov::DesktopInputEvent::KeyUp>) {
                    ov::hashInto(seed, c.key);
                    ov::hashInto(seed, c.modifiers);
                } else {
                    // Reached by ButtonDown and ButtonUp. A new alternative without a button
                    // member fails to compile here; one with further fields needs a branch of its
                    // own to have them hashed.
                    ov::hashInto(seed, c.button);
                }
            },
            e.value());
        return seed;
    }
};
template <>
struct std::hash<ov::DesktopControlStatus> {
    std::size_t operator()(const ov::DesktopControlStatus& s) const noexcept {
        std::size_t seed = ov::hashValues(s.kind);
        // The reason has meaning only for off, so other kinds hash by kind alone. Equal statuses
        // still hash alike.
        if (s.kind == ov::DesktopControlStatus::Kind::off) {
            // Hashing the presence first sets off without a reason apart from off with one.
            ov::hashInto(seed, s.ended.has_value());
            if (s.ended) {
                ov::hashInto(seed, *s.ended);
            }
        }
        return seed;
    }
};
