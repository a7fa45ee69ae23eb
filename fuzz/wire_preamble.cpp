// Feeds arbitrary bytes to the connection preamble readers, as either role. What was read writes
// back to its stated length and reads again as the same preamble; the fixed part alone reads the
// same way.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/framing/ConnectionPreamble.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const WireRole role : {WireRole::computer, WireRole::display}) {
        ConnectionPreamble preamble;
        try {
            preamble = ConnectionPreamble::decode(bytes, role);
        } catch (const WireError&) {
            continue;
        }
        const auto again = preamble.encoded();
        if (again.size() != preamble.length()) {
            __builtin_trap();
        }
        try {
            if (!(ConnectionPreamble::decode(again, role) == preamble)) {
                __builtin_trap();
            }
            const DecodedPreamble fixed = ConnectionPreamble::decode(std::span<const std::uint8_t>(again));
            if (fixed.length != preamble.length() || !(fixed.preamble.versions == preamble.versions) ||
                !(fixed.preamble.sessionToken == preamble.sessionToken) || !(fixed.preamble.channel == preamble.channel)) {
                __builtin_trap();
            }
        } catch (const WireError&) {
            __builtin_trap(); // what the writer wrote, its reader must take
        }
    }
    return 0;
}
