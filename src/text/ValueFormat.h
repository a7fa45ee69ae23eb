#pragma once

#include "core/display/PointSize.h"
#include "core/peer/MarketingVersion.h"
#include "core/peer/SystemVersion.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "core/time/TimeSpan.h"
#include "core/time/WallClockDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The one place where numbers meet units: rates, delays, durations, versions and sizes become the
/// short texts the interface shows. Numbers follow the locale passed in (an ICU or BCP 47
/// identifier); units, joiners and duration words come from the text catalogue, so their wording
/// and order belong to the translations. Pure apart from the lookups; callable from any thread.
namespace ValueFormat {

struct Readout {
    std::string value;
    std::string unit;
    friend bool operator==(const Readout&, const Readout&) = default;
};

std::string pair(const std::string& first, const std::string& second);
std::string commaPair(const std::string& first, const std::string& second);
std::string semicolonPair(const std::string& first, const std::string& second);
/// A number and its unit.
std::string spaced(const std::string& first, const std::string& second);
std::string dashed(const std::string& first, const std::string& second);
/// The bare joiner of `pair`.
std::string separator();

std::string integer(std::int64_t value, std::string_view locale);
std::string frameRate(FrameRate rate, std::string_view locale);
/// Always in megabits; one fraction digit at most below 10.
std::string megabitRate(BitRate rate, std::string_view locale);
/// Megabits, or gigabits from 999.5 megabits on.
std::string speed(BitRate rate, std::string_view locale);
/// `speed` in two parts for a large readout; gigabits always with one fraction digit.
Readout speedReadout(BitRate rate, std::string_view locale);
std::string delay(TimeSpan span, std::string_view locale);
/// Absent below half a millisecond.
std::optional<std::string> wholeMilliseconds(TimeSpan span, std::string_view locale);
/// Seconds, minutes or hours, always rounded up; never less than one second.
std::string waitDuration(TimeSpan span);
/// Positional minutes and seconds ("1:05").
std::string countdown(TimeSpan span);
std::string marketingVersion(const MarketingVersion& version);
std::string systemVersion(const SystemVersion& version);
std::string size(PointSize size);
std::string decimal(double value, int minFractionDigits, int maxFractionDigits, std::string_view locale);
/// The day of `date` in the locale's abbreviated date style, without the time, in `timeZone` (an
/// Olson identifier; empty for this machine's).
std::string abbreviatedDate(WallClockDate date, std::string_view timeZone, std::string_view locale);

/// The raw values of the table's keys, in declaration order.
std::vector<std::string_view> keys();

} // namespace ValueFormat

} // namespace ov
