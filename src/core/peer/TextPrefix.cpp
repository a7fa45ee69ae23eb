#include "core/peer/TextPrefix.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace ov {

namespace {

/// Length of the longest valid UTF-8 prefix, so ICU never sees bytes it would replace.
std::size_t validUtf8Length(std::string_view text) {
    std::size_t index = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (index < text.size()) {
        const unsigned char lead = bytes[index];
        std::size_t length = 0;
        char32_t lowest = 0;
        if (lead < 0x80) {
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            lowest = 0x10000;
        } else {
            return index;
        }
        if (index + length > text.size()) {
            return index;
        }
        char32_t point = length == 1 ? lead : (lead & (0x7F >> length));
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[index + k];
            if ((next & 0xC0) != 0x80) {
                return index;
            }
            point = (point << 6) | (next & 0x3F);
        }
        if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return index;
        }
        index += length;
    }
    return index;
}

} // namespace

std::string prefix(std::string_view text, std::size_t utf8Bytes) {
    const std::string_view valid = text.substr(0, validUtf8Length(text));
    if (valid.size() <= utf8Bytes && valid.size() == text.size()) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status);
    std::unique_ptr<UText, decltype(&utext_close)> utextOwner(utext, &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        return {};
    }
    characters->setText(utext, status);
    if (U_FAILURE(status)) {
        return {};
    }
    // With UTF-8 UText, break positions are byte offsets.
    std::size_t kept = 0;
    for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE; boundary = characters->next()) {
        const auto end = static_cast<std::size_t>(boundary);
        if (end > utf8Bytes) {
            break;
        }
        kept = end;
    }
    return std::string(valid.substr(0, kept));
}

} // namespace ov
