/*
 * Turns plain text into account values that carry their own proof of validity. Each make checks
 * the text first and calls the private constructor last, so a caller holding a value need not
 * check again. The random password skips make, because it is built from the permitted alphabet at
 * the full length.
 */
#include "core/account/AccountValues.h"

#include "core/identity/RandomBytes.h"

#include <algorithm>
#include <cstdint>

namespace ov {
namespace account_values {
namespace {

// Compares plain ASCII ranges, so the locale has no influence and the bytes of a multi-byte UTF-8
// character are refused.
bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return isLowerLetter(c) || (c >= 'A' && c <= 'Z'); }

} // namespace
} // namespace account_values

std::optional<AccountShortName> AccountShortName::make(std::string_view text) {
    using namespace account_values;
    // The empty test must come first, since front() on an empty view is undefined.
    if (text.empty() || !(isLowerLetter(text.front()) || text.front() == '_')) {
        return std::nullopt;
    }
    const bool valid = std::ranges::all_of(
        text, [](char c) { return isLowerLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '-'; });
    if (!valid) {
        return std::nullopt;
    }
    return AccountShortName(std::string(text));
}

std::optional<AccountFullName> AccountFullName::make(std::string_view text) {
    using namespace account_values;
    if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos) {
        return std::nullopt;
    }
    if (!std::ranges::all_of(text, [](char c) { return isLetter(c) || isDigit(c) || c == ' '; })) {
        return std::nullopt;
    }
    return AccountFullName(std::string(text));
}

std::optional<AgentLabel> AgentLabel::make(std::string_view text) {
    using namespace account_values;
    if (text.empty() || text.front() == '-') {
        return std::nullopt;
    }
    if (!std::ranges::all_of(text, [](char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '-'; })) {
        return std::nullopt;
    }
    return AgentLabel(std::string(text));
}

std::optional<DisplayAccountPassword> DisplayAccountPassword::make(std::string_view text) {
    if (text.empty()) {
        return DisplayAccountPassword(std::string());
    }
    if (text.size() != length ||
        !std::ranges::all_of(text, [](char c) { return alphabet.find(c) != std::string_view::npos; })) {
        return std::nullopt;
    }
    return DisplayAccountPassword(std::string(text));
}

DisplayAccountPassword DisplayAccountPassword::random() {
    // Rejection sampling keeps every character equally likely: 248 is the largest multiple of 62
    // that fits in a byte.
    constexpr std::uint8_t limit = 248;
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        // Rejected bytes can leave the text short, so the outer loop draws another batch; the size
        // test drops surplus bytes.
        for (std::uint8_t byte : RandomBytes::make(length)) {
            if (byte < limit && text.size() < length) {
                // Byte 247 gives index 61, the last character; 248 would wrap to index 0 and
                // favour the early ones.
                text.push_back(alphabet[byte % alphabet.size()]);
            }
        }
    }
    return DisplayAccountPassword(std::move(text));
}

} // namespace ov
