#pragma once

#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace ov {

/// A size in whole pixels. Any values are held; `isEmpty` tells sizes that cover nothing.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    static const PixelSize zero;

    constexpr bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    /// width × height, 0 for an empty size, the largest signed 64-bit value when it overflows.
    std::int64_t pixelCount() const noexcept;
    /// Fits without turning.
    constexpr bool fits(PixelSize other) const noexcept { return width <= other.width && height <= other.height; }
    constexpr bool isPortrait() const noexcept { return width < height; }
    /// Swapped when its orientation differs from the shape's; a square counts as not portrait.
    constexpr PixelSize turned(PixelSize shape) const noexcept {
        return isPortrait() != shape.isPortrait() ? transposed() : *this;
    }
    constexpr PixelSize transposed() const noexcept { return {height, width}; }

    /// "1920×1080 px"
    std::string description() const;

    friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

inline constexpr PixelSize PixelSize::zero{0, 0};

void to_json(nlohmann::json& json, const PixelSize& value);
void from_json(const nlohmann::json& json, PixelSize& value);

} // namespace ov

template <>
struct std::hash<ov::PixelSize> {
    std::size_t operator()(const ov::PixelSize& size) const noexcept { return ov::hashValues(size.width, size.height); }
};
