#pragma once

#include "transport/sealing/KeySchedule.h"

#include <cstdint>

namespace ov {

/// One direction's key and what it has carried. The record count is also the nonce counter of the
/// next record; it starts again at 0 with every new key, so no nonce is used twice with one key.
struct TrafficKeyState {
    crypto::SymmetricKey key{};
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    KeyUpdateLimits limits;

    /// Counts one record of `plaintextLength` bytes; true when that wore the key out and it was
    /// replaced (both counts back at 0).
    bool advance(std::int64_t plaintextLength);
};

} // namespace ov
