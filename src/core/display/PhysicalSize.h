#pragma once

#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <cmath>
#include <string>

namespace ov {

/// A physical size in millimetres, as the panel reports it.
struct PhysicalSize {
    double widthInMillimetres = 0.0;
    double heightInMillimetres = 0.0;

    constexpr PhysicalSize transposed() const noexcept { return {heightInMillimetres, widthInMillimetres}; }
    /// Both sides positive and finite; a panel that reports anything else has no usable size.
    bool isUsable() const noexcept {
        return widthInMillimetres > 0.0 && std::isfinite(widthInMillimetres) && heightInMillimetres > 0.0 &&
               std::isfinite(heightInMillimetres);
    }

    /// "344.0×215.0 mm"
    std::string description() const;

    friend constexpr bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

void to_json(nlohmann::json& json, const PhysicalSize& value);
void from_json(const nlohmann::json& json, PhysicalSize& value);

} // namespace ov

template <>
struct std::hash<ov::PhysicalSize> {
    std::size_t operator()(const ov::PhysicalSize& size) const noexcept {
        std::size_t seed = 0;
        ov::hashCombine(seed, ov::hashDouble(size.widthInMillimetres));
        ov::hashCombine(seed, ov::hashDouble(size.heightInMillimetres));
        return seed;
    }
};
