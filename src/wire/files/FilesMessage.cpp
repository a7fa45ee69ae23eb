/*
 * Maps each text message of the files channel to its `MessageKind` and back. Encoding picks the
 * body type from the variant, decoding picks it from the kind, and both hand the work to
 * `channelMessage`.
 */
#include "wire/files/FilesMessage.h"

#include "wire/files/ChannelMessageCoding.h"

namespace ov::wire {

// `body` is a const reference, so its type is decayed before the static `kind` is named. Each
// variant alternative must therefore declare a `kind`.
MessageKind FilesMessage::kind() const noexcept {
    return std::visit([](const auto& body) { return std::decay_t<decltype(body)>::kind; }, value);
}

std::vector<std::uint8_t> FilesMessage::encoded() const {
    return std::visit([](const auto& body) { return channelMessage::encoded(body); }, value);
}

DecodedFilesMessage FilesMessage::decode(MessageKind kind, std::span<const std::uint8_t> body) {
    // The `default` hides a forgotten case from the compiler: a type added to the variant also
    // needs a case here, or its messages can be encoded but are refused on decoding.
    switch (kind) {
        case MessageKind::filesAccess: return channelMessage::decode<DecodedFilesMessage, FilesAccessState>(body);
        case MessageKind::filesRequest: return channelMessage::decode<DecodedFilesMessage, FilesRequest>(body);
        case MessageKind::filesReply: return channelMessage::decode<DecodedFilesMessage, FilesReply>(body);
        case MessageKind::filesChanged: return channelMessage::decode<DecodedFilesMessage, FilesChanged>(body);
        case MessageKind::filesAsk: return channelMessage::decode<DecodedFilesMessage, FilesAsk>(body);
        default:
            // Refused before parsing: the bytes of another kind are never read here.
            throw WireError::unexpectedMessage(rawValue(kind));
    }
}

}  // namespace ov::wire
