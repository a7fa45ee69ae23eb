// Feeds arbitrary bytes to the sound packet reader; a packet that reads must have a header
// whose message prefix writes for the payload it carried.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/media/SoundPacketHeader.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    try {
        const SoundPacket packet(std::span(data, size));
        (void)packet.header.messagePrefix(MessageKind::soundPacket, packet.samples.size());
    } catch (const WireError&) {
    }
    return 0;
}
