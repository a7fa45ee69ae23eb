/*
 * Translates kiosk options into one set of desktop option bits; willUse answers a desktop's
 * proposal and relies on inFullScreen once kiosk options exist.
 */
#include "presentation/stage/StagePresentationOptions.h"

namespace ov::presentation {

StagePresentationOptions StagePresentationOptions::inFullScreen(const std::optional<StageKioskOptions>& kiosk,
                                                                bool desktopTurnsOffHotCorners) {
    if (!kiosk) {
        return {fullScreen | autoHideDock | autoHideMenuBar};
    }
    // Each bar gets exactly one of its two bits. Both bars hidden with the corners off give 1024 +
    // 2 + 8 + 32768 = 33802.
    std::uint32_t bits = fullScreen;
    bits |= kiosk->dock == KioskBar::hidden ? hideDock : autoHideDock;
    bits |= kiosk->menuBar == KioskBar::hidden ? hideMenuBar : autoHideMenuBar;
    if (kiosk->disablesScreenCorners && desktopTurnsOffHotCorners) {
        bits |= disableHotCorners;
    }
    return {bits};
}

StagePresentationOptions StagePresentationOptions::willUse(StagePresentationOptions proposed,
                                                           const std::optional<StageKioskOptions>& kiosk,
                                                           bool desktopTurnsOffHotCorners) {
    return kiosk ? inFullScreen(kiosk, desktopTurnsOffHotCorners) : proposed;
}

} // namespace ov::presentation
