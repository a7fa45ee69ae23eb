// A decrypted data packet of the remote-device link as a hostile peer may shape it: read as frames.
// What reads must write back to a plaintext that reads as the same frames.
#include "computer/remote/wire/RemoteLinkPlaintext.h"
#include "wire/text/WireError.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ov::wire::RemoteLinkPlaintext::decode;
    using ov::wire::RemoteLinkPlaintext::encode;
    std::vector<ov::wire::RemoteLinkFrame> frames;
    try {
        frames = decode(std::span<const std::uint8_t>(data, size));
    } catch (const ov::wire::WireError&) {
        return 0;
    }
    if (decode(encode(frames)) != frames) {
        __builtin_trap();
    }
    return 0;
}
