#include "core/clipboard/ClipboardChoice.h"

#include "core/clipboard/ClipboardHoldings.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace ov {
namespace {

// White space and line ends in the broad sense: every space, line and paragraph separator of
// Unicode, the ASCII controls from tab to carriage return, and the next-line control.
bool isWhitespaceOrNewline(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto category = static_cast<UCharCategory>(u_charType(c));
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

// Works on the UTF-8 text in place: clipboard text may be a megabyte and needs no copy to be
// trimmed. A malformed sequence counts as content and stops the trimming.
std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

ClipboardChoice::Value choose(const ClipboardHoldings& holdings) {
    if (holdings.hasFileReference) {
        return ClipboardChoice::Unsupported{};
    }
    if (holdings.text && !holdings.text->empty()) {
        const std::string_view bare = trimmed(*holdings.text);
        if (holdings.link && *holdings.link == bare) {
            return ClipboardChoice::Url{std::string(bare)};
        }
        return ClipboardChoice::Text{*holdings.text};
    }
    // The set is ordered by preference.
    if (!holdings.pictures.empty()) {
        return ClipboardChoice::Picture{*holdings.pictures.begin()};
    }
    if (holdings.link && !holdings.link->empty()) {
        return ClipboardChoice::Url{*holdings.link};
    }
    return ClipboardChoice::Nothing{};
}

} // namespace

ClipboardChoice::ClipboardChoice(const ClipboardHoldings& holdings) : value(choose(holdings)) {}

} // namespace ov
