#include "computer/core/input/PostedTextRuns.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace ov {
namespace {

class RunBuilder {
public:
    RunBuilder(std::size_t limit, std::vector<std::string>& runs) : limit_(limit), runs_(runs) {}

    void add(const icu::UnicodeString& piece) {
        const auto units = static_cast<std::size_t>(piece.length());
        if (count_ + units > limit_ && count_ > 0) {
            flush();
        }
        current_.append(piece);
        count_ += units;
    }

    void flush() {
        if (count_ == 0) {
            return;
        }
        std::string utf8;
        current_.toUTF8String(utf8);
        runs_.push_back(std::move(utf8));
        current_.remove();
        count_ = 0;
    }

private:
    std::size_t limit_;
    std::vector<std::string>& runs_;
    icu::UnicodeString current_;
    std::size_t count_ = 0;
};

} // namespace

std::vector<std::string> PostedTextRuns::split(std::string_view text, std::size_t limit) {
    std::vector<std::string> runs;
    const icu::UnicodeString utf16 =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX))));
    if (utf16.isEmpty()) {
        return runs;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        return runs;
    }
    characters->setText(utf16);
    RunBuilder builder(limit, runs);
    std::int32_t start = characters->first();
    for (std::int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
        const icu::UnicodeString character(utf16, start, end - start);
        if (static_cast<std::size_t>(character.length()) <= limit) {
            builder.add(character);
            continue;
        }
        // One character longer than a run: split it between its scalars.
        for (std::int32_t index = 0; index < character.length();) {
            const std::int32_t next = character.moveIndex32(index, 1);
            builder.add(icu::UnicodeString(character, index, next - index));
            index = next;
        }
    }
    builder.flush();
    return runs;
}

} // namespace ov
