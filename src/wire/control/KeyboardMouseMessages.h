#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/time/MonotonicInstant.h"
#include "wire/control/DesktopMessages.h"
#include "wire/control/KeyboardMessages.h"
#include "wire/control/WirePicturePoint.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WireKeyboardMouseState : std::uint8_t { ready, needsPermission, turnedOff };

template <>
struct WireTokenTable<WireKeyboardMouseState> {
    using E = WireKeyboardMouseState;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::ready, "ready"}, {E::needsPermission, "needsPermission"}, {E::turnedOff, "turnedOff"}}};
};

/// Whether the computer takes the display's forwarded keyboard and mouse.
struct KeyboardMouseState {
    static constexpr MessageKind kind = MessageKind::keyboardMouseState;
    WireKeyboardMouseState state = WireKeyboardMouseState::turnedOff;

    void write(ObjectFields& fields) const;
    /// Required; an unknown state reads as `turnedOff` and is reported as ignored.
    static KeyboardMouseState read(FieldReader& reader);
    friend bool operator==(const KeyboardMouseState&, const KeyboardMouseState&) = default;
};

/// A forwarded event: six of the eight share their form with the desktop input sample.
struct WireKeyboardMouseEvent {
    /// The pointer's absolute position in the picture.
    struct Point {
        WirePicturePoint point;
        friend constexpr bool operator==(const Point&, const Point&) = default;
    };
    /// Relative motion in millionths of the picture, clamped to the desktop deltas.
    using Move = WireDesktopSample::Move;
    using Down = WireDesktopSample::Down;
    using Up = WireDesktopSample::Up;
    using Scroll = WireDesktopSample::Scroll;
    struct Magnify {
        WireGesturePhase phase = WireGesturePhase::began;
        std::int32_t deltaMillionths = 0;
        friend constexpr bool operator==(const Magnify&, const Magnify&) = default;
    };
    struct KeyDown {
        std::uint16_t usage = 0;
        friend constexpr bool operator==(const KeyDown&, const KeyDown&) = default;
    };
    struct KeyUp {
        std::uint16_t usage = 0;
        friend constexpr bool operator==(const KeyUp&, const KeyUp&) = default;
    };

    std::variant<Point, Move, Down, Up, Scroll, Magnify, KeyDown, KeyUp> value{Point{}};
    friend constexpr bool operator==(const WireKeyboardMouseEvent&, const WireKeyboardMouseEvent&) = default;
};

struct WireKeyboardMouseSample {
    WireKeyboardMouseEvent event;
    /// The modifier keys held at the sample, for every kind of event.
    WireKeyModifiers modifiers;
    /// The sample's instant on the receiving computer's clock; none when the sender does not
    /// know the offset, and the receiver then stamps the arrival.
    std::optional<MonotonicInstant> time;

    /// The matching forwarded event of a desktop sample, and for key events its modifiers.
    static std::pair<WireKeyboardMouseEvent, WireKeyModifiers> split(const WireDesktopSample& sample);

    void write(ObjectFields& fields) const;
    /// The sample, or none when its event, button, scroll unit or magnify phase is unknown.
    static std::optional<WireKeyboardMouseSample> read(FieldReader& reader);
    friend bool operator==(const WireKeyboardMouseSample&, const WireKeyboardMouseSample&) = default;
};

/// A batch of 1 to 64 forwarded samples; unknown samples are skipped when read.
struct KeyboardMouseInput {
    static constexpr MessageKind kind = MessageKind::keyboardMouseInput;
    std::vector<WireKeyboardMouseSample> samples;

    void write(ObjectFields& fields) const;
    static KeyboardMouseInput read(FieldReader& reader);
    friend bool operator==(const KeyboardMouseInput&, const KeyboardMouseInput&) = default;
};

}  // namespace ov::wire
