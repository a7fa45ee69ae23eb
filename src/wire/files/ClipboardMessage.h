#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "wire/files/ClipboardItemHeader.h"
#include "wire/files/ClipboardState.h"
#include "wire/framing/MessageKind.h"

namespace ov::wire {

struct DecodedClipboardMessage;

/// The text messages of the clipboard channel; item bytes travel as raw `ClipboardData` chunks.
struct ClipboardMessage {
    std::variant<ClipboardItemHeader, ClipboardState> value;

    MessageKind kind() const noexcept;

    /// Envelope prefix and body. An item header without a type throws `unsupportedValue` at
    /// "type"; a body over 1,024 bytes throws `messageTooLarge`.
    std::vector<std::uint8_t> encoded() const;

    /// Reads a body of `clipboardItem` or `clipboardState`; any other kind (data chunks
    /// included) is `unexpectedMessage`.
    static DecodedClipboardMessage decode(MessageKind kind, std::span<const std::uint8_t> body);

    friend bool operator==(const ClipboardMessage&, const ClipboardMessage&) = default;
};

struct DecodedClipboardMessage {
    ClipboardMessage message;
    std::vector<std::string> ignoredFields;

    friend bool operator==(const DecodedClipboardMessage&, const DecodedClipboardMessage&) = default;
};

}  // namespace ov::wire
