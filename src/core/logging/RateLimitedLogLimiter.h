#pragma once

#include "core/common/HashCombine.h"
#include "core/logging/LogSummary.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/Saturating.h"
#include "core/time/TimeSpan.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace ov {

/// At most one message per interval for a repeating event (a failing frame, a refused picture);
/// the events in between are counted and handed back as one summary when the interval ends. Holds
/// no clock and arms no timer: the owner passes the instant and arms the flush timer it is asked
/// for. A plain value: the owner serialises access.
template <typename Detail>
class RateLimitedLogLimiter {
public:
    /// Write a message now for this summary (mention the count when it is above 1).
    struct Report {
        LogSummary<Detail> summary;
        bool operator==(const Report&) const = default;
    };
    /// Write nothing now; arm a one-shot timer after `after` that calls `flush`.
    struct ScheduleFlush {
        TimeSpan after;
        bool operator==(const ScheduleFlush&) const = default;
    };
    /// Write nothing; the timer asked for earlier is still armed.
    struct FlushAlreadyScheduled {
        bool operator==(const FlushAlreadyScheduled&) const = default;
    };
    using Decision = std::variant<Report, ScheduleFlush, FlushAlreadyScheduled>;

    static constexpr TimeSpan defaultInterval = TimeSpan::seconds(std::int64_t{1});

    explicit RateLimitedLogLimiter(TimeSpan interval = defaultInterval) : interval_(interval) {}

    Decision record(Detail detail, MonotonicInstant now) {
        const std::int64_t occurrences = addingSaturating(pending_ ? pending_->occurrences : std::int64_t{0},
                                                          std::int64_t{1});
        if (lastReport_) {
            // An instant before the last report (a caller's clock mix-up) counts as inside the
            // interval rather than opening a new one.
            const TimeSpan elapsed = now - *lastReport_;
            if (elapsed < interval_) {
                pending_ = LogSummary<Detail>{occurrences, std::move(detail)};
                if (isFlushScheduled_) {
                    return FlushAlreadyScheduled{};
                }
                isFlushScheduled_ = true;
                return ScheduleFlush{interval_ - elapsed};
            }
        }
        lastReport_ = now;
        pending_.reset();
        isFlushScheduled_ = false;
        return Report{LogSummary<Detail>{occurrences, std::move(detail)}};
    }

    /// Called when the flush timer fires: the summary to write, or none when nothing is pending.
    std::optional<LogSummary<Detail>> flush(MonotonicInstant now) {
        isFlushScheduled_ = false;
        if (!pending_) {
            return std::nullopt;
        }
        std::optional<LogSummary<Detail>> summary = std::move(pending_);
        pending_.reset();
        lastReport_ = now;
        return summary;
    }

    TimeSpan interval() const noexcept { return interval_; }
    const std::optional<MonotonicInstant>& lastReport() const noexcept { return lastReport_; }
    const std::optional<LogSummary<Detail>>& pending() const noexcept { return pending_; }
    bool isFlushScheduled() const noexcept { return isFlushScheduled_; }

    bool operator==(const RateLimitedLogLimiter&) const = default;

private:
    TimeSpan interval_;
    std::optional<MonotonicInstant> lastReport_;
    std::optional<LogSummary<Detail>> pending_;
    bool isFlushScheduled_ = false;
};

} // namespace ov

template <typename Detail>
struct std::hash<ov::RateLimitedLogLimiter<Detail>> {
    std::size_t operator()(const ov::RateLimitedLogLimiter<Detail>& limiter) const {
        return ov::hashValues(limiter.interval(), limiter.lastReport(), limiter.pending(), limiter.isFlushScheduled());
    }
};
