// The sealed contents of a remote-link handshake and a pairing link, as a hostile peer may shape
// them: read both ways. What reads must write back to the bytes (or link) it came from.
#include "computer/remote/wire/RemoteLinkContents.h"
#include "computer/remote/wire/RemotePairingPayload.h"
#include "wire/text/WireError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {
template <class Content>
void roundTrip(std::span<const std::uint8_t> bytes, bool isPairing) {
    try {
        const auto content = Content::decode(bytes, isPairing);
        const auto encoded = content.encoded();
        if (encoded.size() != bytes.size() || !std::equal(encoded.begin(), encoded.end(), bytes.begin())) {
            __builtin_trap();
        }
    } catch (const ov::wire::WireError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const bool isPairing : {false, true}) {
        roundTrip<ov::wire::RemoteLinkResponseContent>(bytes, isPairing);
        roundTrip<ov::wire::RemoteLinkFinishContent>(bytes, isPairing);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto payload = ov::wire::RemotePairingPayload::read(text, true);
        if (!(ov::wire::RemotePairingPayload::read(payload.bytes()) == payload)) {
            __builtin_trap();
        }
    } catch (const ov::wire::WireError&) {
    }
    return 0;
}
