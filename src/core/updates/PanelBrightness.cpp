/*
 * Turns a fraction into clamped millionths and prints millionths as whole percent.
 */
#include "core/updates/PanelBrightness.h"

#include "core/time/Saturating.h"

#include <cmath>
#include <fmt/format.h>

namespace ov {

PanelBrightness PanelBrightness::fromFraction(double fraction) noexcept {
    if (std::isnan(fraction) || fraction <= 0.0) {
        return PanelBrightness(0);
    }
    if (fraction >= 1.0) {
        return PanelBrightness(unit);
    }
    // The two checks above keep the product between 0 and `unit`, so it fits 32 bits.
    return PanelBrightness(static_cast<std::uint32_t>(saturatingInt64(fraction * unit)));
}

std::string PanelBrightness::description() const { return fmt::format("{} %", millionths_ / 10'000); }

} // namespace ov
