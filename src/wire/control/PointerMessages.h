#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/time/MonotonicInstant.h"
#include "wire/control/TouchInputUnits.h"
#include "wire/control/WirePicturePoint.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireToken.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

enum class WirePointerPhase : std::uint8_t { move, press, release, cancel };
enum class WirePointerButton : std::uint8_t { primary, secondary };
enum class WirePenPhase : std::uint8_t { down, move, up, hover, cancel, enter, leave };
enum class WirePenTool : std::uint8_t { pen, eraser };

template <>
struct WireTokenTable<WirePointerPhase> {
    using E = WirePointerPhase;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::move, "move"}, {E::press, "press"}, {E::release, "release"}, {E::cancel, "cancel"}}};
};
template <>
struct WireTokenTable<WirePointerButton> {
    using E = WirePointerButton;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{
        {{E::primary, "primary"}, {E::secondary, "secondary"}}};
};
template <>
struct WireTokenTable<WirePenPhase> {
    using E = WirePenPhase;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{
        {{E::down, "down"}, {E::move, "move"}, {E::up, "up"}, {E::hover, "hover"}, {E::cancel, "cancel"},
         {E::enter, "enter"}, {E::leave, "leave"}}};
};
template <>
struct WireTokenTable<WirePenTool> {
    using E = WirePenTool;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{{E::pen, "pen"}, {E::eraser, "eraser"}}};
};

/// One touch sample over the picture. Build it with the constructor: it keeps a press or
/// release readable (a button is always there) and a move free of a button.
struct WirePointerSample {
    WirePointerPhase phase = WirePointerPhase::move;
    std::optional<WirePointerButton> button;
    WirePicturePoint point;
    MonotonicInstant time;

    WirePointerSample() = default;
    WirePointerSample(WirePointerPhase phase, std::optional<WirePointerButton> button, WirePicturePoint point,
                      MonotonicInstant time);

    void write(ObjectFields& fields) const;
    static WirePointerSample read(FieldReader& reader);
    friend bool operator==(const WirePointerSample&, const WirePointerSample&) = default;
};

/// A batch of 1 to 64 touch samples, oldest first.
struct PointerEvents {
    static constexpr MessageKind kind = MessageKind::pointerEvents;
    std::vector<WirePointerSample> samples;

    void write(ObjectFields& fields) const;
    static PointerEvents read(FieldReader& reader);
    friend bool operator==(const PointerEvents&, const PointerEvents&) = default;
};

/// The pen's pressure and angles, in millionths and microradians.
struct WireStylus {
    static constexpr std::int32_t perpendicularMicroradians = 1'570'796;
    static constexpr WireRange<std::int32_t> altitudes{0, perpendicularMicroradians};
    static constexpr WireRange<std::int32_t> turns{-6'283'185, 6'283'185};

    std::uint32_t pressureMillionths = 0;
    std::int32_t altitudeMicroradians = perpendicularMicroradians;
    std::int32_t azimuthMicroradians = 0;
    std::int32_t rollMicroradians = 0;

    static constexpr WireStylus resting() noexcept { return {}; }
    friend constexpr bool operator==(const WireStylus&, const WireStylus&) = default;
};

/// One pen sample. Build it with the constructor: contact and hover phases always carry a
/// stylus, the other phases never do, and only `enter` carries a tool.
struct WirePenSample {
    WirePenPhase phase = WirePenPhase::hover;
    WirePicturePoint point;
    MonotonicInstant time;
    std::optional<WireStylus> stylus = WireStylus::resting();
    std::optional<WirePenTool> tool;

    WirePenSample() = default;
    WirePenSample(WirePenPhase phase, WirePicturePoint point, MonotonicInstant time,
                  std::optional<WireStylus> stylus = std::nullopt, std::optional<WirePenTool> tool = std::nullopt);

    static constexpr bool hasStylus(WirePenPhase phase) noexcept {
        return phase == WirePenPhase::down || phase == WirePenPhase::move || phase == WirePenPhase::up ||
               phase == WirePenPhase::hover;
    }

    void write(ObjectFields& fields) const;
    static WirePenSample read(FieldReader& reader);
    friend bool operator==(const WirePenSample&, const WirePenSample&) = default;
};

/// A batch of 1 to 64 pen samples, oldest first.
struct PenEvents {
    static constexpr MessageKind kind = MessageKind::penEvents;
    std::vector<WirePenSample> samples;

    void write(ObjectFields& fields) const;
    static PenEvents read(FieldReader& reader);
    friend bool operator==(const PenEvents&, const PenEvents&) = default;
};

/// One trackpad scroll step, in millionths of the picture's width and height.
struct Scroll {
    static constexpr MessageKind kind = MessageKind::scroll;
    WireGesturePhase phase = WireGesturePhase::began;
    WireMomentumPhase momentum = WireMomentumPhase::none;
    std::int32_t dxMillionths = 0;
    std::int32_t dyMillionths = 0;
    std::optional<WirePicturePoint> origin;
    MonotonicInstant time;

    void write(ObjectFields& fields) const;
    static Scroll read(FieldReader& reader);
    friend bool operator==(const Scroll&, const Scroll&) = default;
};

/// One pinch step; 1,000,000 is a change of magnification of 1.0.
struct Magnify {
    static constexpr MessageKind kind = MessageKind::magnify;
    WireGesturePhase phase = WireGesturePhase::began;
    std::int32_t deltaMillionths = 0;
    std::optional<WirePicturePoint> centre;
    MonotonicInstant time;

    void write(ObjectFields& fields) const;
    static Magnify read(FieldReader& reader);
    friend bool operator==(const Magnify&, const Magnify&) = default;
};

}  // namespace ov::wire
