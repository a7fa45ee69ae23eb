#pragma once

#include "rendering/cursor/CursorLayerController.h"
#include "rendering/panel/ScreenDescription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QScreen;

namespace ov::rendering {

/// Screens as the panel calculation sees them, read from Qt's screen information on the main
/// thread: the frame turned to y upwards (the primary screen's top as the reference), the device
/// pixel ratio as backing scale, the refresh rate and the physical size. The modes are those XRandR
/// names for the screen's output, its preferred ones (the panel's own) marked native; where XRandR
/// does not answer (another window system, an output it does not know) the current mode stands
/// alone as the native one. No safe-area inset exists on this platform.
namespace ScreenDescriptionReader {

ScreenDescription describe(const QScreen& screen);
/// The modes XRandR names for the output called `outputName`, in its order, marked as `outputModes`
/// marks them; none where XRandR does not answer or knows no such output.
std::optional<std::vector<DisplayModeDescription>> randrModes(const std::string& outputName, double backingScale);

/// One of an output's modes as XRandR lists it.
struct OutputMode {
    PixelSize pixels;
    bool isPreferred = false;
    /// The mode the output shows now.
    bool isCurrent = false;
};
/// The output's modes, in order, each mode's points its pixels at `backingScale`. The preferred
/// ones (the panel's own) are native, unless the output shows a mode larger than the preferred
/// one (a panel that reports a smaller mode than it runs, a virtual screen): the current mode is
/// then the only native one, so the picture is not held to less than the screen shows.
std::vector<DisplayModeDescription> outputModes(const std::vector<OutputMode>& modes, double backingScale);
/// A rectangle in Qt's global coordinates (y downwards), turned as `describe` turns frames.
ViewRect globalFrame(const ViewRect& qtGlobal);
/// The screen's name as its identity; none without a screen.
std::optional<std::string> screenID(const QScreen* screen);

} // namespace ScreenDescriptionReader

/// The surface pixel size of a panel that fills the primary screen; none without a screen or panel.
std::optional<PixelSize> mainScreenSurfacePixelSize();

/// Calls `changed` on the main thread whenever screens come, go, move or change their mode, a
/// window moves to another screen, or the focused window changes (and so perhaps the stage's
/// screen). The watch lasts as long as the
/// application.
void watchQtScreens(std::function<void()> changed);

/// This machine's pointer through Qt: its global position, moving it, and the screen under a point.
/// Mouse and pointer cannot be dissociated here; holding only parks the pointer.
PointerAccess qtPointerAccess();

} // namespace ov::rendering
