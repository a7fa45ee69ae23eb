#include "core/identity/PairingDigits.h"

#include <fmt/format.h>

namespace ov {

std::optional<PairingDigits> PairingDigits::fromValue(std::uint32_t value) {
    if (value > 999'999U) {
        return std::nullopt;
    }
    return PairingDigits(fmt::format("{:06}", value));
}

std::optional<PairingDigits> PairingDigits::fromTyped(std::string_view typed) {
    std::string digits;
    digits.reserve(count);
    for (const char character : typed) {
        if (character == ' ') {
            continue;
        }
        // Any byte of a multi-byte character is at or above 0x80 and fails here, so digits of other
        // scripts (full-width, Arabic-Indic) are refused along with letters and marks.
        if (character < '0' || character > '9' || digits.size() == count) {
            return std::nullopt;
        }
        digits.push_back(character);
    }
    if (digits.size() != count) {
        return std::nullopt;
    }
    return PairingDigits(std::move(digits));
}

} // namespace ov
