/*
 * Keeps one running byte total under a lock, so that checking the limit and taking the bytes are a
 * single step.
 */
#include "video/surface/DisplaySurfaceBudget.h"

#include <limits>

namespace ov::video {

namespace {

std::int64_t saturatingSum(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum overflows only when both operands have the same sign, so the sign of one tells the
        // direction.
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace

bool DisplaySurfaceBudget::reserve(std::int64_t bytes) {
    return held_.withLock([&](std::int64_t& held) {
        const auto total = saturatingSum(held, bytes);
        // Reaching the limit exactly is allowed: with 80 held of 100, 20 more fit and 21 do not.
        if (total > limit_) {
            return false;
        }
        held = total < 0 ? 0 : total;
        return true;
    });
}

void DisplaySurfaceBudget::hold(std::int64_t bytes) {
    held_.withLock([&](std::int64_t& held) {
        const auto total = saturatingSum(held, bytes);
        held = total < 0 ? 0 : total;
    });
}

void DisplaySurfaceBudget::release(std::int64_t bytes) {
    held_.withLock([&](std::int64_t& held) {
        if (bytes > 0) {
            held = bytes >= held ? 0 : held - bytes;
        }
    });
}

} // namespace ov::video
