#include "computer/core/placement/BrightnessStep.h"

#include <algorithm>

namespace ov::computer {

PanelBrightness BrightnessStep::applied(PanelBrightness brightness) const noexcept {
    const std::uint64_t step = PanelBrightness::unit / (isFine ? fineDivisions : coarseDivisions);
    const std::uint64_t present = brightness.millionths();
    auto boundary = present / step;
    if (direction == Direction::up) {
        ++boundary;
    } else if (present % step == 0 && boundary > 0) {
        --boundary;
    }
    return PanelBrightness(static_cast<std::uint32_t>(std::min<std::uint64_t>(step * boundary, PanelBrightness::unit)));
}

} // namespace ov::computer
