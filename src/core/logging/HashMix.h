#pragma once

#include <cstddef>

namespace ov::logging_detail {

/// Folds one more field's hash into a running seed (the usual golden-ratio mix), so that values
/// differing in any one field hash apart.
constexpr std::size_t hashMix(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace ov::logging_detail
