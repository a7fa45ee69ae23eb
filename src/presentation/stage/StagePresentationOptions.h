#pragma once

#include "presentation/stage/StageKioskOptions.h"

#include <cstdint>
#include <optional>

namespace ov::presentation {

/// What the program asks of the desktop around a stage window: full screen, the panels and dock
/// auto-hidden or hidden, the screen's hot corners off. One value for the whole program (the
/// presentation keeps it and sets it only when it changes). On an X11 desktop a full-screen window
/// is stacked above the panels by the window manager, so "full screen" is the part that acts; the
/// rest is kept as the program's wish (see `StageWindowController`).
struct StagePresentationOptions {
    enum Bit : std::uint32_t {
        autoHideDock = 1,
        hideDock = 2,
        autoHideMenuBar = 4,
        hideMenuBar = 8,
        fullScreen = 1024,
        disableHotCorners = 0x8000,
    };
    std::uint32_t bits = 0;

    bool has(Bit bit) const noexcept { return (bits & bit) != 0; }
    friend bool operator==(const StagePresentationOptions&, const StagePresentationOptions&) = default;

    static constexpr StagePresentationOptions none() { return {}; }
    /// While an ordinary window covers the screen (stepping aside, or back from the small window).
    static constexpr StagePresentationOptions whileCovering() { return {autoHideDock | autoHideMenuBar}; }
    /// While a stage window is in full screen: without kiosk options full screen with both bars
    /// auto-hidden; with them, each bar as the kiosk asks, and the hot corners off when asked and
    /// the desktop has a switch for them (`desktopTurnsOffHotCorners`).
    static StagePresentationOptions inFullScreen(const std::optional<StageKioskOptions>& kiosk,
                                                 bool desktopTurnsOffHotCorners);
    /// The answer to the options the desktop proposes for a full-screen window: unchanged without
    /// kiosk options, else the kiosk's.
    static StagePresentationOptions willUse(StagePresentationOptions proposed,
                                            const std::optional<StageKioskOptions>& kiosk,
                                            bool desktopTurnsOffHotCorners);
};

} // namespace ov::presentation
