#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>

namespace ov::inputdetail {

/// Folds one value's hash into a running seed (the usual golden-ratio mix). Doubles are hashed
/// after adding +0.0 so that -0.0 and 0.0, which compare equal, also hash equal.
template <typename T>
void hashInto(std::size_t& seed, const T& value) noexcept {
    std::size_t h = 0;
    if constexpr (std::is_floating_point_v<T>) {
        h = std::hash<T>{}(value + T(0));
    } else {
        h = std::hash<T>{}(value);
    }
    seed ^= h + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

template <typename... Ts>
std::size_t hashAll(const Ts&... values) noexcept {
    std::size_t seed = 0;
    (hashInto(seed, values), ...);
    return seed;
}

} // namespace ov::inputdetail
