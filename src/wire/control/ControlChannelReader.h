#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "wire/control/ControlMessage.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/framing/FunctionRef.h"
#include "wire/framing/MessageReader.h"
#include "wire/framing/WireRole.h"

namespace ov::wire {

/// One event of a control connection.
struct ControlChannelEvent {
    struct Preamble {
        ConnectionPreamble preamble;
    };
    struct Message {
        DecodedControlMessage message;
    };
    /// A message of a kind this build does not know, passed over (at most 64 KiB).
    struct Skipped {
        std::uint16_t kind = 0;
        std::uint32_t length = 0;
    };
    std::variant<Preamble, Message, Skipped> value;
};

using ControlChannelHandler = FunctionRef<void(const ControlChannelEvent&)>;

/// The reader of a control connection: deframes its bytes, refuses a preamble of any other
/// channel and decodes every control body before handing it on. A decoding fault fails the
/// reader for good, like any framing fault.
class ControlChannelReader {
public:
    ControlChannelReader(WireRole role, bool expectsPreamble);

    /// Throws the recorded failure at once when there is one; otherwise consumes every byte and
    /// calls `handler` with each event in order.
    void read(std::span<const std::uint8_t> input, ControlChannelHandler handler);
    void read(const std::vector<std::uint8_t>& input, ControlChannelHandler handler) {
        read(std::span<const std::uint8_t>(input), handler);
    }

    bool isFailed() const noexcept { return reader.isFailed(); }
    bool isAtMessageBoundary() const noexcept { return reader.isAtMessageBoundary(); }
    std::size_t awaitedBytes() const noexcept { return reader.awaitedBytes(); }

    MessageReader reader;
};

}  // namespace ov::wire
