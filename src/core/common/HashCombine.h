#pragma once

#include <cstddef>
#include <functional>

namespace ov {

/// Mixes one more hash into a running seed (the boost recipe, widened to 64 bits). Value types hash
/// their fields in declaration order through this so that equal values always hash alike.
inline void hashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

/// Hashes each argument with its std::hash and combines them in order.
template <class... Values>
std::size_t hashValues(const Values&... values) noexcept {
    std::size_t seed = 0;
    (hashCombine(seed, std::hash<Values>{}(values)), ...);
    return seed;
}

/// Hash of a double that treats -0.0 like 0.0, since they compare equal.
inline std::size_t hashDouble(double value) noexcept {
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

} // namespace ov
