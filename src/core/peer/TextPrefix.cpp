/*
 * Shortens UTF-8 text to a byte limit without splitting a grapheme cluster. ICU walks the cluster
 * boundaries of the text's well-formed start, and the last one within the limit is the cut; an ICU
 * failure gives an empty string.
 */
#include "core/peer/TextPrefix.h"

#include "core/common/Utf8.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace ov {

std::string prefix(std::string_view text, std::size_t utf8Bytes) {
    const std::string_view valid = text.substr(0, utf8::wellFormedPrefix(text));
    // Short text with an ill-formed part still goes on, to lose that part.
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
        // With a limit of 4, "ab€" has boundaries 1, 2 and 5 and keeps "ab".
        if (end > utf8Bytes) {
            break;
        }
        kept = end;
    }
    return std::string(valid.substr(0, kept));
}

} // namespace ov
