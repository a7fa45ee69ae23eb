#pragma once

#include "core/statistics/LatencySummary.h"
#include "core/time/Saturating.h"
#include "core/time/TimeSpan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// A bounded ring of latency samples behind a statistics window: keeps the newest `capacity`
/// samples, allocates once when made and never while recording.
class LatencySamples {
public:
    static constexpr std::int64_t defaultCapacity = 1024;

    explicit LatencySamples(std::int64_t capacity = defaultCapacity)
        : capacity_(std::max<std::int64_t>(capacity, 1)) {
        samples_.reserve(static_cast<std::size_t>(capacity_));
    }

    void record(TimeSpan sample) noexcept {
        recordedCount_ = addingSaturating(recordedCount_, std::int64_t{1});
        if (static_cast<std::int64_t>(samples_.size()) < capacity_) {
            samples_.push_back(sample); // within the reserved storage
            return;
        }
        samples_[static_cast<std::size_t>(nextOverwrite_)] = sample;
        nextOverwrite_ = (nextOverwrite_ + 1) % capacity_;
    }

    std::int64_t capacity() const noexcept { return capacity_; }
    std::int64_t recordedCount() const noexcept { return recordedCount_; }
    std::int64_t keptCount() const noexcept { return static_cast<std::int64_t>(samples_.size()); }

    /// Hands the sorted samples to `summarize`, then empties the ring (its storage stays).
    template <typename Summarize>
    auto closeWindow(Summarize&& summarize) {
        std::sort(samples_.begin(), samples_.end());
        auto result = summarize(std::span<const TimeSpan>(samples_));
        samples_.clear();
        recordedCount_ = 0;
        nextOverwrite_ = 0;
        return result;
    }
    std::optional<LatencySummary> closeWindow() {
        return closeWindow([](std::span<const TimeSpan> sorted) { return LatencySummary::ofSorted(sorted); });
    }

    friend bool operator==(const LatencySamples&, const LatencySamples&) = default;

private:
    std::int64_t capacity_;
    std::int64_t recordedCount_ = 0;
    std::vector<TimeSpan> samples_;
    std::int64_t nextOverwrite_ = 0;
};

} // namespace ov
