#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/input/NormalizedPoint.h"
#include "core/time/MonotonicInstant.h"

#include <optional>
#include <string_view>

namespace ov {

/// What one pen sample does.
enum class PenPhase { down, move, up, hover, cancel, enter, leave };
/// Which end of the pencil draws.
enum class PenTool { pen, eraser };

template <>
struct EnumTokens<PenPhase> {
    static constexpr std::array<std::string_view, 7> tokens{"down", "move", "up", "hover", "cancel", "enter", "leave"};
};
template <>
struct EnumTokens<PenTool> {
    static constexpr std::array<std::string_view, 2> tokens{"pen", "eraser"};
};

/// The pencil's pressure (0 to 1) and angles in radians (altitude 0 lying flat to pi/2 upright).
struct Stylus {
    double pressure = 0;
    double altitude = 0;
    double azimuth = 0;
    double roll = 0;

    static const Stylus resting;

    bool operator==(const Stylus&) const = default;
};

inline constexpr Stylus Stylus::resting{0.0, 1.5707963267948966, 0.0, 0.0};

/// One pen sample a touch display sends to a computer. The constructor keeps only the parts that
/// mean something for the phase: a stylus while touching or hovering, a tool when entering.
struct PenSample {
    PenPhase phase = PenPhase::move;
    NormalizedPoint point;
    MonotonicInstant time;
    std::optional<Stylus> stylus;
    std::optional<PenTool> tool;

    PenSample() = default;
    PenSample(PenPhase phase, NormalizedPoint point, MonotonicInstant time, std::optional<Stylus> stylus,
              std::optional<PenTool> tool)
        : phase(phase), point(point), time(time) {
        switch (phase) {
        case PenPhase::down:
        case PenPhase::move:
        case PenPhase::up:
        case PenPhase::hover:
            this->stylus = stylus.value_or(Stylus::resting);
            break;
        case PenPhase::cancel:
        case PenPhase::enter:
        case PenPhase::leave:
            break;
        }
        if (phase == PenPhase::enter) {
            this->tool = tool.value_or(PenTool::pen);
        }
    }

    bool operator==(const PenSample&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::Stylus> {
    std::size_t operator()(const ov::Stylus& s) const noexcept {
        return ov::hashValues(s.pressure, s.altitude, s.azimuth, s.roll);
    }
};
template <>
struct std::hash<ov::PenSample> {
    std::size_t operator()(const ov::PenSample& s) const noexcept {
        return ov::hashValues(s.phase, s.point, s.time, s.stylus, s.tool);
    }
};
