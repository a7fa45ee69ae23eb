#include "transport/channel/PreambleReader.h"

#include <optional>

namespace ov {

wire::ConnectionPreamble consumePreamble(wire::MessageReader& reader, std::span<const std::uint8_t> bytes) {
    std::optional<wire::ConnectionPreamble> preamble;
    reader.read(bytes, [&](const wire::MessageEvent& event) {
        const auto* found = std::get_if<wire::MessageEvent::Preamble>(&event.value);
        if (found == nullptr) {
            throw wire::WireError::readerStopped();
        }
        preamble = found->preamble;
    });
    // Bytes past the preamble that begin another message belong to no one: the newcomer read only
    // the preamble, so anything more means the reader and the peer disagree.
    if (!preamble || !reader.isAtMessageBoundary()) {
        throw wire::WireError::readerStopped();
    }
    return *preamble;
}

wire::ConnectionPreamble consumePreamble(wire::ControlChannelReader& reader, std::span<const std::uint8_t> bytes) {
    std::optional<wire::ConnectionPreamble> preamble;
    reader.read(bytes, [&](const wire::ControlChannelEvent& event) {
        const auto* found = std::get_if<wire::ControlChannelEvent::Preamble>(&event.value);
        if (found == nullptr) {
            throw wire::WireError::readerStopped();
        }
        preamble = found->preamble;
    });
    // Bytes past the preamble that begin another message belong to no one: the newcomer read only
    // the preamble, so anything more means the reader and the peer disagree.
    if (!preamble || !reader.isAtMessageBoundary()) {
        throw wire::WireError::readerStopped();
    }
    return *preamble;
}

} // namespace ov
