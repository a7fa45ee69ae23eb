#pragma once

#include "core/display/PixelSize.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::camera::testing {

/// Pictures of ffmpeg's own test source (testsrc2), made with the ffmpeg command line: JPEG files as
/// a USB camera's MJPEG frames (chroma of half the width unless `layout` names ffmpeg's other full-range
/// pixel format), or raw YUYV (yuyv422) or NV12 frames of the size. None when ffmpeg cannot be run.
struct TestSourceFrames {
    static std::optional<std::vector<std::vector<std::uint8_t>>> jpeg(PixelSize size, int count,
                                                                      const std::string& layout = "yuvj422p");
    static std::optional<std::vector<std::vector<std::uint8_t>>> yuyv(PixelSize size, int count);
    /// ffmpeg's own conversion of the JPEG pictures `jpeg` makes to NV12 of `raster` (scaled to fill
    /// it, video range), for comparison with the program's.
    static std::optional<std::vector<std::vector<std::uint8_t>>> nv12(PixelSize size, int count, PixelSize raster,
                                                                      const std::string& layout = "yuvj422p");
    /// Runs a command line without a shell's help in between (the words are passed as they are);
    /// its standard output, or none when it fails.
    static std::optional<std::vector<std::uint8_t>> run(const std::vector<std::string>& words);
};

} // namespace ov::camera::testing
