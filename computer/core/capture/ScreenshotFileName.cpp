/*
 * Builds the date and time texts for file names with ICU, claims a free name by trying numbered
 * candidates, and picks the folder to save in. Both texts go through one formatter, and the time
 * text first asks ICU which clock the locale prefers. Files are created only through the caller's
 * callback.
 */
#include "computer/core/capture/ScreenshotFileName.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace ov::computer::ScreenshotFileName {

namespace {

icu::UnicodeString unicodeOf(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// Returns an empty string when ICU cannot set up the formatter, so a date or time text can be
// empty.
std::string formatted(WallClockDate date, const char* pattern, const icu::Locale& locale, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern, -1, US_INV), locale, status);
    if (U_FAILURE(status)) {
        return {};
    }
    // The formatter takes ownership of the zone, so it must not be deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(unicodeOf(timeZone)));
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since 1970, hence the factor.
    format.format(date.unixSeconds() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string dateText(WallClockDate date, std::string_view timeZone) {
    return formatted(date, "yyyy-MM-dd", icu::Locale("en_US_POSIX"), timeZone);
}

std::string timeText(WallClockDate date, std::string_view locale, std::string_view timeZone) {
    const icu::Locale icuLocale(std::string(locale).c_str());
    return formatted(date, usesTwelveHours(locale) ? "h.mm.ss a" : "HH.mm.ss", icuLocale, timeZone);
}

bool usesTwelveHours(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(std::string(locale).c_str()), status));
    if (U_FAILURE(status) || !generator) {
        return false;
    }
    // In an ICU skeleton, "j" stands for the locale's preferred hour field; the pattern found for
    // it holds an "a" when an AM/PM mark goes with the hour.
    const auto pattern = generator->getBestPattern(icu::UnicodeString("j", -1, US_INV), status);
    if (U_FAILURE(status)) {
        return false;
    }
    return pattern.indexOf(static_cast<char16_t>(u'a')) >= 0;
}

std::optional<std::string> unique(std::string_view base, std::string_view extension,
                                  const std::function<Creation(const std::string&)>& create) {
    // The first try has no number: "Shot" and "png" give "Shot.png", then "Shot (2).png", up to
    // "Shot (10000).png".
    for (std::int64_t attempt = 1; attempt <= maximumAttempts; ++attempt) {
        std::string name(base);
        if (attempt > 1) {
            name += " (" + std::to_string(attempt) + ")";
        }
        name += ".";
        name += extension;
        switch (create(name)) {
        case Creation::created:
            return name;
        case Creation::exists:
            // This leaves only the switch, so the loop goes on to the next number, while any other
            // failure ends the search at once.
            break;
        case Creation::failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::filesystem::path saveFolder(const ScreenshotSettings& settings, const std::filesystem::path& desktop) {
    return settings.folder.empty() ? desktop : std::filesystem::path(settings.folder);
}

} // namespace ov::computer::ScreenshotFileName
