#include "wire/framing/MessageLimits.h"

#include <algorithm>

namespace ov::wire {

std::uint32_t MessageLimits::maximumBodyLength(MessageKind kind) const noexcept {
    switch (kind) {
        case MessageKind::videoFrame: return std::min(maximumFrameLength, absoluteMaximumFrameLength);
        // The largest sound header (256) and the largest PCM payload (16,384).
        case MessageKind::soundPacket:
        case MessageKind::microphonePacket: return 16'640;
        case MessageKind::cameraFrame: return 2 * 1024 * 1024;
        // A 16-byte chunk header and the chunk's data.
        case MessageKind::fileContent: return 1024 * 1024 + 16;
        case MessageKind::clipboardData: return 64 * 1024 + 16;
        default: return maximumControlBodyLength(kind);
    }
}

}  // namespace ov::wire
