#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace ov::computer {

/// The system's number of one connected display or screen. Numbers order as unsigned values
/// wherever a rule picks the smallest or sorts.
struct SystemDisplayID {
    std::uint32_t rawValue = 0;

    std::string description() const { return std::to_string(rawValue); }

    friend constexpr bool operator==(SystemDisplayID, SystemDisplayID) = default;
    friend constexpr auto operator<=>(SystemDisplayID, SystemDisplayID) = default;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::SystemDisplayID> {
    std::size_t operator()(ov::computer::SystemDisplayID id) const noexcept {
        return std::hash<std::uint32_t>{}(id.rawValue);
    }
};

namespace ov::computer {
using DisplayIDSet = std::unordered_set<SystemDisplayID>;
} // namespace ov::computer
