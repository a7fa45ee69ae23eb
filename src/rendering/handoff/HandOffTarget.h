#pragma once

#include "core/time/MonotonicInstant.h"
#include "ports/frame/DisplaySample.h"
#include "ports/frame/FrameRecords.h"
#include "ports/stage/StageRecords.h"

#include <optional>

namespace ov::rendering {

/// The surface that shows what the refresh hand-off lets through; main thread only.
class HandOffTarget {
public:
    virtual ~HandOffTarget() = default;
    /// Applies the overlay (none removes it); nothing once the surface is closed.
    virtual void showOverlay(const std::optional<OverlayPicture>& overlay) = 0;
    /// The instant the picture layer took the sample; none when refused or closed.
    virtual std::optional<MonotonicInstant> showPicture(const DisplaySample& sample) = 0;
    virtual void pictureDidArrive() = 0;
    virtual void reportShown(const PresentedFrame& frame) = 0;
    virtual void flushPicture(bool removingPicture) = 0;
};

} // namespace ov::rendering
