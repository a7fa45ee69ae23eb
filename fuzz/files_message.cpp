// Feeds arbitrary bodies to the files and clipboard channel readers. The first two input
// bytes choose the kind (little-endian wire code), the rest is the body. A text message
// that decodes must encode again and decode to the same value.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardMessage.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"
#include "wire/text/WireError.h"

namespace {

using namespace ov::wire;

template <class Message>
void checkRoundTrip(const Message& message, std::span<const std::uint8_t> original) {
    std::vector<std::uint8_t> again;
    try {
        again = message.encoded();
    } catch (const WireError& error) {
        // A value read with an unknown clipboard type cannot be written; nothing else may fail
        // but a body that grew past its limit.
        if (error.as<WireError::MessageTooLarge>() == nullptr && error.as<WireError::UnsupportedValue>() == nullptr) {
            __builtin_trap();
        }
        return;
    }
    const auto reread = Message::decode(message.kind(), std::span(again).subspan(6));
    if (!(reread.message == message)) {
        __builtin_trap();
    }
    (void)original;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const auto code = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::span<const std::uint8_t> body(data + 2, size - 2);
    const auto kind = messageKind(code);
    if (!kind) {
        return 0;
    }
    try {
        switch (*kind) {
            case MessageKind::fileContent: (void)FileContent::read(body); break;
            case MessageKind::clipboardData: (void)ClipboardData::read(body); break;
            case MessageKind::clipboardItem:
            case MessageKind::clipboardState: {
                const auto decoded = ClipboardMessage::decode(*kind, body);
                checkRoundTrip(decoded.message, body);
                break;
            }
            default: {
                const auto decoded = FilesMessage::decode(*kind, body);
                checkRoundTrip(decoded.message, body);
                break;
            }
        }
    } catch (const WireError&) {
    }
    return 0;
}
