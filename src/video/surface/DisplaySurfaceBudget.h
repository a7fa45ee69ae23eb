#pragma once

#include "core/concurrency/LockedValue.h"

#include <cstdint>

namespace ov::video {

/// The byte budget that every raw stream's surfaces draw on, shared by the whole display, so that
/// the sum of all rings stays bounded however many computers send raw pictures. Every surface a ring
/// holds is counted, its first ones included.
///
/// Promises: `held` never goes below 0 and never overflows; each operation takes the lock once.
class DisplaySurfaceBudget {
public:
    static constexpr std::int64_t standardLimit = 150'000'000;

    explicit DisplaySurfaceBudget(std::int64_t limit = standardLimit) : limit_(limit) {}

    std::int64_t limit() const noexcept { return limit_; }
    std::int64_t held() const { return held_.current(); }

    /// Takes the bytes when the new total stays within the limit; false, changing nothing, otherwise.
    bool reserve(std::int64_t bytes);
    /// Takes the bytes whatever the limit.
    void hold(std::int64_t bytes);
    /// Gives bytes back, never below 0.
    void release(std::int64_t bytes);

private:
    std::int64_t limit_;
    LockedValue<std::int64_t> held_{0};
};

} // namespace ov::video
