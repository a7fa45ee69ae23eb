#pragma once

#include "core/common/HashCombine.h"

#include <cstddef>
#include <functional>

namespace ov::computer {

/// A hash of an unordered container that does not depend on its iteration order, so equal sets
/// and maps hash alike: the elements' mixed hashes are summed.
template <class Range, class ElementHash>
std::size_t orderFreeHash(const Range& range, ElementHash elementHash) noexcept {
    std::size_t sum = 0;
    for (const auto& element : range) {
        std::size_t seed = 0;
        hashCombine(seed, elementHash(element));
        sum += seed;
    }
    std::size_t seed = static_cast<std::size_t>(std::size(range));
    hashCombine(seed, sum);
    return seed;
}

template <class Range> std::size_t orderFreeHash(const Range& range) noexcept {
    return orderFreeHash(range,
                         [](const auto& element) { return std::hash<std::decay_t<decltype(element)>>{}(element); });
}

} // namespace ov::computer
