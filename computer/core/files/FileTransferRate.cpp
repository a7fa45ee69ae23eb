/*
 * Speed is the byte difference between the oldest and newest kept points divided by the time
 * between them. The start instant is kept apart from the points, so pruning the window does not
 * shorten the age.
 */
#include "computer/core/files/FileTransferRate.h"

#include <cmath>
#include <limits>

namespace ov {

void FileTransferRate::add(std::uint64_t done, MonotonicInstant at) {
    if (!startedAt_) {
        startedAt_ = at;
    }
    points_.push_back({at, done});
    std::erase_if(points_, [&](const Point& point) { return at >= point.at && at - point.at > window; });
}

TimeSpan FileTransferRate::age(MonotonicInstant at) const noexcept {
    return startedAt_ ? at - *startedAt_ : TimeSpan::zero;
}

std::optional<std::uint64_t> FileTransferRate::speed(MonotonicInstant at) const noexcept {
    if (!startedAt_ || at < *startedAt_ || at - *startedAt_ < quietStart) {
        return std::nullopt;
    }
    if (points_.empty() || points_.back().done <= points_.front().done) {
        return std::nullopt;
    }
    const double span = (points_.back().at - points_.front().at).seconds();
    if (!(span > 0)) {
        return std::nullopt;
    }
    // 5000 bytes over 2 s give 2500. A tiny span can push the quotient past 64 bits, where the
    // cast would be undefined, hence the clamp.
    const double speed = std::round(static_cast<double>(points_.back().done - points_.front().done) / span);
    constexpr double twoTo64 = 18446744073709551616.0;
    return speed >= twoTo64 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(speed);
}

} // namespace ov
