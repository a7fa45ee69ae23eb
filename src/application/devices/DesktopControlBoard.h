#pragma once

#include "application/stage/DesktopControlAsk.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/Identifier.h"
#include "core/input/StageRect.h"

#include <optional>
#include <string>
#include <map>

namespace ov {

/// What desktop control reads and changes of the display's stage model. Each change is applied
/// under the board's lock and republished, as every stage change is.
class DesktopControlBoard {
public:
    /// As the stage board publishes them.
    using Placements = std::map<InstallationID, StagePlacement>;

    virtual ~DesktopControlBoard() = default;
    /// Moves the computer's window into picture in picture for control, when it is not there yet
    /// and a picture shows (its own with separate windows, any with side-by-side ones), and records
    /// it as placed for control.
    virtual void placeForControl(InstallationID computer) = 0;
    /// Clears the permission question and, when the computer was placed for control, forgets that
    /// and, unless `keepingPicture`, puts its window back to full screen.
    virtual void endControl(InstallationID computer, bool keepingPicture) = 0;
    /// The claim whose question the stage shows; none hides it.
    virtual void askForDesktopControl(std::optional<DesktopControlAsk> ask) = 0;
    virtual std::optional<StagePlacement> placement(InstallationID computer) const = 0;
    /// The placements now, then at every change.
    virtual AsyncQueue<Placements> placementUpdates() = 0;
};

} // namespace ov
