#pragma once

#include <cstddef>
#include <functional>

namespace ov::hashmix {

/// Folds one more hash into a running seed (the boost recipe, widened for 64-bit). Kept in its own
/// namespace so that the small helpers of the policy values never collide with another module's.
constexpr std::size_t mix(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T>
std::size_t mixIn(std::size_t seed, const T& value) {
    return mix(seed, std::hash<T>{}(value));
}

template <typename Range>
std::size_t mixRange(std::size_t seed, const Range& range) {
    seed = mix(seed, static_cast<std::size_t>(std::size(range)));
    for (const auto& element : range) {
        seed = mixIn(seed, element);
    }
    return seed;
}

} // namespace ov::hashmix
