#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <type_traits>

namespace ov {

/// Mixes one more hash into a running seed (the boost recipe, widened to 64 bits). Value types hash
/// their fields in declaration order through this so that equal values always hash alike.
inline void hashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

/// Hash of a double that treats -0.0 like 0.0, since they compare equal.
inline std::size_t hashDouble(double value) noexcept {
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

/// Mixes one value's std::hash into a running seed. Floating-point values go through the same
/// -0.0/0.0 folding as `hashDouble`, so a defaulted == and the hash never disagree.
template <class Value>
void hashInto(std::size_t& seed, const Value& value) noexcept {
    if constexpr (std::is_floating_point_v<Value>) {
        hashCombine(seed, std::hash<Value>{}(value == Value(0) ? Value(0) : value));
    } else {
        hashCombine(seed, std::hash<Value>{}(value));
    }
}

/// Hashes each argument with `hashInto` and combines them in order.
template <class... Values>
std::size_t hashValues(const Values&... values) noexcept {
    std::size_t seed = 0;
    (hashInto(seed, values), ...);
    return seed;
}

/// Mixes a sequence into a running seed: its length first (so that [a][b] and [a, b] split across
/// two fields differ), then each element in order.
template <class Range>
void hashRange(std::size_t& seed, const Range& range) noexcept {
    hashCombine(seed, static_cast<std::size_t>(std::size(range)));
    for (const auto& element : range) {
        hashInto(seed, element);
    }
}

/// `hashRange` from a given starting seed.
template <class Range>
std::size_t hashOfRange(const Range& range, std::size_t seed = 0) noexcept {
    hashRange(seed, range);
    return seed;
}

} // namespace ov
