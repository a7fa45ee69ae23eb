#pragma once

#include <cstdint>
#include <vector>

namespace ov {

/// A set of tile indices below `capacity`, 64 to a word.
struct TileBitmap {
    std::int64_t capacity = 0;
    std::vector<std::uint64_t> words;

    friend bool operator==(const TileBitmap&, const TileBitmap&) = default;
};

} // namespace ov
