#pragma once

#include "core/common/HashCombine.h"
#include "core/input/NormalizedPoint.h"
#include "core/input/detail/TokenTable.h"
#include "core/time/MonotonicInstant.h"

#include <optional>
#include <string_view>

namespace ov {

/// What one pen sample does.
enum class PenPhase { down, move, up, hover, cancel, enter, leave };
/// Which end of the pencil draws.
enum class PenTool { pen, eraser };

inline constexpr inputdetail::TokenTable<PenPhase, 7> penPhaseTokens{{{
    {PenPhase::down, "down"},
    {PenPhase::move, "move"},
    {PenPhase::up, "up"},
    {PenPhase::hover, "hover"},
    {PenPhase::cancel, "cancel"},
    {PenPhase::enter, "enter"},
    {PenPhase::leave, "leave"},
}}};
inline constexpr inputdetail::TokenTable<PenTool, 2> penToolTokens{{{
    {PenTool::pen, "pen"},
    {PenTool::eraser, "eraser"},
}}};

constexpr std::string_view toToken(PenPhase v) noexcept { return penPhaseTokens.token(v); }
constexpr std::string_view toToken(PenTool v) noexcept { return penToolTokens.token(v); }
constexpr std::optional<PenPhase> penPhaseFromToken(std::string_view t) noexcept { return penPhaseTokens.value(t); }
constexpr std::optional<PenTool> penToolFromToken(std::string_view t) noexcept { return penToolTokens.value(t); }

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
