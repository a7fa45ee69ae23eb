#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

/// A transfer's speed over the last `window` of progress points; none in its first second.
class FileTransferRate {
public:
    static constexpr TimeSpan window = TimeSpan::seconds(3);
    static constexpr TimeSpan quietStart = TimeSpan::seconds(1);

    struct Point {
        MonotonicInstant at;
        std::uint64_t done = 0;
        friend constexpr bool operator==(const Point&, const Point&) = default;
    };

    FileTransferRate() = default;

    /// Points older than the window (strictly) leave; points stamped later than `at` stay.
    void add(std::uint64_t done, MonotonicInstant at);
    /// Zero before the first point; negative for an instant before it.
    TimeSpan age(MonotonicInstant at) const noexcept;
    /// Bytes per second, rounded to the nearest; none until bytes moved across a measurable span.
    std::optional<std::uint64_t> speed(MonotonicInstant at) const noexcept;

    const std::optional<MonotonicInstant>& startedAt() const noexcept { return startedAt_; }
    const std::vector<Point>& points() const noexcept { return points_; }

    friend bool operator==(const FileTransferRate&, const FileTransferRate&) = default;

private:
    std::optional<MonotonicInstant> startedAt_;
    std::vector<Point> points_;
};

} // namespace ov

template <>
struct std::hash<ov::FileTransferRate::Point> {
    std::size_t operator()(const ov::FileTransferRate::Point& p) const noexcept { return ov::hashValues(p.at, p.done); }
};
template <>
struct std::hash<ov::FileTransferRate> {
    std::size_t operator()(const ov::FileTransferRate& r) const noexcept {
        std::size_t seed = ov::hashValues(r.startedAt());
        ov::hashRange(seed, r.points());
        return seed;
    }
};
