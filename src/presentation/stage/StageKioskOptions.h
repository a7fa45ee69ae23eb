#pragma once

#include "application/stage/StageSnapshot.h"

#include <optional>

namespace ov::presentation {

enum class KioskBar { autoHide, hidden };

/// What the stage windows ask of the panels and dock and of the screen corners while they are in
/// full screen. On Linux the window manager owns the panels: a full-screen stage window covers
/// them, and these options only decide whether the window stays raised above them.
struct StageKioskOptions {
    KioskBar dock = KioskBar::autoHide;
    KioskBar menuBar = KioskBar::autoHide;
    bool disablesScreenCorners = false;

    /// The shell's choice: a kiosk hides the bars while it shows a picture and no prompt is up,
    /// else auto-hides them, with the corners off; a standard stage hides them only while a
    /// picture shows, no prompt is up and the keyboard and mouse go to a computer.
    static std::optional<StageKioskOptions> forStage(StagePresentation presentation, bool showsPicture, bool prompting,
                                                     bool forwarding);

    friend bool operator==(const StageKioskOptions&, const StageKioskOptions&) = default;
};

} // namespace ov::presentation
