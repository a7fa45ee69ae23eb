/*
 * Converts file item identifiers to and from their text form, with strict number parsing so that
 * malformed text yields no identifier instead of a wrong one.
 */
#include "computer/core/files/FileItemIdentifier.h"

#include <limits>

namespace ov {

std::optional<std::uint64_t> parseFileNumber(std::string_view text, std::uint64_t largest) noexcept {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never overflows. With the largest 32-bit number,
        // 4294967295, and value 429496729, digit 5 passes because 4294967290 / 10 is 429496729,
        // while digit 6 fails because the quotient drops to 429496728.
        if (value > (largest - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<FileItemIdentifier> FileItemIdentifier::parse(std::string_view text) noexcept {
    constexpr std::uint64_t largestRoot = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t largestFile = std::numeric_limits<std::uint64_t>::max();
    if (text == containerText) {
        return container();
    }
    // "r7" gives root 7. Text that fails here falls through and is refused below: "rx" has no
    // colon, and in "r1:2" the part before the colon is not a number.
    if (text.starts_with('r')) {
        if (const auto root = parseFileNumber(text.substr(1), largestRoot)) {
            return rootNumbered(static_cast<std::uint32_t>(*root));
        }
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // A second colon makes the file part non-numeric, so it fails below.
    const auto root = parseFileNumber(text.substr(0, colon), largestRoot);
    // A colon at the very end leaves an empty file part, which parseFileNumber refuses.
    const auto file = parseFileNumber(text.substr(colon + 1), largestFile);
    if (!root || !file) {
        return std::nullopt;
    }
    return item(static_cast<std::uint32_t>(*root), *file);
}

std::string FileItemIdentifier::rawValue() const {
    switch (kind_) {
    case Kind::container:
        return std::string(containerText);
    case Kind::root:
        return "r" + std::to_string(root_);
    case Kind::item:
        break;
    }
    // Items end up here, as in "7:42", the form parse reads back to the same identifier.
    return std::to_string(root_) + ":" + std::to_string(file_);
}

} // namespace ov
