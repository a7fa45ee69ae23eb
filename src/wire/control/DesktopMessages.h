#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "wire/control/KeyboardMessages.h"
#include "wire/control/TouchInputUnits.h"
#include "wire/control/WirePicturePoint.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The computer asks to take (true) or give up (false) control of the display's desktop.
struct DesktopControlRequest {
    static constexpr MessageKind kind = MessageKind::desktopControlRequest;
    bool active = false;

    void write(ObjectFields& fields) const;
    static DesktopControlRequest read(FieldReader& reader);
    friend bool operator==(const DesktopControlRequest&, const DesktopControlRequest&) = default;
};

enum class WireDesktopControlState : std::uint8_t { off, active, needsPermission, heldByOther, locked };
enum class WireDesktopControlEnd : std::uint8_t { backToFullScreen, declined, lostPermission };
enum class WireMouseButton : std::uint8_t { left, right, middle, back, forward };
enum class WireScrollUnit : std::uint8_t { line, pixel };

template <>
struct WireTokenTable<WireDesktopControlState> {
    using E = WireDesktopControlState;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{
        {{E::off, "off"}, {E::active, "active"}, {E::needsPermission, "needsPermission"},
         {E::heldByOther, "heldByOther"}, {E::locked, "locked"}}};
};
template <>
struct WireTokenTable<WireDesktopControlEnd> {
    using E = WireDesktopControlEnd;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::backToFullScreen, "backToFullScreen"}, {E::declined, "declined"}, {E::lostPermission, "lostPermission"}}};
};
template <>
struct WireTokenTable<WireMouseButton> {
    using E = WireMouseButton;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{
        {{E::left, "left"}, {E::right, "right"}, {E::middle, "middle"}, {E::back, "back"}, {E::forward, "forward"}}};
};
template <>
struct WireTokenTable<WireScrollUnit> {
    using E = WireScrollUnit;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{{E::line, "line"}, {E::pixel, "pixel"}}};
};

/// Where desktop control stands. A reason travels only with `off`: the constructor drops it
/// from any other state.
struct DesktopControlState {
    static constexpr MessageKind kind = MessageKind::desktopControlState;
    WireDesktopControlState state = WireDesktopControlState::off;
    std::optional<WireDesktopControlEnd> ended;

    DesktopControlState() = default;
    DesktopControlState(WireDesktopControlState state, std::optional<WireDesktopControlEnd> ended = std::nullopt)
        : state(state), ended(state == WireDesktopControlState::off ? ended : std::nullopt) {}

    void write(ObjectFields& fields) const;
    static DesktopControlState read(FieldReader& reader);
    friend bool operator==(const DesktopControlState&, const DesktopControlState&) = default;
};

/// One input sample the computer posts on the display's desktop.
struct WireDesktopSample {
    /// Every dx and dy is clamped to this (ten thousand points of motion either way).
    static constexpr WireRange<std::int32_t> deltas{-10'000'000, 10'000'000};

    /// Relative motion in thousandths of a point.
    struct Move {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        friend constexpr bool operator==(const Move&, const Move&) = default;
    };
    struct Down {
        WireMouseButton button = WireMouseButton::left;
        friend constexpr bool operator==(const Down&, const Down&) = default;
    };
    struct Up {
        WireMouseButton button = WireMouseButton::left;
        friend constexpr bool operator==(const Up&, const Up&) = default;
    };
    /// Amounts in thousandths of a line or of a pixel, as the unit says.
    struct Scroll {
        WireScrollUnit unit = WireScrollUnit::line;
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        std::optional<WireGesturePhase> phase;
        WireMomentumPhase momentum = WireMomentumPhase::none;
        friend constexpr bool operator==(const Scroll&, const Scroll&) = default;
    };
    struct KeyDown {
        std::uint16_t usage = 0;
        WireKeyModifiers modifiers;
        friend constexpr bool operator==(const KeyDown&, const KeyDown&) = default;
    };
    struct KeyUp {
        std::uint16_t usage = 0;
        WireKeyModifiers modifiers;
        friend constexpr bool operator==(const KeyUp&, const KeyUp&) = default;
    };

    std::variant<Move, Down, Up, Scroll, KeyDown, KeyUp> value{Move{}};

    void write(ObjectFields& fields) const;
    /// The sample, or none when its event, button or scroll unit names nothing this build knows.
    static std::optional<WireDesktopSample> read(FieldReader& reader);
    friend constexpr bool operator==(const WireDesktopSample&, const WireDesktopSample&) = default;
};

/// A batch of 1 to 64 desktop input samples; unknown samples are skipped when read.
struct DesktopInput {
    static constexpr MessageKind kind = MessageKind::desktopInput;
    std::vector<WireDesktopSample> samples;

    void write(ObjectFields& fields) const;
    static DesktopInput read(FieldReader& reader);
    friend bool operator==(const DesktopInput&, const DesktopInput&) = default;
};

}  // namespace ov::wire
