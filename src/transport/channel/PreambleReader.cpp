#include "transport/channel/PreambleReader.h"

#include <optional>

namespace ov {

namespace {

/// Feeds `bytes` to a reader that stands before a preamble and answers the preamble; `Preamble` is
/// the reader's event case that carries it.
template <typename Preamble, typename Reader>
wire::ConnectionPreamble consume(Reader& reader, std::span<const std::uint8_t> bytes) {
    std::optional<wire::ConnectionPreamble> preamble;
    reader.read(bytes, [&](const auto& event) {
        const auto* found = std::get_if<Preamble>(&event.value);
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

} // namespace

wire::ConnectionPreamble consumePreamble(wire::MessageReader& reader, std::span<const std::uint8_t> bytes) {
    return consume<wire::MessageEvent::Preamble>(reader, bytes);
}

wire::ConnectionPreamble consumePreamble(wire::ControlChannelReader& reader, std::span<const std::uint8_t> bytes) {
    return consume<wire::ControlChannelEvent::Preamble>(reader, bytes);
}

} // namespace ov
