/*
 * Keeps a width and height in whole points as a type of its own, so that the compiler tells point
 * sizes from pixel sizes. Equality and hash cover the same two fields, so equal sizes hash alike.
 */
#pragma once

#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace ov {

/// A size in whole points (pixels divided by the backing scale).
struct PointSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    static const PointSize zero;

    // Negative sides count as empty too, since the fields hold any value.
    constexpr bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    constexpr bool isPortrait() const noexcept { return width < height; }
    constexpr PointSize transposed() const noexcept { return {height, width}; }

    /// "1440×900 pt"
    std::string description() const;

    friend constexpr bool operator==(const PointSize&, const PointSize&) = default;
};

// Defined after the struct because a constexpr member of the struct's own type needs the complete
// type.
inline constexpr PointSize PointSize::zero{0, 0};

void to_json(nlohmann::json& json, const PointSize& value);
void from_json(const nlohmann::json& json, PointSize& value);

} // namespace ov

template <>
struct std::hash<ov::PointSize> {
    std::size_t operator()(const ov::PointSize& size) const noexcept { return ov::hashValues(size.width, size.height); }
};
