#include "ports/sound/MicrophonePorts.h"

#include <exception>

namespace ov {

bool isWellFormed(const OutboundSoundPacket& packet) noexcept {
    try {
        packet.header.validate();
    } catch (const std::exception&) {
        return false;
    }
    if (const auto length = packet.header.sampleLength()) {
        return *length == packet.samples.size();
    }
    // A coded packet states no length of its own; it must fit what the header admits.
    return !packet.samples.empty() && packet.header.admittedPayloadLength(packet.samples.size()) == packet.samples.size();
}

} // namespace ov
