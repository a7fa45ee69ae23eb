/*
 * Formats numbers, lists, durations and dates for a locale, and measures and trims UTF-8 text, by
 * way of ICU. The functions share no state: a call builds the ICU objects it needs and drops them
 * on return. Locale names pass through icuLocale, and text crosses to and from ICU's UTF-16
 * strings through unicode and utf8. Where a UErrorCode is used, it runs through the calls and a
 * failure ends in that function's own fallback, such as plain digits, "other", zero or no value,
 * so no ICU error reaches the caller.
 */
#include "text/IcuText.h"

#include <unicode/brkiter.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/listformatter.h>
#include <unicode/timezone.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ov::icutext {

namespace {

// Tries the name as a BCP 47 tag first. "de-DE" parses that way, but "fr_FR" with its underscore
// does not and falls through to the Locale constructor, which reads ICU's own names.
icu::Locale icuLocale(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto result = icu::Locale::forLanguageTag(icu::StringPiece(locale.data(), static_cast<int32_t>(locale.size())),
                                              status);
    if (U_FAILURE(status) || result.isBogus()) {
        // The constructor wants a terminated C string, which a string_view does not promise, hence
        // the copy.
        return icu::Locale(std::string(locale).c_str());
    }
    return result;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

} // namespace

std::string integer(std::int64_t value, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                               .precision(icu::number::Precision::integer());
    auto text = formatter.formatInt(value, status).toString(status);
    if (U_FAILURE(status)) {
        // Without ICU's help the digits come out ungrouped, 1234567 instead of the "1,234,567"
        // that "en" gives.
        return std::to_string(value);
    }
    return utf8(text);
}

// Needs 0 <= minFraction <= maxFraction; ICU reports other pairs as an error, and the fallback
// then ignores both limits. With 0 and 1 in "en", 2.25 gives "2.2", 2.75 gives "2.8" and 3.0 gives
// "3".
std::string decimal(double value, int minFraction, int maxFraction, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                               .precision(icu::number::Precision::minMaxFraction(minFraction, maxFraction))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    auto text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) {
        return std::to_string(value);
    }
    return utf8(text);
}

std::string pluralCategory(std::int64_t value, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icuLocale(locale), status));
    if (U_FAILURE(status) || !rules) {
        return "other";
    }
    // Plural rules look at the digits as written, not just the value: in English "1" is "one" but
    // "1.0" is "other". Formatting without a fraction here keeps the category in step with what
    // integer() shows.
    const auto number = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                            .precision(icu::number::Precision::integer())
                            .formatInt(value, status);
    auto keyword = rules->select(number, status);
    if (U_FAILURE(status)) {
        // "other" is the one category that CLDR defines for every language, so it can stand in for
        // a failed lookup.
        return "other";
    }
    return utf8(keyword);
}

std::string list(std::span<const std::string> texts, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(icuLocale(locale), status));
    std::vector<icu::UnicodeString> items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.push_back(unicode(text));
    }
    icu::UnicodeString result;
    if (U_SUCCESS(status) && formatter) {
        formatter->format(items.data(), static_cast<int32_t>(items.size()), result, status);
        if (U_SUCCESS(status)) {
            return utf8(result);
        }
    }
    // Reached when the formatter could not be made or failed: A, B and C become "A, B, C", with no
    // word for "and". An empty span gives an empty string.
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        joined += (i ? ", " : "") + texts[i];
    }
    return joined;
}

