/*
 * Turns bytes into unpadded URL-safe Base64 text and back. Encoding takes three bytes at a time
 * and then a shorter tail; decoding runs the characters through a bit accumulator, using a reverse
 * table built at compile time from the same alphabet string, so the two directions cannot drift
 * apart.
 */
#include "wire/control/Base64URL.h"

#include <array>

namespace ov::wire {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> decodingTable() {
    std::array<std::int8_t, 256> table{};
    // Zero is a real value (the letter A), so characters outside the alphabet need -1 to be told
    // apart.
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr auto values = decodingTable();

}  // namespace

std::string Base64URL::encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to the exact length: 1, 2 and 3 bytes give 2, 3 and 4 characters.
    text.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // For example 77, 97, 110 ("Man") splits into 19, 22, 5, 46 and gives "TWFu".
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text.push_back(alphabet[(n >> 18) & 63]);
        text.push_back(alphabet[(n >> 12) & 63]);
        text.push_back(alphabet[(n >> 6) & 63]);
        text.push_back(alphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // A tail is filled with zero bits on the right: the single byte 255 gives 63 and 48, "_w".
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        text.push_back(alphabet[(n >> 18) & 63]);
        text.push_back(alphabet[(n >> 12) & 63]);
    } else if (rest == 2) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        text.push_back(alphabet[(n >> 18) & 63]);
        text.push_back(alphabet[(n >> 12) & 63]);
        text.push_back(alphabet[(n >> 6) & 63]);
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> Base64URL::decode(std::string_view text) {
    // A lone last character would carry six bits, too few for a byte.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        // Plain char may be signed, so without the cast a byte above 127 could index below the
        // table.
        const std::int8_t value = values[static_cast<unsigned char>(c)];
        if (value < 0) {
            return std::nullopt;
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            // Keeps just the bits not yet output, which the final check relies on: "_x" yields 255
            // and leaves 1, so it is refused.
            accumulator &= (1u << bits) - 1;
        }
    }
    // The last character's unused low bits must be zero, so that re-encoding gives the
    // same text back and no two texts decode to the same bytes.
    if (accumulator != 0) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace ov::wire
