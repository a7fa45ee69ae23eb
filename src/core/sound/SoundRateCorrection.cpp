/*
 * Builds and prints a bounded rate correction; not-a-number is tested first because std::clamp
 * would let it through.
 */
#include "core/sound/SoundRateCorrection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ov {

SoundRateCorrection::SoundRateCorrection(double partsPerMillion) noexcept
    : partsPerMillion_(std::isnan(partsPerMillion) ? 0.0 : std::clamp(partsPerMillion, -limit, limit)) {}

std::string SoundRateCorrection::description() const { return fmt::format("{} ppm", partsPerMillion_); }

} // namespace ov
