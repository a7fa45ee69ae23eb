#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace ov {

/// Numbers a facade's reloads so that only the newest finished one publishes: a reload takes its
/// number before its first suspension and asks `mayPublish` after its last one. A slow reload that
/// finishes after a newer one has published is discarded.
///
/// Promises: `published` never exceeds `started` and never decreases. Touched only on the owning
/// facade's executor.
struct ReloadSequence {
    std::int64_t started = 0;
    std::int64_t published = 0;

    /// Starts a reload and returns its number; the first is 1.
    std::int64_t begin() {
        if (started == std::numeric_limits<std::int64_t>::max()) {
            std::abort(); // unreachable in practice: one reload a nanosecond for three centuries
        }
        return ++started;
    }

    /// Whether reload `number` may publish; when it may, it becomes the newest published one.
    bool mayPublish(std::int64_t number) {
        if (published >= number) {
            return false;
        }
        published = number;
        return true;
    }

    friend bool operator==(const ReloadSequence&, const ReloadSequence&) = default;
};

} // namespace ov
