/*
 * Builds wire bytes and decoded values for tests of the files and clipboard messages.
 * expectRoundTrip ties the helpers together: it decodes a body under the kind of the expected
 * message, then compares that message's own encoding with what framed makes of the same body.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire/WireTestSupport.h"
#include "wire/files/ClipboardMessage.h"
#include "wire/files/FilesMessage.h"
#include "wire/framing/MessageEnvelope.h"

namespace ov::wire {

using Paths = std::vector<std::string>;

inline FileVersion version(std::initializer_list<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> held(bytes);
    // The result is dereferenced unchecked, so call this only with bytes that FileVersion::make
    // accepts.
    return *FileVersion::make(held);
}

inline DecodedFilesMessage decodeFiles(MessageKind kind, std::string_view body) {
    return FilesMessage::decode(kind, bytesOf(body));
}
inline DecodedClipboardMessage decodeClipboard(MessageKind kind, std::string_view body) {
    return ClipboardMessage::decode(kind, bytesOf(body));
}

/// The envelope prefix of `body` for `kind`, then the body.
inline std::vector<std::uint8_t> framed(MessageKind kind, std::string_view body) {
    const auto prefix = MessageEnvelope::prefix(rawValue(kind), static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

/// Reading `body` gives `expected` with nothing ignored, and encoding `expected` gives the
/// envelope and `body` back byte for byte.
template <class Message>
void expectRoundTrip(std::string_view body, const Message& expected) {
    SCOPED_TRACE(std::string(body));
    // The kind comes from the expected value, so a caller cannot pair a body with the wrong one.
    const MessageKind kind = expected.kind();
    if constexpr (std::is_same_v<Message, FilesMessage>) {
        const auto decoded = decodeFiles(kind, body);
        EXPECT_TRUE(decoded.message == expected);
        // A body holding a field that the decoder reports as ignored fails here, even when the
        // message itself matches.
        EXPECT_EQ(decoded.ignoredFields, Paths{});
    } else {
        const auto decoded = decodeClipboard(kind, body);
        EXPECT_TRUE(decoded.message == expected);
        EXPECT_EQ(decoded.ignoredFields, Paths{});
    }
    EXPECT_EQ(expected.encoded(), framed(kind, body));
}

}  // namespace ov::wire
