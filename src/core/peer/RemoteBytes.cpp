/*
 * Turns bytes into hexadecimal or Base64 text and reads the Base64 back. The RemoteBytes template
 * stores itself through writeRemoteBytes and readRemoteBytes. Reading decodes strictly and then
 * compares the number of bytes, because the template copies the result into an array of fixed size
 * without checking again. Either mismatch throws a StoredFormError.
 */
#include "core/peer/RemoteBytes.h"

#include "core/common/StoredForm.h"

#include <array>
#include <string_view>

namespace ov::detail {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The padding sign is not in the alphabet and gives -1, which is how a "=" in a wrong place gets
// refused.
int sextet(char character) noexcept {
    const auto at = alphabet.find(character);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string base64(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 16 bytes make 6 groups, so 24 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t index = 0; index < bytes.size(); index += 3) {
        const std::size_t left = bytes.size() - index;
        const std::uint32_t group = (std::uint32_t{bytes[index]} << 16) |
                                    (left > 1 ? std::uint32_t{bytes[index + 1]} << 8 : 0U) |
                                    (left > 2 ? std::uint32_t{bytes[index + 2]} : 0U);
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(left > 1 ? alphabet[(group >> 6) & 63] : '=');
        text.push_back(left > 2 ? alphabet[group & 63] : '=');
    }
    return text;
}

/// Strict standard Base64: padded to a multiple of four, no blanks, no stray bits after the last byte.
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        // Padding counts only at the end of the last group of four.
        const int padding = last ? (text[index + 3] == '=' ? (text[index + 2] == '=' ? 2 : 1) : 0) : 0;
        std::uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            // Padded places add zero bits, so the real bytes sit at the same shifts in every
            // group.
            const int value = k >= 4 - padding ? 0 : sextet(text[index + static_cast<std::size_t>(k)]);
            if (value < 0) {
                return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // Refusing leftover bits gives each byte sequence a single text: "QQ==" makes 0x410000 and
        // yields 0x41, while "QR==" makes 0x411000 and is refused.
        if ((padding == 2 && (group & 0xFFFF) != 0) || (padding == 1 && (group & 0xFF) != 0)) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(group));
        }
    }
    return bytes;
}

} // namespace

std::string hexEncoded(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

void writeRemoteBytes(nlohmann::json& json, std::span<const std::uint8_t> bytes) { json = base64(bytes); }

std::vector<std::uint8_t> readRemoteBytes(const nlohmann::json& json, std::size_t count) {
    const std::string text = stored::readString(json);
    auto bytes = fromBase64(text);
    if (!bytes) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "Not valid Base64");
    }
    // The text's length cannot replace this check, as 16, 17 and 18 bytes all take 24 characters.
    if (bytes->size() != count) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "not " + std::to_string(count) + " bytes");
    }
    return std::move(*bytes);
}

} // namespace ov::detail
