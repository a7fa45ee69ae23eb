#pragma once

#include "core/statistics/LatencySummary.h"
#include "core/statistics/ProcessResources.h"
#include "core/statistics/StatisticsField.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Number formats of statistics lines: durations in milliseconds and rates in megabits per second
/// with exactly one decimal, an absent figure "-", flags "yes" or "no".
struct StatisticsFormat {
    StatisticsFormat() = delete;

    static constexpr std::string_view missing = "-";

    /// Exactly one decimal, halves away from zero: 12.35 → "12.4", -0.05 → "-0.1"; "-" when not finite.
    static std::string oneDecimal(double value);
    /// A span in milliseconds with one decimal; "-" for none.
    static std::string milliseconds(std::optional<TimeSpan> span);
    static std::string megabits(BitRate rate) { return oneDecimal(static_cast<double>(rate.bitsPerSecond()) / 1e6); }
    static std::string flag(bool value) { return value ? "yes" : "no"; }
    /// prefix_p50_ms and prefix_p95_ms, or "-" for both without a summary.
    static std::vector<StatisticsField> latencyFields(std::string_view prefix, const std::optional<LatencySummary>& summary);
    /// prefix_max_ms and prefixs_50.
    static std::vector<StatisticsField> intervalFields(std::string_view prefix, const LongIntervalSummary& summary);
    /// cpu_pct, mem_mb, main_hang_max_ms, main_hangs_50.
    static std::vector<StatisticsField> resourceFields(const ProcessResources& resources);
    /// Appends to an existing list (the per-frame-free path of the statistics reporter).
    static void append(std::vector<StatisticsField>& fields, std::vector<StatisticsField> more);
};

enum class StatisticsTone { normal, caution, critical };

/// How the overlay colours a figure.
struct StatisticsTones {
    StatisticsTones() = delete;
    /// normal from 5/6 of the target, caution from 7/15, critical below; normal when either rate
    /// is not usable.
    static StatisticsTone frameRate(double measured, double target) noexcept;
    /// caution above 30 ms; never critical.
    static StatisticsTone inputLatency(TimeSpan median) noexcept {
        return median > TimeSpan::milliseconds(std::int64_t{30}) ? StatisticsTone::caution : StatisticsTone::normal;
    }
};

struct StatisticsReporting {
    /// The length of one statistics period.
    static constexpr TimeSpan interval = TimeSpan::seconds(std::int64_t{5});
};

} // namespace ov
