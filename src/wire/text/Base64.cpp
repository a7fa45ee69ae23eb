/*
 * Encodes bytes to Base64 text and decodes them back, in groups of three bytes and four characters
 * held in a 24-bit value. The encoders share one template, and decode sizes a vector and leaves
 * the work to decodeInto. Malformed text gives an empty optional, not an exception.
 */
#include "wire/text/Base64.h"

#include <array>

namespace ov::wire {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its six-bit value, or to -1 outside the alphabet. "=" is also -1, which is
// how misplaced padding gets refused.
constexpr std::array<std::int8_t, 256> kReverse = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}();

template <typename Text>
void appendText(std::span<const std::uint8_t> bytes, Text& out) {
    using Char = typename Text::value_type;
    out.reserve(out.size() + Base64::encodedLength(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // The group is aligned to the top of 24 bits, with absent bytes as zero. The single byte
        // 0x41 gives 0x410000, whose first two digits are 16 and 16, hence "QQ==".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (n > 1) v |= std::uint32_t{bytes[i + 1]} << 8;
        if (n > 2) v |= bytes[i + 2];
        out.push_back(static_cast<Char>(kAlphabet[(v >> 18) & 63]));
        out.push_back(static_cast<Char>(kAlphabet[(v >> 12) & 63]));
        out.push_back(static_cast<Char>(n > 1 ? kAlphabet[(v >> 6) & 63] : '='));
        out.push_back(static_cast<Char>(n > 2 ? kAlphabet[v & 63] : '='));
    }
}

/// Bytes a well-formed text decodes to; none when its length or padding is wrong.
std::optional<std::size_t> decodedLength(std::string_view text) noexcept {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    // The length is a multiple of 4 here, so a text that is not empty has a second-last character
    // to look at.
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    return text.size() / 4 * 3 - padding;
}

}  // namespace

std::string Base64::encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    appendText(bytes, out);
    return out;
}

void Base64::append(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) { appendText(bytes, out); }

void Base64::append(std::span<const std::uint8_t> bytes, std::string& out) { appendText(bytes, out); }

std::optional<std::vector<std::uint8_t>> Base64::decode(std::string_view text, UnusedBits unusedBits) {
    const auto length = decodedLength(text);
    if (!length) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(*length);
    // Tests whether there is a result, not its value: empty text decodes to zero bytes and
    // succeeds.
    if (!decodeInto(text, out, unusedBits)) {
        return std::nullopt;
    }
    return out;
}

// The size is checked before anything is written, but a bad character in a later group leaves the
// bytes of earlier groups in the buffer.
std::optional<std::size_t> Base64::decodeInto(std::string_view text, std::span<std::uint8_t> out,
                                              UnusedBits unusedBits) noexcept {
    const auto length = decodedLength(text);
    if (!length || *length > out.size()) {
        return std::nullopt;
    }
    const std::size_t padding = text.size() / 4 * 3 - *length;
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding is only ever the last group's final one or two places; an "=" anywhere else
        // is outside the alphabet.
        const std::size_t digits = i + 4 == text.size() ? 4 - padding : 4;
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            std::int8_t d = 0;
            if (j < digits) {
                d = kReverse[static_cast<unsigned char>(text[i + j])];
                if (d < 0) {
                    return std::nullopt;
                }
            }
            // Padding places shift in zeros, so short groups keep the same 24-bit alignment.
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        const std::size_t produced = digits - 1;
        // "QR==" gives 0x411000: the byte is 0x41, and the 0x1000 left below it is refused in this
        // mode.
        if (unusedBits == UnusedBits::mustBeZero &&
            ((produced == 1 && (v & 0xFFFF) != 0) || (produced == 2 && (v & 0xFF) != 0))) {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < produced; ++k) {
            out[written++] = static_cast<std::uint8_t>(v >> (16 - 8 * k));
        }
    }
    return written;
}

}  // namespace ov::wire
