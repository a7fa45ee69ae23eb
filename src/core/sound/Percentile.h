#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace ov {

/// The quantile rule shared by the sound margin and every statistics summary: the sample at
/// floor(count × fraction), never past the last one. The median of four samples is therefore the
/// third smallest, and the 0.99 point of a hundred samples the largest.
struct Percentile {
    Percentile() = delete;

    static constexpr double median = 0.5;
    static constexpr double ninetyFifth = 0.95;
    static constexpr double ninetyNinth = 0.99;

    static std::optional<std::int64_t> index(double fraction, std::int64_t count) noexcept {
        if (count < 1) {
            return std::nullopt;
        }
        // A fraction that is not a number reads as 0 rather than reaching the float conversion.
        const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        const double product = std::floor(static_cast<double>(count) * clamped);
        const auto position = static_cast<std::int64_t>(std::min(product, static_cast<double>(count - 1)));
        return std::max<std::int64_t>(0, std::min(position, count - 1));
    }

    template <typename RandomAccess>
    static auto valueOfSorted(double fraction, const RandomAccess& sorted)
        -> std::optional<std::remove_cvref_t<decltype(*std::begin(sorted))>> {
        const auto count = static_cast<std::int64_t>(std::size(sorted));
        const auto at = index(fraction, count);
        if (!at) {
            return std::nullopt;
        }
        return *(std::begin(sorted) + *at);
    }

    template <typename Element>
    static std::optional<Element> value(double fraction, std::vector<Element> samples) {
        std::sort(samples.begin(), samples.end());
        return valueOfSorted(fraction, samples);
    }
};

} // namespace ov
