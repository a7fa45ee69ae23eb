// Seeds of the camera frame target (FuzzCameraFrame.h): the JPEG pictures scripts/fuzz-seeds has
// the ffmpeg command line make as a USB camera's MJPEG frames (each chroma layout, an odd size),
// with and without the decoder's padding to spare, asked for another raster and, for the layouts
// whose chroma is half as wide, for their own size (the decode straight into the picture); a large
// JPEG with a restart marker after every row of blocks, which is decoded in bands; and raw YUYV and
// NV12 frames of a few sizes and line lengths, in both ranges, asked for rasters of the same shape,
// a wider one, a taller one and a smaller one.

#include "../FuzzCameraFrame.h"

#include "SeedKit.h"

#include "camera/testing/TestJpegFrames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace ov::seeds {

namespace {

using fuzzing::CameraFrameInput;

Bytes frameInput(CameraFrameInput lead, const Bytes& bytes) {
    lead.bytes = bytes;
    return lead.encoded();
}

Bytes readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A JPEG's width and height from its frame header; none when it has none.
std::optional<std::pair<std::uint16_t, std::uint16_t>> jpegSize(const Bytes& jpeg) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC1 || jpeg[at + 1] == 0xC2)) {
            const auto height = static_cast<std::uint16_t>(jpeg[at + 5] << 8U | jpeg[at + 6]);
            const auto width = static_cast<std::uint16_t>(jpeg[at + 7] << 8U | jpeg[at + 8]);
            return std::pair{width, height};
        }
    }
    return std::nullopt;
}

/// The chroma layout scripts/fuzz-seeds names a picture by ("yuvj420p", "odd_size", ...): whether
/// its chroma is half as wide as its luma, which the straight decode asks for.
bool hasHalfWidthChroma(const std::string& stem) {
    return stem.find("420") != std::string::npos || stem.find("422") != std::string::npos;
}

/// A 4:2:0 JPEG of smooth gradients encoded by libjpeg, with a restart marker after every row of
/// blocks: what a camera whose frames are decoded in bands sends.
Bytes restartedJpeg(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* pixel = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
            pixel[0] = static_cast<std::uint8_t>((x + y) / 6 % 220 + 16);
            pixel[1] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[2] = static_cast<std::uint8_t>(y * 255 / height);
        }
    }
    return camera::testing::TestJpegFrames::encode(PixelSize{width, height}, pixels, 2, 2, 50, {1, 0});
}

} // namespace

void writeCameraFrameSeeds(SeedFolder& seeds, const std::filesystem::path& jpegFolder) {
    std::vector<std::filesystem::path> jpegs;
    for (const auto& entry : std::filesystem::directory_iterator(jpegFolder)) {
        if (entry.path().extension() == ".jpg") {
            jpegs.push_back(entry.path());
        }
    }
    std::sort(jpegs.begin(), jpegs.end());
    if (jpegs.empty()) {
        throw std::runtime_error("no JPEG pictures in " + jpegFolder.string());
    }
    bool spare = false;
    for (const auto& jpeg : jpegs) {
        const auto bytes = readAll(jpeg);
        // A JPEG carries its own size: the negotiated one is the camera's mode, here 640 x 360.
        const CameraFrameInput lead{.format = 0, .spare = spare, .width = 640, .height = 360, .rasterWidth = 64,
                                    .rasterHeight = 36};
        seeds.write("camera_frames", "mjpeg_" + jpeg.stem().string(), frameInput(lead, bytes));
        const auto size = jpegSize(bytes);
        if (size && hasHalfWidthChroma(jpeg.stem().string()) && size->first <= CameraFrameInput::largestRasterSide &&
            size->second <= CameraFrameInput::largestRasterSide) {
            const CameraFrameInput own{.format = 0, .spare = spare, .width = size->first, .height = size->second,
                                       .rasterWidth = size->first, .rasterHeight = size->second};
            seeds.write("camera_frames", "mjpeg_" + jpeg.stem().string() + "_at_its_size", frameInput(own, bytes));
        }
        spare = !spare;
    }
    // Large enough for several bands, and asked for a smaller raster (the target's rasters are at
    // most 256 a side).
    const CameraFrameInput banded{.format = 0, .width = 1024, .height = 512, .rasterWidth = 256, .rasterHeight = 128};
    seeds.write("camera_frames", "mjpeg_restart_every_row_1024x512", frameInput(banded, restartedJpeg(1024, 512)));

    struct Raw {
        const char* name;
        std::uint8_t format; // 1 YUYV, 2 NV12
        std::uint16_t width, height, bytesPerLine;
        bool fullRange;
        std::uint16_t rasterWidth, rasterHeight;
    };
    for (const auto& raw : {Raw{"yuyv_one_to_one", 1, 32, 16, 0, false, 32, 16},
                            Raw{"yuyv_padded_lines_full_range_taller", 1, 32, 16, 80, true, 48, 48},
                            Raw{"yuyv_wider", 1, 24, 24, 0, false, 64, 16},
                            Raw{"nv12_smaller", 2, 32, 16, 0, false, 16, 8},
                            Raw{"nv12_padded_lines_wider", 2, 30, 18, 32, true, 40, 16},
                            Raw{"nv12_odd_raster", 2, 32, 32, 0, false, 17, 11}}) {
        const std::size_t line = raw.format == 1 ? raw.width * 2U : raw.width;
        const std::size_t stride = std::max<std::size_t>(raw.bytesPerLine, line);
        const std::size_t luma = stride * raw.height;
        const std::size_t length = raw.format == 1 ? luma : luma + luma / 2;
        const CameraFrameInput lead{.format = raw.format, .fullRange = raw.fullRange, .width = raw.width,
                                    .height = raw.height, .bytesPerLine = raw.bytesPerLine,
                                    .rasterWidth = raw.rasterWidth, .rasterHeight = raw.rasterHeight};
        seeds.write("camera_frames", raw.name, frameInput(lead, patterned(length, raw.format)));
    }
    // A format the converter does not take.
    seeds.write("camera_frames", "unsupported_format",
                frameInput(CameraFrameInput{.format = 3, .width = 8, .height = 8, .rasterWidth = 8, .rasterHeight = 8},
                           patterned(192, 5)));
}

} // namespace ov::seeds
