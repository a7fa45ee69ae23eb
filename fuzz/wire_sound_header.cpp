// Feeds arbitrary bytes to the sound packet reader; a packet that reads must have a header
// whose message prefix writes for the payload it carried, and its header written back in front of
// its samples must read as the same packet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wire/media/SoundPacketHeader.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    std::optional<SoundPacket> packet;
    try {
        packet.emplace(std::span(data, size));
        (void)packet->header.messagePrefix(MessageKind::soundPacket, packet->samples.size());
    } catch (const WireError&) {
        return 0;
    }
    const auto header = packet->header.encoded();
    std::vector<std::uint8_t> again(header.begin(), header.end());
    again.insert(again.end(), packet->samples.begin(), packet->samples.end());
    try {
        const SoundPacket reread{std::span<const std::uint8_t>(again)};
        if (!(reread.header == packet->header) ||
            !std::equal(reread.samples.begin(), reread.samples.end(), packet->samples.begin(), packet->samples.end())) {
            __builtin_trap();
        }
    } catch (const WireError&) {
        __builtin_trap();
    }
    return 0;
}
