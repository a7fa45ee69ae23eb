/*
 * Routes clipboard text messages to the shared coding steps. Outgoing messages are chosen by the
 * type the variant holds, incoming ones by the envelope's kind.
 */
#include "wire/files/ClipboardMessage.h"

#include "wire/files/ChannelMessageCoding.h"

namespace ov::wire {

MessageKind ClipboardMessage::kind() const noexcept {
    // Each alternative has its own static kind, so the kind always follows the body held.
    return std::visit([](const auto& body) { return std::decay_t<decltype(body)>::kind; }, value);
}

std::vector<std::uint8_t> ClipboardMessage::encoded() const {
    return std::visit([](const auto& body) { return channelMessage::encoded(body); }, value);
}

DecodedClipboardMessage ClipboardMessage::decode(MessageKind kind, std::span<const std::uint8_t> body) {
    switch (kind) {
        case MessageKind::clipboardItem: return channelMessage::decode<DecodedClipboardMessage, ClipboardItemHeader>(body);
        case MessageKind::clipboardState: return channelMessage::decode<DecodedClipboardMessage, ClipboardState>(body);
        // The kind is refused before the body is looked at.
        default: throw WireError::unexpectedMessage(rawValue(kind));
    }
}

}  // namespace ov::wire
