#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/display/PointSize.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace ov {

/// Saturating integer steps for desktop coordinates: arrangements can hold screens far from the
/// origin, and a sum past the signed 64-bit range must stop at the limit instead of wrapping.
namespace DesktopArithmetic {
constexpr std::int64_t sum(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}
constexpr std::int64_t difference(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}
} // namespace DesktopArithmetic

/// A point in the global desktop space of the computer's screens.
struct DesktopPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;

    /// "(0, -1080)"
    std::string description() const;

    friend constexpr bool operator==(const DesktopPoint&, const DesktopPoint&) = default;
};

/// A rectangle in desktop points. A zero or negative size is held as it is and counts as empty.
struct DesktopRect {
    DesktopPoint origin;
    PointSize size;

    constexpr std::int64_t maxX() const noexcept {
        return DesktopArithmetic::sum(origin.x, size.width);
    }
    constexpr std::int64_t maxY() const noexcept {
        return DesktopArithmetic::sum(origin.y, size.height);
    }
    constexpr bool isEmpty() const noexcept { return size.width < 1 || size.height < 1; }
    /// Overlap in an area: rectangles that only touch along an edge do not intersect.
    constexpr bool intersects(const DesktopRect& other) const noexcept {
        if (isEmpty() || other.isEmpty()) {
            return false;
        }
        return origin.x < other.maxX() && other.origin.x < maxX() && origin.y < other.maxY() &&
               other.origin.y < maxY();
    }
    /// Moves every edge inwards by `amount` (outwards when negative); the size is not clamped.
    constexpr DesktopRect insetBy(std::int64_t amount) const noexcept {
        const auto twice = DesktopArithmetic::sum(amount, amount);
        return DesktopRect{
            {DesktopArithmetic::sum(origin.x, amount), DesktopArithmetic::sum(origin.y, amount)},
            {DesktopArithmetic::difference(size.width, twice),
             DesktopArithmetic::difference(size.height, twice)},
        };
    }

    /// "1920×1080 at (0, 0)"
    std::string description() const;

    friend constexpr bool operator==(const DesktopRect&, const DesktopRect&) = default;
};

/// The side of the computer's screens on which a display lies.
enum class DisplaySide : std::uint8_t { left, right, above, below };
template <> struct EnumTokens<DisplaySide> {
    static constexpr std::array<std::string_view, 4> tokens{"left", "right", "above", "below"};
};
constexpr bool isBesideHorizontally(DisplaySide side) noexcept {
    return side == DisplaySide::left || side == DisplaySide::right;
}

/// Where a display was placed beside the computer's own screens, kept with the paired peer.
struct ArrangementRecord {
    DesktopRect frame;
    std::optional<DisplaySide> side;

    friend bool operator==(const ArrangementRecord&, const ArrangementRecord&) = default;
};

/// Shifts the identity under which the computer creates its virtual display.
struct DisplayIdentityShift {
    std::uint32_t value = 0;

    static const DisplayIdentityShift none;

    constexpr DisplayIdentityShift next() const noexcept {
        return {value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1};
    }

    friend constexpr bool operator==(const DisplayIdentityShift&,
                                     const DisplayIdentityShift&) = default;
};
inline constexpr DisplayIdentityShift DisplayIdentityShift::none{0};

void to_json(nlohmann::json& json, const DesktopPoint& value);
void from_json(const nlohmann::json& json, DesktopPoint& value);
void to_json(nlohmann::json& json, const DesktopRect& value);
void from_json(const nlohmann::json& json, DesktopRect& value);
void to_json(nlohmann::json& json, DisplaySide value);
void from_json(const nlohmann::json& json, DisplaySide& value);
/// A flat record: "x", "y", "width", "height" and, when present, "side".
void to_json(nlohmann::json& json, const ArrangementRecord& value);
void from_json(const nlohmann::json& json, ArrangementRecord& value);
/// A bare unsigned number.
void to_json(nlohmann::json& json, DisplayIdentityShift value);
void from_json(const nlohmann::json& json, DisplayIdentityShift& value);

} // namespace ov

template <> struct std::hash<ov::DesktopPoint> {
    std::size_t operator()(const ov::DesktopPoint& p) const noexcept {
        return ov::hashValues(p.x, p.y);
    }
};
template <> struct std::hash<ov::DesktopRect> {
    std::size_t operator()(const ov::DesktopRect& r) const noexcept {
        return ov::hashValues(r.origin, r.size);
    }
};
template <> struct std::hash<ov::ArrangementRecord> {
    std::size_t operator()(const ov::ArrangementRecord& r) const noexcept {
        return ov::hashValues(r.frame, r.side.has_value(), r.side.value_or(ov::DisplaySide::left));
    }
};
template <> struct std::hash<ov::DisplayIdentityShift> {
    std::size_t operator()(ov::DisplayIdentityShift s) const noexcept {
        return std::hash<std::uint32_t>{}(s.value);
    }
};
