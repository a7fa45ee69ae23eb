/*
 * Converts six-byte addresses to and from raw bytes, text and JSON strings. `fromText` and `text`
 * are inverses and the JSON pair goes through them, so a change to the text form changes the
 * stored form. Bad input gives an empty optional, except in `fromJson`, which throws.
 */
#include "core/wake/HardwareAddress.h"

#include <nlohmann/json.hpp>

namespace ov {
namespace {

int lowerHexDigit(char character) noexcept {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    // Upper-case digits end here too: accepting "1B" would write back "1b" and break the round
    // trip.
    return -1;
}

} // namespace

std::optional<HardwareAddress> HardwareAddress::fromBytes(std::span<const std::uint8_t> bytes) noexcept {
    // Must come before the copy, which would otherwise run past the fixed array on longer input.
    if (bytes.size() != length) {
        return std::nullopt;
    }
    std::array<std::uint8_t, length> copy{};
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return HardwareAddress(copy);
}

std::optional<HardwareAddress> HardwareAddress::fromText(std::string_view text) noexcept {
    // Six pieces of two characters and five separators: nothing else can be the form.
    if (text.size() != length * 3 - 1) {
        return std::nullopt;
    }
    std::array<std::uint8_t, length> bytes{};
    for (std::size_t index = 0; index < length; ++index) {
        // Piece 2 has its digits at 6 and 7 and its separator at 5; the last piece ends at 16, the
        // final character.
        const std::size_t at = index * 3;
        if (index > 0 && text[at - 1] != ':') {
            return std::nullopt;
        }
        const int high = lowerHexDigit(text[at]);
        const int low = lowerHexDigit(text[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[index] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return HardwareAddress(bytes);
}

std::string HardwareAddress::text() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(length * 3 - 1);
    for (std::size_t index = 0; index < length; ++index) {
        if (index > 0) {
            result.push_back(':');
        }
        result.push_back(digits[bytes_[index] >> 4]);
        result.push_back(digits[bytes_[index] & 0x0f]);
    }
    return result;
}

bool HardwareAddress::isHidden() const noexcept {
    // A default-constructed address is all zeros and therefore counts as hidden.
    if (bytes_[0] != 0x00 && bytes_[0] != 0x02) {
        return false;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (bytes_[index] != 0) {
            return false;
        }
    }
    return true;
}

nlohmann::json HardwareAddress::toJson() const { return text(); }

HardwareAddress HardwareAddress::fromJson(const nlohmann::json& json) {
    // `get_ref` throws the JSON library's own error for a non-string, so the type is tested first
    // to keep `StoredFormError` the one reported.
    if (json.is_string()) {
        if (auto address = fromText(json.get_ref<const std::string&>())) {
            return *address;
        }
    }
    throw StoredFormError(StoredFormError::Kind::dataCorrupted, "not a hardware address");
}

} // namespace ov
