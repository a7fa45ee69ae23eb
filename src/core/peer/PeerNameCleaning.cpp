/*
 * Cleans, shortens and compares the names peers give, working on ICU strings and returning UTF-8.
 * Acceptance removes controls and direction marks, trims, cuts to a limit and gives nothing when
 * no text is left. Showing cuts a long name at a word where it can and adds an ellipsis. The
 * comparison key starts from that same shortened form, then maps lookalike capitals, folds, maps
 * lookalike small letters and joins runs of white space, in that order.
 */
#include "core/peer/PeerNameCleaning.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

namespace {

using Table = std::unordered_map<UChar32, UChar32>;

// Must be applied before case folding, as a capital and its small form can resemble different
// letters. Greek capital Nu (0x039D) becomes N here; folded first, it would be the small nu that
// the other table turns into v.
const Table& capitalLookalikes() {
    static const Table table{
        // Cyrillic capitals.
        {0x0410, 'A'}, {0x0412, 'B'}, {0x0415, 'E'}, {0x041A, 'K'}, {0x041C, 'M'}, {0x041D, 'H'},
        {0x041E, 'O'}, {0x0420, 'P'}, {0x0421, 'C'}, {0x0422, 'T'}, {0x0425, 'X'}, {0x0423, 'Y'},
        {0x0406, 'I'}, {0x0408, 'J'}, {0x0405, 'S'},
        // Greek capitals.
        {0x0391, 'A'}, {0x0392, 'B'}, {0x0395, 'E'}, {0x0396, 'Z'}, {0x0397, 'H'}, {0x0399, 'I'},
        {0x039A, 'K'}, {0x039C, 'M'}, {0x039D, 'N'}, {0x039F, 'O'}, {0x03A1, 'P'}, {0x03A4, 'T'},
        {0x03A5, 'Y'}, {0x03A7, 'X'},
    };
    return table;
}

const Table& smallLookalikes() {
    static const Table table{
        // Cyrillic small letters.
        {0x0430, 'a'}, {0x0435, 'e'}, {0x043E, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0443, 'y'},
        {0x0445, 'x'}, {0x0456, 'i'}, {0x0458, 'j'}, {0x0455, 's'}, {0x0501, 'd'}, {0x04BB, 'h'},
        // Greek small letters.
        {0x03BF, 'o'}, {0x03B1, 'a'}, {0x03BD, 'v'}, {0x03C1, 'p'}, {0x03B9, 'i'}, {0x03BA, 'k'},
        {0x03C4, 't'}, {0x03C5, 'u'},
        // Digits and a letter that pass for letters.
        {'0', 'o'}, {'1', 'i'}, {'l', 'i'},
        // Apostrophes and hyphens.
        {0x2019, '\''}, {0x2018, '\''}, {0x02BC, '\''}, {0x2032, '\''},
        {0x2010, '-'}, {0x2011, '-'}, {0x2013, '-'}, {0x2014, '-'},
    };
    return table;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    // Ill-formed UTF-8 does not fail here; ICU puts U+FFFD in its place.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

/// Each scalar of `text` through `map`; one it maps to none is dropped.
template <class Map>
icu::UnicodeString mapScalars(const icu::UnicodeString& text, Map&& map) {
    icu::UnicodeString out;
    for (int32_t index = 0; index < text.length();) {
        const UChar32 scalar = text.char32At(index);
        // A scalar beyond U+FFFF takes two UTF-16 units; stepping by its own length keeps the pair
        // together.
        index += U16_LENGTH(scalar);
        if (const std::optional<UChar32> mapped = map(scalar)) {
            out.append(*mapped);
        }
    }
    return out;
}

/// The offsets of the character (grapheme cluster) boundaries after the start, in order.
std::vector<int32_t> characterEnds(const icu::UnicodeString& text) {
    std::vector<int32_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        // Without the break rules, one character a scalar.
        for (int32_t index = 0; index < text.length();) {
            index += U16_LENGTH(text.char32At(index));
            ends.push_back(index);
        }
        return ends;
    }
    characters->setText(text);
    // The last boundary is the end of the text, so the size of the list is the character count and
    // ends[n - 1] is where the first n characters stop. Empty text gives an empty list.
    for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE; boundary = characters->next()) {
        ends.push_back(boundary);
    }
    return ends;
}

/// Blanks of the space-separator category and the tab; line breaks are not trimmed.
bool isTrimmed(UChar32 scalar) { return scalar == '\t' || u_charType(scalar) == U_SPACE_SEPARATOR; }

icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isTrimmed(text.char32At(start))) {
        start += U16_LENGTH(text.char32At(start));
    }
    while (end > start) {
        const int32_t last = text.moveIndex32(end, -1);
        if (!isTrimmed(text.char32At(last))) {
            break;
        }
        end = last;
    }
    return icu::UnicodeString(text, start, end - start);
}

