#pragma once

#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <cmath>
#include <string>

namespace ov {

/// Pixels per point of a screen or surface. Any factor is held (stored values are read unchanged);
/// consumers ask `isValid` before dividing by it.
struct BackingScale {
    double factor = 1.0;

    static const BackingScale standard;
    static const BackingScale retina;

    bool isValid() const noexcept { return factor > 0.0 && std::isfinite(factor); }

    /// "2.0x"
    std::string description() const;

    friend constexpr bool operator==(const BackingScale&, const BackingScale&) = default;
};

inline constexpr BackingScale BackingScale::standard{1.0};
inline constexpr BackingScale BackingScale::retina{2.0};

/// Stored as the bare factor.
void to_json(nlohmann::json& json, const BackingScale& value);
void from_json(const nlohmann::json& json, BackingScale& value);

} // namespace ov

template <>
struct std::hash<ov::BackingScale> {
    std::size_t operator()(const ov::BackingScale& scale) const noexcept { return ov::hashDouble(scale.factor); }
};
