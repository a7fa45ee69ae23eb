#pragma once

#include "core/common/HashCombine.h"

#include <algorithm>
#include <cmath>

namespace ov {

/// A device volume: a scalar 0…1 and the device's own decibel figure.
class SoundLevel {
public:
    constexpr SoundLevel() noexcept = default;
    /// The scalar is clamped to 0…1 (not-a-number becomes 0); the decibels pass through.
    SoundLevel(double scalar, double decibels) noexcept
        : scalar_(std::isnan(scalar) ? 0.0 : std::clamp(scalar, 0.0, 1.0)), decibels_(decibels) {}

    constexpr double scalar() const noexcept { return scalar_; }
    constexpr double decibels() const noexcept { return decibels_; }
    constexpr bool isSilent() const noexcept { return scalar_ == 0.0; }

    friend constexpr bool operator==(const SoundLevel&, const SoundLevel&) = default;

private:
    double scalar_ = 0;
    double decibels_ = 0;
};

} // namespace ov

template <>
struct std::hash<ov::SoundLevel> {
    std::size_t operator()(const ov::SoundLevel& l) const noexcept {
        return ov::hashValues(ov::hashDouble(l.scalar()), ov::hashDouble(l.decibels()));
    }
};
