// Feeds arbitrary bytes to the connection preamble readers, as either role.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/framing/ConnectionPreamble.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const WireRole role : {WireRole::computer, WireRole::display}) {
        try {
            const ConnectionPreamble preamble = ConnectionPreamble::decode(bytes, role);
            // What was read writes back to the same length.
            if (preamble.encoded().size() != preamble.length()) {
                __builtin_trap();
            }
        } catch (const WireError&) {
        }
    }
    return 0;
}
