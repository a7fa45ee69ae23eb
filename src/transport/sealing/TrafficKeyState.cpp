/*
 * Wears a key out by bytes or by records, whichever limit is reached first, and derives the next
 * key from it.
 */
#include "transport/sealing/TrafficKeyState.h"

#include <algorithm>

namespace ov {

bool TrafficKeyState::advance(std::int64_t plaintextLength) {
    bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(plaintextLength, 0));
    records += 1;
    // Reaching a limit is enough: with `recordsPerKey` at 3, the third call replaces the key.
    if (bytes >= limits.bytesPerKey || records >= limits.recordsPerKey) {
        key = KeySchedule::nextKey(key);
        bytes = 0;
        records = 0;
        return true;
    }
    return false;
}

} // namespace ov
