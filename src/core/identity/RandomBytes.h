#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov {

/// Fresh bytes from the system's cryptographically secure random source (getrandom(2)).
struct RandomBytes {
    /// `count` random bytes; 0 gives an empty string of bytes.
    static std::vector<std::uint8_t> make(std::size_t count);
    /// Fills `buffer` in place; for callers that must not allocate.
    static void fill(std::uint8_t* buffer, std::size_t count);
};

} // namespace ov
