#pragma once

#include "core/display/PixelSize.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov::camera::testing {

/// JPEG frames coded by libjpeg here, laid out as a camera may send them: chroma sampled once per
/// 1x1, 2x1 or 2x2 luma samples, restart markers after every few rows of blocks or every few blocks.
struct TestJpegFrames {
    /// Where the coded data restarts: after every `rows` rows of blocks, or else every `blocks`
    /// blocks (MCUs); neither, none.
    struct Restarts {
        int rows = 0;
        int blocks = 0;
    };

    /// Pixels of three bytes (Y, Cb, Cr, full range) at full resolution coded as a JPEG whose chroma
    /// is sampled once per `chromaStepX` x `chromaStepY` luma samples.
    static std::vector<std::uint8_t> encode(PixelSize size, std::span<const std::uint8_t> ycbcr, int chromaStepX,
                                            int chromaStepY, int quality, Restarts restarts);
    /// Pixels of fine detail over smooth shading, different for each `seed`: coded data as dense as a
    /// camera's at a high quality.
    static std::vector<std::uint8_t> pattern(PixelSize size, unsigned seed);
    /// ffmpeg's test source (testsrc2) as such pixels; none when ffmpeg cannot be run.
    static std::optional<std::vector<std::vector<std::uint8_t>>> testSource(PixelSize size, int count);
};

} // namespace ov::camera::testing
