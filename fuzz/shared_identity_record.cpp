// The shared identity record is written by whichever account of the machine claimed it first and
// read by every other one: whatever it holds, reading answers an identity or none, never crashes
// or runs away, and an identity read writes a record that reads back as the same identity.
#include "ports/security/SharedIdentityRecord.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto identity = ov::SharedIdentityRecord::decode(bytes)) {
        const auto written = ov::SharedIdentityRecord::encode(*identity);
        if (!written || ov::SharedIdentityRecord::decode(*written) != identity) {
            __builtin_trap();
        }
    }
    return 0;
}
