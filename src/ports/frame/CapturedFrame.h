#pragma once

#include "core/blockvideo/PixelRect.h"
#include "core/format/ColourTags.h"
#include "core/time/MonotonicInstant.h"
#include "ports/frame/DisplaySample.h"
#include "ports/frame/PixelBuffer.h"

#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// A picture taken by a source, on its way to an encoder.
struct CapturedFrame {
    std::shared_ptr<FrameLease> lease;
    FrameSequenceNumber sequence;
    CaptureGeneration generation;
    MonotonicInstant captured;
    std::optional<MonotonicInstant> composited;
    ColourTags colourTags;
    bool carriesColourSpace = false;
    std::optional<std::vector<PixelRect>> dirtyRectangles;

    /// The picture's size; none when the lease holds no picture.
    std::optional<PixelSize> raster() const {
        if (!lease || !lease->pixelBuffer()) {
            return std::nullopt;
        }
        return lease->pixelBuffer()->size();
    }
};

} // namespace ov
