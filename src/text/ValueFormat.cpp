/*
 * Turns rates, spans, dates, versions and sizes into display text in two steps: a number becomes
 * digits, then a catalogue pattern joins it to its unit. Localised digits come from icutext, while
 * versions and sizes use std::to_string and so look the same in every locale. The speed functions
 * share one scaling step, so they agree on when megabits become gigabits and differ only in
 * fraction digits. The duration functions work in whole seconds rounded up, so a remaining wait is
 * not understated. No state is kept here between calls.
 */
#include "text/ValueFormat.h"

#include "core/time/Saturating.h"
#include "text/IcuText.h"
#include "text/TextCatalog.h"

#include <algorithm>
#include <cmath>

namespace ov {

// Each row ties the enumerator used in the code below to the raw key of a catalogue entry, so a
// new text needs a row here as well as an entry in the catalogue.
#define OV_VALUE_FORMAT_KEYS(X)                                                                              \
    X(pair, "format.pair")                                                                                   \
    X(commaPair, "format.commaPair")                                                                         \
    X(semicolonPair, "format.semicolonPair")                                                                 \
    X(spaced, "format.spaced")                                                                               \
    X(size, "format.size")                                                                                   \
    X(dashed, "format.dashed")                                                                               \
    X(seconds, "format.seconds")                                                                             \
    X(minutes, "format.minutes")                                                                             \
    X(hours, "format.hours")                                                                                 \
    X(gigabits, "unit.gigabits")                                                                             \
    X(megabits, "unit.megabits")                                                                             \
    X(milliseconds, "unit.milliseconds")                                                                     \
    X(framesPerSecond, "unit.framesPerSecond")
OV_TEXT_KEYS(ValueFormatKey, OV_VALUE_FORMAT_KEYS)
#undef OV_VALUE_FORMAT_KEYS

namespace ValueFormat {

namespace {

using Key = ValueFormatKey;

std::string joined(Key key, const std::string& first, const std::string& second) {
    return TextCatalog::own().format(key, first, second);
}

// Converts bits to megabits, so 2,500,000 bits per second become 2.5. A negative rate counts as
// zero, which keeps minus signs out of every rate text.
double nonNegativeMegabits(BitRate rate) { return std::max(0.0, static_cast<double>(rate.bitsPerSecond()) / 1e6); }

std::string joinedIntegers(const std::vector<std::int64_t>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The dot goes before every part except the first, so {1, 2, 3} gives "1.2.3", a single
        // part has no dot and an empty list gives an empty string.
        if (i) {
            text.push_back('.');
        }
        text += std::to_string(parts[i]);
    }
    return text;
}

// A speed with the unit it is to be shown in. The value stays unrounded, because the callers
// choose different numbers of fraction digits.
struct Scaled {
    double value;
    Key unit;
};

Scaled scaledSpeed(BitRate rate) {
    const double megabits = nonNegativeMegabits(rate);
    // The test uses the rounded value because megabits this large are shown without a fraction:
    // 999.6 would otherwise read as 1000 megabits. It becomes 0.9996 gigabits instead, which shows
    // as 1, while 999.4 stays at 999 megabits.
    if (std::round(megabits) >= 1000) {
        return {megabits / 1000, Key::gigabits};
    }
    return {megabits, Key::megabits};
}

} // namespace

std::string pair(const std::string& first, const std::string& second) { return joined(Key::pair, first, second); }
std::string commaPair(const std::string& first, const std::string& second) {
    return joined(Key::commaPair, first, second);
}
std::string semicolonPair(const std::string& first, const std::string& second) {
    return joined(Key::semicolonPair, first, second);
}
std::string spaced(const std::string& first, const std::string& second) {
    return joined(Key::spaced, first, second);
}
std::string dashed(const std::string& first, const std::string& second) {
    return joined(Key::dashed, first, second);
}
// With both arguments empty, only the pattern's own text remains, so the joiner follows the
// translation of `pair`.
std::string separator() { return pair({}, {}); }

std::string decimal(double value, int minFractionDigits, int maxFractionDigits, std::string_view locale) {
    return icutext::decimal(value, minFractionDigits, maxFractionDigits, locale);
}

std::string integer(std::int64_t value, std::string_view locale) { return icutext::integer(value, locale); }
std::string abbreviatedDate(WallClockDate date, std::string_view timeZone, std::string_view locale) {
    return icutext::abbreviatedDate(date.unixSeconds(), timeZone, locale);
}

std::string frameRate(FrameRate rate, std::string_view locale) {
    return spaced(integer(rate.framesPerSecond(), locale), TextCatalog::own().string(Key::framesPerSecond));
}

std::string megabitRate(BitRate rate, std::string_view locale) {
    const double megabits = nonNegativeMegabits(rate);
    // The limit of 10 is checked before rounding and the minimum is zero digits: 2.54 shows as
    // 2.5, 5.0 as 5 and 9.96 as 10.
    return spaced(decimal(megabits, 0, megabits < 10 ? 1 : 0, locale), TextCatalog::own().string(Key::megabits));
}

std::string speed(BitRate rate, std::string_view locale) {
    const auto scaled = scaledSpeed(rate);
    // The digit rule applies after scaling, so 2,540 megabits show as 2.5 gigabits and 12,300
    // megabits as 12.
    return spaced(decimal(scaled.value, 0, scaled.value < 10 ? 1 : 0, locale), TextCatalog::own().string(scaled.unit));
}

Readout speedReadout(BitRate rate, std::string_view locale) {
    const auto scaled = scaledSpeed(rate);
    const bool gigabits = scaled.unit == Key::gigabits;
    // Equal minimum and maximum digits keep the fraction in place for gigabits: 2,000 megabits
    // read 2.0 and 12,300 read 12.3. Megabits follow the same rule as `speed`.
    const int minDigits = gigabits ? 1 : 0;
    const int maxDigits = gigabits ? 1 : (scaled.value < 10 ? 1 : 0);
    return {decimal(scaled.value, minDigits, maxDigits, locale), TextCatalog::own().string(scaled.unit)};
}

std::string delay(TimeSpan span, std::string_view locale) {
    // A negative span is shown as zero rather than with a minus sign.
    const double ms = std::max(0.0, static_cast<double>(span.nanoseconds()) / 1e6);
    // Below one millisecond there is exactly one fraction digit, as in 0.4, and zero reads 0.0.
    // From one millisecond on there is none.
    const int digits = ms < 1 ? 1 : 0;
    return spaced(decimal(ms, digits, digits, locale), TextCatalog::own().string(Key::milliseconds));
}

std::optional<std::string> wholeMilliseconds(TimeSpan span, std::string_view locale) {
    // std::round takes halves away from zero, so 0.5 milliseconds count as 1 and 0.4 as 0, which
    // is then reported as absent.
    const double ms = std::round(static_cast<double>(span.nanoseconds()) / 1e6);
    // The negated comparison turns away zero, negative values and NaN alike. The upper bound is
    // two to the power of 63, the first value the cast to std::int64_t below could not represent.
    if (!(ms >= 1) || ms >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return spaced(integer(static_cast<std::int64_t>(ms), locale), TextCatalog::own().string(Key::milliseconds));
}

std::string waitDuration(TimeSpan span) {
    const auto& catalog = TextCatalog::own();
    // Any started second counts in full, so 1.2 seconds become 2.
    const std::int64_t s = ceilingDivision(span.nanoseconds(), 1'000'000'000);
    // Catches zero and negative spans too, which read as one second.
    if (s < 2) {
        return catalog.count(Key::seconds, 1);
    }
    if (s <= 59) {
        return catalog.count(Key::seconds, s);
    }
    // Minutes are rounded up from the already rounded seconds: 61 seconds give 2 minutes and 3,540
    // give 59. 3,541 seconds give 60, which no longer fits the minutes branch and becomes 1 hour.
    const std::int64_t m = ceilingDivision(s, 60);
    if (m <= 59) {
        return catalog.count(Key::minutes, m);
    }
    return catalog.count(Key::hours, ceilingDivision(m, 60));
}

std::string countdown(TimeSpan span) {
    // Rounding up means zero appears only once the span has run out: 64.2 seconds become 65, shown
    // as 1:05. Minutes are not carried into hours, so a full hour is passed on as 60 minutes and 0
    // seconds.
    const std::int64_t s = std::max<std::int64_t>(0, ceilingDivision(span.nanoseconds(), 1'000'000'000));
    if (auto text = icutext::minutesAndSeconds(s / 60, s % 60, TextCatalog::own().presentationLocale())) {
        return *text;
    }
    // Used when no positional text could be made. This wording does not go below one second, so a
    // finished countdown would read as one second here.
    return waitDuration(span);
}

std::string marketingVersion(const MarketingVersion& version) {
    auto parts = version.components();
    // Trailing zeros go, but the first two components stay: 2.0.0 becomes 2.0 and 1.4.0 becomes
    // 1.4. A zero in the middle, as in 1.0.3, is kept.
    while (parts.size() > 2 && parts.back() == 0) {
        parts.pop_back();
    }
    return joinedIntegers(parts);
}

std::string systemVersion(const SystemVersion& version) {
    // The patch decides first, so a zero minor version survives in front of it: 17.0.2 stays
    // whole, 17.4.0 becomes 17.4 and 17.0.0 becomes 17.
    if (version.patch != 0) {
        return joinedIntegers({version.major, version.minor, version.patch});
    }
    if (version.minor != 0) {
        return joinedIntegers({version.major, version.minor});
    }
    return joinedIntegers({version.major});
}

std::string size(PointSize size) {
    // Plain digits without grouping, so a width of 1920 stays "1920". The order and the sign
    // between the two numbers come from the catalogue.
    return TextCatalog::own().format(Key::size, std::to_string(size.width), std::to_string(size.height));
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace ValueFormat

} // namespace ov
