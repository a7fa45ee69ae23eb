/*
 * Builds and parses the key=value text of statistics lines and picks the tone of a frame rate.
 * Numbers pass through shared formatters that write a fixed placeholder for an absent or
 * non-finite value, so a field keeps its place in the line even without a figure.
 */
#include "core/statistics/StatisticsFormat.h"

#include "core/time/Saturating.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace ov {

// Nothing is escaped: for fields() to read the same list back, keys and values must hold no spaces
// and keys must be non-empty without "=".
std::string StatisticsField::line(const std::vector<StatisticsField>& fields) {
    std::string text;
    for (const auto& field : fields) {
        if (!text.empty()) {
            text.push_back(' ');
        }
        text += field.key;
        text.push_back('=');
        text += field.value;
    }
    return text;
}

std::vector<StatisticsField> StatisticsField::fields(std::string_view line) {
    std::vector<StatisticsField> result;
    std::size_t at = 0;
    // Allowing at to equal the size is valid for substr and yields one empty last piece after a
    // trailing space, which is then dropped.
    while (at <= line.size()) {
        const auto end = line.find(' ', at);
        const auto piece = line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const auto equals = piece.find('=');
        // Only the first "=" divides, so "a=b=c" becomes key "a" with value "b=c", while "=x" is
        // dropped for its empty key.
        if (!piece.empty() && equals != std::string_view::npos && equals > 0) {
            result.push_back({std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1))});
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return result;
}

std::string StatisticsFormat::oneDecimal(double value) {
    if (!std::isfinite(value)) {
        return std::string(missing);
    }
    const std::int64_t tenths = saturatingInt64(value * 10.0);
    const std::int64_t whole = tenths / 10;
    // Division truncates towards zero and the remainder takes the sign of the tenths, so the digit
    // is made positive: -12.5 gives -125 tenths, whole -12 and digit 5.
    const auto digit = static_cast<int>(tenths % 10 < 0 ? -(tenths % 10) : tenths % 10);
    // Between -0.9 and -0.1 the whole part alone would lose the sign.
    const char* sign = tenths < 0 && tenths > -10 ? "-" : "";
    return fmt::format("{}{}.{}", sign, whole, digit);
}

std::string StatisticsFormat::milliseconds(std::optional<TimeSpan> span) {
    if (!span) {
        return std::string(missing);
    }
    return oneDecimal(static_cast<double>(span->nanoseconds()) / 1e6);
}

std::vector<StatisticsField> StatisticsFormat::latencyFields(std::string_view prefix,
                                                             const std::optional<LatencySummary>& summary) {
    return {{std::string(prefix) + "_p50_ms", summary ? milliseconds(summary->median) : std::string(missing)},
            {std::string(prefix) + "_p95_ms", summary ? milliseconds(summary->percentile95) : std::string(missing)}};
}

std::vector<StatisticsField> StatisticsFormat::intervalFields(std::string_view prefix, const LongIntervalSummary& summary) {
    // The second key joins an "s" directly to the prefix, so "main_hang" yields main_hang_max_ms
    // and main_hangs_50.
    return {{std::string(prefix) + "_max_ms", milliseconds(summary.longest)},
            {std::string(prefix) + "s_50", fmt::format("{}", summary.over50)}};
}

std::vector<StatisticsField> StatisticsFormat::resourceFields(const ProcessResources& resources) {
    // Converts bytes to units of 1048576, so 268435456 bytes read 256.
    const double mebibytes = static_cast<double>(resources.residentMemory.bytes()) * (1.0 / 1048576.0);
    std::vector<StatisticsField> fields{
        {"cpu_pct", oneDecimal(resources.cpuPercentOfOneCore)},
        {"mem_mb", std::isfinite(mebibytes) ? fmt::format("{}", saturatingInt64(mebibytes)) : std::string(missing)},
    };
    append(fields, intervalFields("main_hang", resources.mainQueueLateness));
    return fields;
}

// Takes its list by value so the strings can be moved out; the order of both lists is kept.
void StatisticsFormat::append(std::vector<StatisticsField>& fields, std::vector<StatisticsField> more) {
    for (auto& field : more) {
        fields.push_back(std::move(field));
    }
}

StatisticsTone StatisticsTones::frameRate(double measured, double target) noexcept {
    // Without a usable target there is nothing to judge against, so the tone stays normal; the
    // negated comparison also rules out a zero target before the division.
    if (!std::isfinite(measured) || !std::isfinite(target) || !(target > 0.0)) {
        return StatisticsTone::normal;
    }
    const double ratio = measured / target;
    // For a target of 60 the limits lie at about 50 and 28: 55 is normal, 40 is caution and 20 is
    // critical.
    if (ratio >= 0.8333333333333334) {
        return StatisticsTone::normal;
    }
    if (ratio >= 0.4666666666666667) {
        return StatisticsTone::caution;
    }
    return StatisticsTone::critical;
}

} // namespace ov
