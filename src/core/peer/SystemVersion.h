#pragma once

#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <string>

namespace ov {

/// The operating system's version.
struct SystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    /// The settings application is called System Settings from major version 13 on.
    constexpr bool usesSystemSettings() const noexcept { return major > 12; }

    /// "14.2.1"
    std::string description() const;

    friend constexpr auto operator<=>(const SystemVersion&, const SystemVersion&) = default;
};

/// Keys "major", "minor", "patch", all required integers.
void to_json(nlohmann::json& json, const SystemVersion& value);
void from_json(const nlohmann::json& json, SystemVersion& value);

} // namespace ov

template <>
struct std::hash<ov::SystemVersion> {
    std::size_t operator()(const ov::SystemVersion& v) const noexcept { return ov::hashValues(v.major, v.minor, v.patch); }
};
