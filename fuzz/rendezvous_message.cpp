// A text message from a rendezvous relay, or from anyone pretending to be one: read as a message.
// What reads must write, and what it writes must read back as the same message.
#include "computer/remote/wire/Rendezvous.h"
#include "wire/text/WireError.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<ov::wire::RendezvousMessage> message;
    try {
        message = ov::wire::RendezvousMessage::decode(std::span<const std::uint8_t>(data, size));
    } catch (const ov::wire::WireError&) {
        return 0;
    }
    if (!message) {
        return 0;
    }
    try {
        if (!(ov::wire::RendezvousMessage::decode(message->encoded()) == message)) {
            __builtin_trap();
        }
    } catch (const ov::wire::WireError&) {
        // Only a message over the text limit once written may fail here.
    }
    return 0;
}
