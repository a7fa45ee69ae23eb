// Decodes arbitrary bytes as a camera helper message for either flavour (the first byte picks it),
// and for every session and direction. A message that decodes must encode and decode to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "camera/link/HelperMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::camera;
    if (size < 1) {
        return 0;
    }
    const auto flavour = (data[0] & 1) ? CameraLinkFlavour::development : CameraLinkFlavour::release;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::optional<HelperMessage> decoded;
    try {
        decoded = HelperMessage::decode(bytes, flavour);
    } catch (const CameraLinkError&) {
        return 0;
    }
    const HelperMessage& message = *decoded;
    const auto written = message.encoded();
    if (HelperMessage::decode(written, flavour) != message || written.size() != bytes.size()) {
        std::abort();
    }
    const auto session = HelperMessageKinds::session(message.kind());
    const auto direction = HelperMessageKinds::direction(message.kind());
    if (HelperMessage::decode(bytes, flavour, session, direction) != message) {
        std::abort();
    }
    return 0;
}
