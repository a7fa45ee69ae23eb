#pragma once

#include "computer/touch/PenSample.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// Stage of one delivery of finger or pen touches.
enum class TouchStage { began, moved, ended, cancelled };
/// What produced a touch delivery: fingers on the screen, or an attached mouse or trackpad.
enum class TouchSource { finger, pointerDevice };

template <>
struct EnumTokens<TouchStage> {
    static constexpr std::array<std::string_view, 4> tokens{"began", "moved", "ended", "cancelled"};
};
template <>
struct EnumTokens<TouchSource> {
    static constexpr std::array<std::string_view, 2> tokens{"finger", "pointerDevice"};
};

/// One physical reading of the pencil, in stage points and the touch screen's force units.
struct PenPose {
    double x = 0;
    double y = 0;
    double force = 0;
    double maximumForce = 0;
    double altitude = 0;
    double azimuth = 0;
    double roll = 0;

    /// The stylus this pose stands for, with every part made finite and in range.
    Stylus stylus() const noexcept;

    bool operator==(const PenPose&) const = default;
};

struct PenReading {
    PenPose pose;
    MonotonicInstant time;
    bool operator==(const PenReading&) const = default;
};

/// The pencil readings of one delivery: those that arrived since the previous one, then the current.
struct PenContact {
    std::vector<PenReading> earlier;
    PenReading current;
    bool operator==(const PenContact&) const = default;
};

struct TouchLocation {
    double x = 0;
    double y = 0;
    MonotonicInstant time;
    bool operator==(const TouchLocation&) const = default;
};

struct FingerTouch {
    std::int64_t finger = 0;
    std::vector<TouchLocation> earlier;
    TouchLocation current;
    bool operator==(const FingerTouch&) const = default;
};

struct TouchDelivery {
    TouchStage stage = TouchStage::began;
    std::vector<FingerTouch> fingers;
    TouchSource source = TouchSource::finger;
    MonotonicInstant time;
    bool operator==(const TouchDelivery&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::PenPose> {
    std::size_t operator()(const ov::PenPose& p) const noexcept {
        return ov::hashValues(p.x, p.y, p.force, p.maximumForce, p.altitude, p.azimuth, p.roll);
    }
};
template <>
struct std::hash<ov::PenReading> {
    std::size_t operator()(const ov::PenReading& r) const noexcept { return ov::hashValues(r.pose, r.time); }
};
template <>
struct std::hash<ov::PenContact> {
    std::size_t operator()(const ov::PenContact& c) const noexcept {
        std::size_t seed = ov::hashValues(c.earlier.size());
        for (const auto& r : c.earlier) {
            ov::hashInto(seed, r);
        }
        ov::hashInto(seed, c.current);
        return seed;
    }
};
template <>
struct std::hash<ov::TouchLocation> {
    std::size_t operator()(const ov::TouchLocation& l) const noexcept { return ov::hashValues(l.x, l.y, l.time); }
};
template <>
struct std::hash<ov::FingerTouch> {
    std::size_t operator()(const ov::FingerTouch& f) const noexcept {
        std::size_t seed = ov::hashValues(f.finger, f.earlier.size());
        for (const auto& l : f.earlier) {
            ov::hashInto(seed, l);
        }
        ov::hashInto(seed, f.current);
        return seed;
    }
};
template <>
struct std::hash<ov::TouchDelivery> {
    std::size_t operator()(const ov::TouchDelivery& d) const noexcept {
        std::size_t seed = ov::hashValues(d.stage, d.fingers.size());
        for (const auto& f : d.fingers) {
            ov::hashInto(seed, f);
        }
        ov::hashInto(seed, d.source);
        ov::hashInto(seed, d.time);
        return seed;
    }
};
