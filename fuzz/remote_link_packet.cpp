// A datagram of the remote-device link as any host may send it: decoded as a packet. What decodes
// must encode to exactly the bytes it came from.
#include "computer/remote/wire/RemoteLinkPacket.h"
#include "wire/text/WireError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const auto packet = ov::wire::RemoteLinkPacket::decode(bytes);
        const auto encoded = packet.encoded();
        if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), bytes.begin())) {
            __builtin_trap();
        }
    } catch (const ov::wire::WireError&) {
    }
    return 0;
}
