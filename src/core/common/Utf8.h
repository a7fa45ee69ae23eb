#pragma once

#include <cstddef>
#include <string_view>

namespace ov::utf8 {

/// The length of the well-formed UTF-8 sequence that starts at `at` (1 for ASCII; no overlong
/// forms, no surrogates, nothing beyond U+10FFFF); 0 when the bytes there are not one, or `at` is
/// past the end.
constexpr std::size_t sequenceLength(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The second byte's range, which rules out overlong forms, surrogates and what lies past U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t offset = 2; offset < length; ++offset) {
        if ((static_cast<unsigned char>(text[at + offset]) & 0xc0) != 0x80) {
            return 0;
        }
    }
    return length;
}

/// The length of the longest well-formed UTF-8 prefix of `text`.
constexpr std::size_t wellFormedPrefix(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) {
            break;
        }
        at += length;
    }
    return at;
}

/// Whether all of `text` is well-formed UTF-8.
constexpr bool isWellFormed(std::string_view text) noexcept { return wellFormedPrefix(text) == text.size(); }

} // namespace ov::utf8
