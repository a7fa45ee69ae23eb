/*
 * Turns a character given as UTF-8 into the US-layout key that types it, and lists held keys in
 * release order. Letters are worked out through ICU's case mapping; digits, punctuation and white
 * space come from a fixed table, searched only when the letter path has found nothing. No state is
 * kept between calls.
 */
#include "core/input/KeyUsage.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>

namespace ov {
namespace {

struct TypingRow {
    std::string_view unshifted;
    std::string_view shifted;
    std::uint16_t usage;
};

// Letters are absent because asciiLetter answers for them first. Newline and carriage return both
// lead to 0x28.
constexpr std::array<TypingRow, 25> typingRows{{
    {"1", "!", 0x1E}, {"2", "@", 0x1F}, {"3", "#", 0x20}, {"4", "$", 0x21}, {"5", "%", 0x22},
    {"6", "^", 0x23}, {"7", "&", 0x24}, {"8", "*", 0x25}, {"9", "(", 0x26}, {"0", ")", 0x27},
    {"\n", "\n", 0x28}, {"\r", "\r", 0x28}, {"\t", "\t", 0x2B}, {" ", " ", 0x2C}, {"-", "_", 0x2D},
    {"=", "+", 0x2E}, {"[", "{", 0x2F}, {"]", "}", 0x30}, {"\\", "|", 0x31}, {";", ":", 0x33},
    {"'", "\"", 0x34}, {"`", "~", 0x35}, {",", "<", 0x36}, {".", ">", 0x37}, {"/", "?", 0x38},
}};

/// The letter a character lower-cases to when that is a lone ASCII a...z, with whether the
/// character itself is upper case. Full Unicode case mapping, so the Kelvin sign counts as K
/// and a capital I with dot above (which lower-cases to i plus a combining dot) does not.
std::optional<KeyTyping> asciiLetter(std::string_view character) {
    constexpr int32_t room = 16;
    std::array<UChar, room> utf16{};
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.data(), room, &length, character.data(), static_cast<int32_t>(character.size()), &status);
    // Malformed UTF-8, or text of more than 16 UTF-16 units, makes ICU report a failure, which
    // ends here as "not a letter".
    if (U_FAILURE(status) || length == 0 || length > room) {
        return std::nullopt;
    }
    std::array<UChar, room> lowered{};
    status = U_ZERO_ERROR;
    const int32_t loweredLength = u_strToLower(lowered.data(), room, utf16.data(), length, "", &status);
    if (U_FAILURE(status) || loweredLength == 0 || loweredLength > room) {
        return std::nullopt;
    }
    const UChar first = lowered[0];
    if (first < u'a' || first > u'z') {
        return std::nullopt;
    }
    if (loweredLength > 1) {
        UChar32 next = 0;
        int32_t offset = 1;
        U16_NEXT(lowered.data(), offset, loweredLength, next);
        // A combining mark or skin-tone modifier after the letter joins it into one visible
        // character, which is no plain letter.
        if (u_hasBinaryProperty(next, UCHAR_GRAPHEME_EXTEND) || u_hasBinaryProperty(next, UCHAR_EMOJI_MODIFIER)) {
            return std::nullopt;
        }
    }
    UChar32 original = 0;
    int32_t offset = 0;
    U16_NEXT(utf16.data(), offset, length, original);
    // Case is read from the text before lowering, since the lowered copy has lost it.
    const bool upper = u_isUUppercase(original) != 0;
    // HID numbers the letters from 4 in alphabetical order: a is 97 - 93 = 4 and z is 122 - 93 =
    // 29.
    return KeyTyping{KeyUsage(static_cast<std::uint16_t>(first - 93)), upper};
}

} // namespace

std::optional<KeyTyping> KeyUsage::typing(std::string_view character) {
    if (character.empty()) {
        return std::nullopt;
    }
    if (auto letter = asciiLetter(character)) {
        return letter;
    }
    // The whole unshifted column is searched before the shifted one, so newline, tab and space,
    // which stand in both, come back without shift. "!" fails here and is found by the next loop
    // as 0x1E with shift.
    for (const TypingRow& row : typingRows) {
        if (row.unshifted == character) {
            return KeyTyping{KeyUsage(row.usage), false};
        }
    }
    for (const TypingRow& row : typingRows) {
        if (row.shifted == character) {
            return KeyTyping{KeyUsage(row.usage), true};
        }
    }
    return std::nullopt;
}

std::vector<KeyUsage> releaseOrder(std::span<const KeyUsage> keys) {
    std::vector<KeyUsage> ordered;
    ordered.reserve(keys.size());
    forEachInReleaseOrder(keys, [&ordered](KeyUsage key) { ordered.push_back(key); });
    return ordered;
}

} // namespace ov
