#pragma once

#include "core/common/HashCombine.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ov {

/// Stands for `occurrences` events of one kind, described by the most recent one's detail.
template <typename Detail>
struct LogSummary {
    std::int64_t occurrences = 1;
    Detail latestDetail{};

    bool operator==(const LogSummary&) const = default;
};

} // namespace ov

template <typename Detail>
struct std::hash<ov::LogSummary<Detail>> {
    std::size_t operator()(const ov::LogSummary<Detail>& summary) const {
        return ov::hashValues(summary.occurrences, summary.latestDetail);
    }
};
