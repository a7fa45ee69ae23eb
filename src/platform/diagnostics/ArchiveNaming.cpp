#include "platform/diagnostics/ArchiveNaming.h"

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ov {
namespace {

bool isDroppedQuote(UChar32 scalar) {
    return scalar == 0x27 || scalar == 0x2019 || scalar == 0x2018 || scalar == 0x60;
}

bool isAsciiLetterOrDigit(UChar32 scalar) {
    return (scalar >= 'A' && scalar <= 'Z') || (scalar >= 'a' && scalar <= 'z') || (scalar >= '0' && scalar <= '9');
}

} // namespace

std::string ArchiveNaming::slug(std::string_view text) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string result;
    bool separatorPending = false;
    const auto handle = [&](std::int32_t start, std::int32_t end) {
        const UChar32 first = unicode.char32At(start);
        const bool single = unicode.moveIndex32(start, 1) == end;
        if (single && isDroppedQuote(first)) {
            return;
        }
        if (single && isAsciiLetterOrDigit(first)) {
            if (separatorPending && !result.empty()) {
                result += '-';
            }
            result += static_cast<char>(first);
            separatorPending = false;
            return;
        }
        separatorPending = true;
    };
    if (U_FAILURE(status) || !characters) {
        // Without the break rules every scalar counts as a character of its own.
        for (std::int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
            handle(index, unicode.moveIndex32(index, 1));
        }
        return result;
    }
    characters->setText(unicode);
    for (std::int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        handle(start, end);
    }
    return result;
}

std::string ArchiveNaming::stamp(WallClockDate date, const LogTimeZone& timeZone) {
    std::tm fields{};
    long offset = 0;
    timeZone.localTime(static_cast<std::time_t>(std::floor(date.unixSeconds())), fields, offset);
    return fmt::format("{:04}-{:02}-{:02}-{:02}{:02}{:02}", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                       fields.tm_hour, fields.tm_min, fields.tm_sec);
}

std::string ArchiveNaming::baseName(std::string_view product, const std::optional<std::string>& qualifier,
                                    WallClockDate date, const LogTimeZone& timeZone) {
    std::vector<std::string> parts;
    for (const auto& part : {slug(product), slug("Diagnostics"), slug(qualifier.value_or(""))}) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    parts.push_back(stamp(date, timeZone));
    return fmt::format("{}", fmt::join(parts, "-"));
}

} // namespace ov
