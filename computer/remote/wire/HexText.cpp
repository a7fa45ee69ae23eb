/*
 * Turns hexadecimal text of an exact expected length into bytes, giving none on the first
 * character that is not a digit.
 */
#include "computer/remote/wire/HexText.h"

namespace ov::wire::HexText {

namespace {
int nibble(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> decode(std::string_view text, std::size_t byteCount) {
    // The first test keeps byteCount * 2 from overflowing; the second refuses odd or wrong
    // lengths, such as 3 digits for 1 byte.
    if (byteCount > text.size() / 2 || text.size() != byteCount * 2) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(byteCount);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "a7" gives 10 << 4 | 7, which is 0xA7.
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

}  // namespace ov::wire::HexText
