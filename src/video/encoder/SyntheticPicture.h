#pragma once

#include "core/concurrency/ClockService.h"
#include "core/display/PixelSize.h"
#include "core/logging/LogSink.h"
#include "ports/frame/CompressedFormatDescription.h"
#include "video/surface/DisplaySurface.h"

#include <memory>
#include <optional>

namespace ov::video {

/// Pictures and single-frame encodes for the decoder checks.
namespace SyntheticPicture {
/// One flat mid-grey NV12 picture of the raster; none when it cannot be made.
std::shared_ptr<DisplaySurface> makeFlat(PixelSize raster);
/// The format of the first frame the camera encoder makes of a flat picture at the raster (its
/// parameter sets and dimensions); none when the raster cannot be encoded or no frame comes out.
std::optional<CompressedFormatDescription> firstFormat(PixelSize raster, const std::shared_ptr<ClockService>& clock,
                                                      const std::shared_ptr<LogSink>& log);
} // namespace SyntheticPicture

} // namespace ov::video
