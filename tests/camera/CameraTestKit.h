#pragma once

#include "camera/capture/CameraPicture.h"
#include "camera/testing/ScriptedVideoDevice.h"
#include "camera/testing/TestSourceFrames.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ov::camera::testing {

/// A scripted USB camera offering YUYV at 640×360 and MJPEG at 640×360 and 1280×720, 30 and 15
/// frames per second, serving ffmpeg's 640×360 test pictures (so its 1280×720 JPEGs come in another
/// size than asked); none when ffmpeg cannot make them.
inline std::shared_ptr<ScriptedVideoDevice> scriptedUsbCamera(int pictures = 4,
                                                             std::chrono::nanoseconds interval = {},
                                                             std::string card = "Scripted Camera") {
    static std::map<std::pair<std::int64_t, int>, std::optional<std::vector<std::vector<std::uint8_t>>>> jpegs, yuyvs;
    ScriptedCamera camera;
    camera.card = std::move(card);
    camera.frameInterval = interval;
    camera.formats.push_back({V4L2_PIX_FMT_YUYV, {640, 360}, {{30, 30}, {15, 15}}});
    for (const PixelSize size : {PixelSize{640, 360}, PixelSize{1280, 720}}) {
        camera.formats.push_back({V4L2_PIX_FMT_MJPEG, size, {{30, 30}, {15, 15}}});
    }
    const std::pair key{std::int64_t{640}, pictures};
    if (!jpegs.count(key)) {
        jpegs[key] = TestSourceFrames::jpeg({640, 360}, pictures);
        yuyvs[key] = TestSourceFrames::yuyv({640, 360}, pictures);
    }
    if (!jpegs[key] || !yuyvs[key]) {
        return nullptr;
    }
    camera.frames[V4L2_PIX_FMT_MJPEG] = *jpegs[key];
    camera.frames[V4L2_PIX_FMT_YUYV] = *yuyvs[key];
    return std::make_shared<ScriptedVideoDevice>(std::move(camera));
}

/// The peak signal-to-noise ratio of two planes' bytes, row by row, in decibels (infinite when equal).
inline double planePsnr(const std::uint8_t* a, std::size_t strideA, const std::uint8_t* b, std::size_t strideB,
                        std::size_t width, std::size_t height) {
    double squares = 0;
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            const double difference = double(a[row * strideA + column]) - double(b[row * strideB + column]);
            squares += difference * difference;
        }
    }
    if (squares == 0) {
        return INFINITY;
    }
    return 10 * std::log10(255.0 * 255.0 * double(width * height) / squares);
}

/// The PSNR of a camera picture against a packed NV12 frame of the same size, both planes together.
inline double nv12Psnr(const PixelBuffer& picture, const std::vector<std::uint8_t>& packed) {
    const auto size = picture.size();
    const auto width = static_cast<std::size_t>(size.width);
    const auto height = static_cast<std::size_t>(size.height);
    const auto luma = picture.plane(0);
    const auto chroma = picture.plane(1);
    const double y = planePsnr(luma.bytes.data(), luma.stride, packed.data(), width, width, height);
    const double c = planePsnr(chroma.bytes.data(), chroma.stride, packed.data() + width * height, width, width, height / 2);
    return std::min(y, c);
}

/// ffmpeg is one of the tests' packages: without it the tests fail rather than pass unseen.
#define OV_REQUIRE_FFMPEG(device) \
    ASSERT_TRUE(device) << "the ffmpeg command line could not make the test pictures (scripts/setup installs it)"

} // namespace ov::camera::testing
