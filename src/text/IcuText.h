#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov::icutext {

/// The catalogue's few uses of ICU, behind plain strings so that ICU's headers stay in one file.
/// Locales are ICU or BCP 47 identifiers ("en", "de-DE", "fr_FR"). Formatters are made per call:
/// these run when a screen changes, never per frame.

/// The integer with the locale's grouping and digits.
std::string integer(std::int64_t value, std::string_view locale);

/// The double in the locale's decimal style, with `minFraction` to `maxFraction` fraction digits,
/// rounded half to even at the last kept digit, trailing zeros beyond the minimum dropped.
std::string decimal(double value, int minFraction, int maxFraction, std::string_view locale);

/// The CLDR plural category ("zero", "one", "two", "few", "many", "other") of an integer.
std::string pluralCategory(std::int64_t value, std::string_view locale);

/// The texts joined as the language joins a list ("A, B, and C"); the text itself for one.
std::string list(std::span<const std::string> texts, std::string_view locale);

/// Minutes and seconds positionally ("1:05"), minutes never carried into hours; absent when the
/// locale has no such pattern.
std::optional<std::string> minutesAndSeconds(std::int64_t minutes, std::int64_t seconds, std::string_view locale);

/// Whole calendar days from the start of `from`'s day to the start of `to`'s day, both given as
/// seconds since 1970, in the time zone `timeZone` (an Olson identifier; empty for this machine's);
/// negative when `from` is later. Zero when the calendar cannot tell.
std::int64_t calendarDaysBetween(double fromUnixSeconds, double toUnixSeconds, std::string_view timeZone);

/// The date of `unixSeconds` (seconds since 1970) in the locale's abbreviated date style ("Mar 5,
/// 2026"), no time, in the locale's calendar and the time zone `timeZone` (an Olson identifier;
/// empty for this machine's). Empty when the instant is not finite or ICU cannot write it.
std::string abbreviatedDate(double unixSeconds, std::string_view timeZone, std::string_view locale);

/// The user-perceived characters (extended grapheme clusters) of a UTF-8 text; a malformed sequence
/// counts as one character per replaced byte run, as ICU reads it.
std::int64_t graphemeCount(std::string_view utf8);

/// The text without the Unicode white space and line breaks at its two ends (space, line and
/// paragraph separators, U+0009 to U+000D and U+0085); none when the text is not valid UTF-8.
std::optional<std::string_view> trimmedWhitespaceAndNewlines(std::string_view utf8);

} // namespace ov::icutext
