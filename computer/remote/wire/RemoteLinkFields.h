#pragma once

// Internal to the remote-link codecs: the fault they throw and their readers of fixed-length fields.

#include "computer/remote/wire/ByteCursor.h"
#include "wire/text/WireError.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ov::wire::remotelink {

inline WireError remoteFault(RemoteLinkFault::Case which, std::int64_t value = 0) {
    return WireError::invalidRemoteLink(RemoteLinkFault{which, value});
}

/// Exactly `N` bytes, or a field-length fault naming the length found.
template <std::size_t N>
std::array<std::uint8_t, N> fixedField(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != N) {
        throw remoteFault(RemoteLinkFault::Case::fieldLength, static_cast<std::int64_t>(bytes.size()));
    }
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

/// The next `N` bytes of the cursor; the cursor reports running short.
template <std::size_t N>
std::array<std::uint8_t, N> readFixedField(ByteCursor& cursor) {
    const auto bytes = cursor.bytes(N);
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

} // namespace ov::wire::remotelink
