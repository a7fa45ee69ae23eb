#pragma once

#include "core/display/PixelSize.h"
#include "core/logging/LogSink.h"
#include "ports/frame/CompressedFormatDescription.h"
#include "video/surface/DisplaySurface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ov::video {

/// Test pictures in the pixel format the camera encoder takes (NV12, video range), for checks that
/// exercise the codecs without a camera or a computer. Each is a new surface of the raster, locked
/// while it is filled; none when it cannot be made. Nothing is logged.
namespace SyntheticPicture {
/// Uniform mid-grey: every byte of both planes, row padding included, is 128.
std::shared_ptr<DisplaySurface> makeFlat(PixelSize raster);
/// Slanted bright stripes on black that move 8 pixels a frame, with a chroma band that switches
/// every 32 rows: byte i of the luma pattern is 16 when i mod 13 > 1 and (i / 7) mod 5 ≠ 0, else
/// 235; luma row y is the pattern rotated left by ((y / 2) × 37 + 8 × frameIndex) mod width (only
/// the first `width` bytes of a row are written); chroma row y is 128 when (frameIndex + y) mod 64
/// < 32, else 112.
std::shared_ptr<DisplaySurface> make(PixelSize raster, std::int64_t frameIndex);
/// A left half whose grey, (frameIndex mod 16) × 9 + 40, steps with the frame index, and a light
/// right half (200, up to the row's end); chroma 128.
std::shared_ptr<DisplaySurface> makeHalves(PixelSize raster, std::int64_t frameIndex);

/// The format description of the first frame a session without a router makes of a flat picture at
/// the raster (H.264, 20 Mbit/s, 60 fps, desktop colour), encoded as frame 0 and completed; none
/// when the raster cannot be encoded, no session could be made, or no encoded frame came out within
/// the single-frame wait. `created` is called once, as soon as the session exists or cannot be had.
std::optional<CompressedFormatDescription> firstFormat(PixelSize raster, LogSink& log,
                                                      const std::function<void()>& created);
} // namespace SyntheticPicture

} // namespace ov::video
