/*
 * Maps four stage conditions to bar and corner options, or to none for a standard stage with no
 * reason to hide the bars.
 */
#include "presentation/stage/StageKioskOptions.h"

namespace ov::presentation {

std::optional<StageKioskOptions> StageKioskOptions::forStage(StagePresentation presentation, bool showsPicture,
                                                             bool prompting, bool forwarding) {
    if (presentation == StagePresentation::kiosk) {
        if (showsPicture && !prompting) {
            return StageKioskOptions{KioskBar::hidden, KioskBar::hidden, true};
        }
        return StageKioskOptions{KioskBar::autoHide, KioskBar::autoHide, true};
    }
    // Forwarding matters only here, because the kiosk branch has already returned.
    if (showsPicture && !prompting && forwarding) {
        return StageKioskOptions{KioskBar::hidden, KioskBar::hidden, false};
    }
    return std::nullopt;
}

} // namespace ov::presentation
