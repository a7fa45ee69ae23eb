#pragma once

#include "core/common/HashCombine.h"

#include <string>

namespace ov {

/// A playback rate correction for the varispeed stage, in parts per million, within ±1300.
class SoundRateCorrection {
public:
    static constexpr double limit = 1300;

    constexpr SoundRateCorrection() noexcept = default;
    /// Not-a-number becomes 0; the value is clamped to ±`limit`.
    explicit SoundRateCorrection(double partsPerMillion) noexcept;

    static const SoundRateCorrection none;

    constexpr double partsPerMillion() const noexcept { return partsPerMillion_; }
    constexpr double rate() const noexcept { return 1 + partsPerMillion_ / 1'000'000; }
    /// Shortest decimal form then " ppm": "12.5 ppm".
    std::string description() const;

    friend constexpr bool operator==(const SoundRateCorrection&, const SoundRateCorrection&) = default;

private:
    double partsPerMillion_ = 0;
};

inline constexpr SoundRateCorrection SoundRateCorrection::none{};

} // namespace ov

template <>
struct std::hash<ov::SoundRateCorrection> {
    std::size_t operator()(const ov::SoundRateCorrection& c) const noexcept { return ov::hashDouble(c.partsPerMillion()); }
};
