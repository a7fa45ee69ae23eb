#include "computer/touch/ViewMotion.h"

#include <algorithm>

namespace ov {

std::pair<PictureViewport, bool> ViewSettle::viewport(MonotonicInstant now) const {
    const double elapsed = std::max(0.0, (now - start).seconds());
    const double t = elapsed / duration.seconds();
    if (t >= 1.0) {
        return {to, true};
    }
    const double remaining = 1.0 - t;
    const double eased = 1.0 - remaining * remaining * remaining;
    const auto between = [eased](double a, double b) { return a + (b - a) * eased; };
    return {PictureViewport{between(from.scale, to.scale),
                            StageVector{between(from.offset.x, to.offset.x), between(from.offset.y, to.offset.y)}},
            false};
}

} // namespace ov