icu::UnicodeString shortened(const icu::UnicodeString& text) {
    const std::vector<int32_t> ends = characterEnds(text);
    if (ends.size() <= PeerNameCleaning::shownCharacters) {
        return text;
    }
    // Room for 31 characters before the ellipsis; the cut goes back to the blank before the word it
    // would split, unless that gives away more than half the room (one long word is cut inside).
    const std::size_t room = PeerNameCleaning::shownCharacters - 1;
    std::size_t kept = room;
    for (std::size_t count = room; count >= room / 2; --count) {
        // ends[count - 1] is where the character after the first `count` begins. With a room of
        // 31, counts run from 31 down to 15: a blank as the 21st character is met at count 20, and
        // twenty characters stay.
        if (u_isUWhiteSpace(text.char32At(ends[count - 1]))) {
            kept = count;
            break;
        }
    }
    int32_t end = ends[kept - 1];
    // What the cut leaves that joins the word to the next, not to the ellipsis: blanks, a comma, a dash.
    const auto joinsOn = [](UChar32 scalar) {
        const auto type = u_charType(scalar);
        return u_isUWhiteSpace(scalar) || type == U_DASH_PUNCTUATION || type == U_CONNECTOR_PUNCTUATION ||
               scalar == ',' || scalar == ';' || scalar == ':';
    };
    while (end > 0) {
        const int32_t last = text.moveIndex32(end, -1);
        if (!joinsOn(text.char32At(last))) {
            break;
        }
        end = last;
    }
    // When stripping eats everything, as with a name that opens with a long row of dashes, the cut
    // falls back to the full room.
    icu::UnicodeString out(text, 0, end > 0 ? end : ends[room - 1]);
    out.append(static_cast<UChar32>(0x2026));
    return out;
}

/// Folds case, drops diacritics and maps wide and narrow forms to their ordinary ones, with no locale.
icu::UnicodeString folded(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* compatible = icu::Normalizer2::getNFKDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        // Without the normalizers only case is folded; accents and wide forms stay. The copy is
        // needed because foldCase changes its object in place.
        return icu::UnicodeString(text).foldCase();
    }
    icu::UnicodeString widthFolded;
    for (int32_t index = 0; index < text.length();) {
        const UChar32 scalar = text.char32At(index);
        index += U16_LENGTH(scalar);
        const auto type = u_getIntPropertyValue(scalar, UCHAR_DECOMPOSITION_TYPE);
        // Other compatibility characters keep their form: a fullwidth A becomes A, while a
        // superscript two stays as it is.
        if (type == U_DT_WIDE || type == U_DT_NARROW) {
            icu::UnicodeString one(scalar);
            widthFolded.append(compatible->normalize(one, status));
        } else {
            widthFolded.append(scalar);
        }
    }
    widthFolded.foldCase();
    // Decomposing sets accents apart as marks of their own, so an e with an acute loses the mark
    // and stays e. Composing afterwards joins again what was merely split, such as Hangul
    // syllables.
    const icu::UnicodeString decomposed = decompose->normalize(widthFolded, status);
    const icu::UnicodeString bare = mapScalars(decomposed, [](UChar32 scalar) -> std::optional<UChar32> {
        if (u_charType(scalar) == U_NON_SPACING_MARK) {
            return std::nullopt;
        }
        return scalar;
    });
    icu::UnicodeString composed = compose->normalize(bare, status);
    return U_FAILURE(status) ? bare : composed;
}

} // namespace

std::optional<std::string> PeerNameCleaning::accepted(std::string_view name) {
    const icu::UnicodeString visible = mapScalars(fromUtf8(name), [](UChar32 scalar) -> std::optional<UChar32> {
        const auto category = u_charType(scalar);
        // A tab or line break inside the name vanishes without leaving a blank, so a, tab, b gives
        // "ab".
        if (u_hasBinaryProperty(scalar, UCHAR_BIDI_CONTROL) || category == U_CONTROL_CHAR ||
            category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR) {
            return std::nullopt;
        }
        return scalar;
    });
    // Trimmed before counting, so that outer blanks do not use up the accepted characters.
    icu::UnicodeString kept = trimmed(visible);
    const std::vector<int32_t> ends = characterEnds(kept);
    if (ends.size() > acceptedCharacters) {
        kept = icu::UnicodeString(kept, 0, ends[acceptedCharacters - 1]);
    }
    // The cut can leave a blank at the new end.
    kept = trimmed(kept);
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    return toUtf8(kept);
}

std::string PeerNameCleaning::shown(std::string_view name) { return toUtf8(shortened(fromUtf8(name))); }

std::string PeerNameCleaning::lookalikeKey(std::string_view name) {
    // Two long names that differ only in what the shortening drops get one key, just as they are
    // shown alike.
    const icu::UnicodeString capitals =
        mapScalars(shortened(fromUtf8(name)), [](UChar32 scalar) -> std::optional<UChar32> {
            // Format characters such as the zero-width joiner have no shape of their own, so they
            // must not make two keys differ.
            if (u_charType(scalar) == U_FORMAT_CHAR) {
                return std::nullopt;
            }
            const auto& table = capitalLookalikes();
            const auto found = table.find(scalar);
            return found == table.end() ? scalar : found->second;
        });
    const icu::UnicodeString small = mapScalars(folded(capitals), [](UChar32 scalar) -> std::optional<UChar32> {
        const auto& table = smallLookalikes();
        const auto found = table.find(scalar);
        return found == table.end() ? scalar : found->second;
    });
    icu::UnicodeString key;
    bool pendingSpace = false;
    for (int32_t index = 0; index < small.length();) {
        const UChar32 scalar = small.char32At(index);
        index += U16_LENGTH(scalar);
        if (u_isUWhiteSpace(scalar)) {
            // White space before the first character is not kept, and a space at the end stays
            // pending and is never written: "  Ann   Lee " gives "ann iee", the l having become i.
            pendingSpace = !key.isEmpty();
            continue;
        }
        if (pendingSpace) {
            key.append(static_cast<UChar32>(' '));
            pendingSpace = false;
        }
        key.append(scalar);
    }
    return toUtf8(key);
}

} // namespace ov
