#include "platform/diagnostics/DiagnosticsRedaction.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>

namespace ov {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isLocalCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isLabelCharacter(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '-'; }

/// The end of the domain that the pattern's backtracking settles on, for a domain starting right
/// after an at sign: labels separated by single points, the last matched part being the letters
/// that begin the right-most label starting with at least two letters. None when there is none.
std::optional<std::size_t> domainEnd(std::string_view text, std::size_t start) {
    std::size_t position = start;
    auto labelEnd = [&](std::size_t from) {
        while (from < text.size() && isLabelCharacter(text[from])) {
            ++from;
        }
        return from;
    };
    position = labelEnd(position);
    if (position == start) {
        return std::nullopt;
    }
    std::optional<std::size_t> end;
    while (position + 1 < text.size() && text[position] == '.' && isLabelCharacter(text[position + 1])) {
        const auto labelStart = position + 1;
        std::size_t letters = labelStart;
        while (letters < text.size() && isAsciiLetter(text[letters])) {
            ++letters;
        }
        if (letters - labelStart >= 2) {
            end = letters;
        }
        position = labelEnd(labelStart);
    }
    return end;
}

} // namespace

std::string DiagnosticsRedaction::maskingEmails(std::string_view text) {
    if (text.find('@') == std::string_view::npos) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        if (!isLocalCharacter(text[index])) {
            result += text[index++];
            continue;
        }
        // Every start inside one run of local-part characters matches or fails alike, since the at
        // sign cannot be skipped; the left-most start wins.
        std::size_t runEnd = index;
        while (runEnd < text.size() && isLocalCharacter(text[runEnd])) {
            ++runEnd;
        }
        const auto end = runEnd < text.size() && text[runEnd] == '@' ? domainEnd(text, runEnd + 1) : std::nullopt;
        if (end) {
            result += text[index];
            result += "\u2026";
            result.append(text.substr(runEnd, *end - runEnd));
            index = *end;
        } else {
            result.append(text.substr(index, runEnd - index));
            index = runEnd;
        }
    }
    return result;
}

bool DiagnosticsRedaction::isSecretKey(std::string_view key) {
    std::string folded;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(key.size());
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(key.data()), offset, length, scalar);
        if (scalar < 0 || !u_isalnum(scalar)) {
            continue;
        }
        const UChar32 lower = u_tolower(scalar);
        char buffer[U8_MAX_LENGTH];
        std::int32_t written = 0;
        UBool failed = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), written, U8_MAX_LENGTH, lower, failed);
        if (!failed) {
            folded.append(buffer, static_cast<std::size_t>(written));
        }
    }
    for (const auto word : secretWords) {
        if (folded.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace ov
