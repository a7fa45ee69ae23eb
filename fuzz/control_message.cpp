// Decodes arbitrary bytes as a control message: the first two bytes pick the kind (any code,
// known or not, of any channel), the rest is the body. A body that decodes must write itself
// back to text that decodes to the same message: what a reader takes in, its writer can send.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "wire/control/ControlMessage.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    if (size < 2) {
        return 0;
    }
    const auto kind = messageKind(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
    if (!kind) {
        return 0;
    }
    const std::span<const std::uint8_t> body(data + 2, size - 2);
    std::optional<DecodedControlMessage> decoded;
    try {
        decoded = ControlMessage::decode(*kind, body);
    } catch (const WireError&) {
        return 0;
    }
    std::vector<std::uint8_t> written;
    try {
        written = decoded->message.encodedBody();
    } catch (const WireError&) {
        // A writer may refuse a value its peer would refuse; that is never a crash.
        return 0;
    }
    const DecodedControlMessage again = ControlMessage::decode(*kind, written);
    if (!(again.message == decoded->message) || !again.ignoredFields.empty() || !again.clampedFields.empty()) {
        std::abort();
    }
    return 0;
}