std::optional<std::string> minutesAndSeconds(std::int64_t minutes, std::int64_t seconds, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat formatter(icuLocale(locale), UMEASFMT_WIDTH_NUMERIC, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Larger unit first, as numeric formatting expects. Each Measure adopts the unit pointer it is
    // given and frees it. No hour is passed, so 65 minutes and 5 seconds stay "65:05".
    icu::Measure measures[] = {
        icu::Measure(icu::Formattable(minutes), icu::MeasureUnit::createMinute(status), status),
        icu::Measure(icu::Formattable(seconds), icu::MeasureUnit::createSecond(status), status),
    };
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    icu::UnicodeString result;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    formatter.formatMeasures(measures, 2, result, position, status);
    if (U_FAILURE(status) || result.isEmpty()) {
        return std::nullopt;
    }
    return utf8(result);
}

// Compares midnights instead of dividing elapsed seconds by 86400: 23:59 to 00:01 the next morning
// is one day, and a day of 23 or 25 hours at a clock change still counts as one. A failure also
// returns 0, so callers cannot tell it from the same day.
std::int64_t calendarDaysBetween(double fromUnixSeconds, double toUnixSeconds, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty() ? icu::TimeZone::createDefault()
                                                         : icu::TimeZone::createTimeZone(unicode(timeZone)));
    // The calendar adopts the zone, so the unique_ptr has to let go of it here.
    icu::GregorianCalendar calendar(zone.release(), status);
    if (U_FAILURE(status)) {
        return 0;
    }
    auto startOfDay = [&calendar, &status](double unixSeconds) {
        calendar.setTime(unixSeconds * 1000.0, status);
        calendar.set(UCAL_HOUR_OF_DAY, 0);
        calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
        return calendar.getTime(status);
    };
    const UDate from = startOfDay(fromUnixSeconds);
    const UDate to = startOfDay(toUnixSeconds);
    if (U_FAILURE(status)) {
        return 0;
    }
    // Computing `to` left the shared calendar standing on the later call's day; it must go back to
    // `from`, because fieldDifference counts from the calendar's current time.
    calendar.setTime(from, status);
    const std::int32_t days = calendar.fieldDifference(to, UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : days;
}

std::string abbreviatedDate(double unixSeconds, std::string_view timeZone, std::string_view locale) {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)));
    if (!formatter) {
        return {};
    }
    if (!timeZone.empty()) {
        // The formatter takes ownership of the zone. Without this call it keeps the default zone
        // it was created with.
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(timeZone)));
    }
    icu::UnicodeString result;
    formatter->format(unixSeconds * 1000.0, result);
    return utf8(result);
}

std::int64_t graphemeCount(std::string_view utf8) {
    if (utf8.empty()) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the caller's bytes without copying them. Its owner is declared before
    // the iterator, so the iterator is destroyed first and the text closed after it.
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    std::unique_ptr<UText, decltype(&utext_close)> owner(text, &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        return 0;
    }
    characters->setText(text, status);
    if (U_FAILURE(status)) {
        return 0;
    }
    std::int64_t count = 0;
    // next() yields the end of each cluster, so the start at 0 is not counted: "ab" stops at 1 and
    // 2 and gives 2, while "e" followed by a combining accent stops once and gives 1.
    for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE; boundary = characters->next()) {
        ++count;
    }
    return count;
}

namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    // These are control characters by category, so the separator test below would miss them. That
    // test does take in the no-break space, but not the zero-width space, which is a format
    // character.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

std::optional<std::string_view> trimmedWhitespaceAndNewlines(std::string_view utf8) {
    // U8_NEXT works with 32-bit offsets here, so a longer text is refused before its size is
    // narrowed.
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    // One pass: validate, and note where the first and the last character that is not blank lie.
    int32_t begin = -1;
    // One past the last character that is not blank. For two spaces, "ab c", a space and a line
    // feed, begin is 2 and end is 6, giving "ab c" with its inner space kept.
    int32_t end = 0;
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        // U8_NEXT sets a negative value for an ill-formed sequence. The loop runs to the end of
        // the text, so a bad byte anywhere rejects it all.
        if (c < 0) {
            return std::nullopt;
        }
        if (!isWhitespaceOrNewline(c)) {
            if (begin < 0) {
                begin = start;
            }
            end = at;
        }
    }
    if (begin < 0) {
        // Blank or empty input gives an empty view, which callers can tell apart from the missing
        // value for invalid UTF-8. Either view points into the caller's text and must not outlive
        // it.
        return utf8.substr(0, 0);
    }
    return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace ov::icutext
