#include "discovery/BonjourInstanceName.h"

#include "core/identity/RandomBytes.h"

#include <cstdint>
#include <cstring>

namespace ov {

namespace {

constexpr std::size_t labelLimit = 63;

/// Length in bytes of the UTF-8 sequence that starts with `lead`; a stray byte counts as one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

char32_t decodeAt(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    switch (length) {
    case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    case 4:
        return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    default: return byte(0);
    }
}

/// Scalars that extend the character before them instead of starting one: combining marks,
/// variation selectors, emoji modifiers and tags, and the zero-width joiner (which also pulls the
/// following scalar into the same character).
bool extendsPrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           c == 0x200D || c == 0x200C;
}

} // namespace

std::string BonjourInstanceName::registrable(std::string_view name) {
    if (name.size() <= labelLimit) {
        return std::string(name);
    }
    std::size_t kept = 0;  // bytes of whole characters taken so far
    std::size_t at = 0;
    while (at < name.size()) {
        // One user-perceived character: a scalar, then every scalar that extends it.
        std::size_t end = at;
        bool joinNext = true;
        while (end < name.size()) {
            const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(name[end])), name.size() - end);
            const char32_t scalar = decodeAt(name, end, length);
            if (end != at && !joinNext && !extendsPrevious(scalar)) {
                break;
            }
            joinNext = scalar == 0x200D;
            end += length;
        }
        if (end > labelLimit) {
            break;
        }
        kept = end;
        at = end;
    }
    return std::string(name.substr(0, kept));
}

std::string BonjourInstanceName::random(std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    name.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint64_t draw = 0;
        RandomBytes::fill(reinterpret_cast<std::uint8_t*>(&draw), sizeof draw);
        name.push_back(digits[draw >> 60]);
    }
    return name;
}

} // namespace ov
