#pragma once

#include "core/common/HashCombine.h"

#include <cstddef>
#include <ranges>

namespace ov {

/// A position or a movement on the stage, in points.
struct StageVector {
    double x = 0;
    double y = 0;

    bool operator==(const StageVector&) const = default;

    /// The mean of the vectors, summed in order and scaled by the reciprocal of their count;
    /// (0, 0) for none.
    template <std::ranges::input_range Range>
    static StageVector centroid(const Range& vectors) {
        double sumX = 0;
        double sumY = 0;
        std::size_t count = 0;
        for (const StageVector& v : vectors) {
            sumX += v.x;
            sumY += v.y;
            ++count;
        }
        if (count == 0) {
            return {};
        }
        const double scale = 1.0 / static_cast<double>(count);
        return {sumX * scale, sumY * scale};
    }
};

} // namespace ov

template <>
struct std::hash<ov::StageVector> {
    std::size_t operator()(const ov::StageVector& v) const noexcept { return ov::hashValues(v.x, v.y); }
};
