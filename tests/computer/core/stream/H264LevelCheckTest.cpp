/*
 * Compares the frame rate that H264LevelLimits allows with the verdict of a real encoder, by
 * running ffmpeg and searching its log for the level warning.
 */
#include "core/quality/H264LevelLimits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ov::h264_level_check_test {
namespace {

/// Encodes one frame of the raster at the rate with libx264 held to level 5.2 and answers whether the
/// encoder warned that the macroblock rate is past the level's limit.
std::optional<bool> x264WarnsPastLevel(PixelSize raster, std::int64_t rate) {
    // The log goes to stderr, so 2>&1 is needed for the pipe to see it.
    const std::string command = "ffmpeg -hide_banner -nostdin -f lavfi -i nullsrc=s=" + std::to_string(raster.width) +
                                "x" + std::to_string(raster.height) + ":r=" + std::to_string(rate) +
                                " -frames:v 1 -c:v libx264 -preset ultrafast -level 5.2 -f null - 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    // The output is read to its end first, since closing early could break the pipe and fail the
    // command. A failed run gives no answer, which matches neither true nor false in the
    // expectations below.
    if (::pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output.find("MB rate") != std::string::npos && output.find("level limit") != std::string::npos;
}

TEST(H264LevelCheckTest, TheLoweredRateIsWithinLevel52) {
    if (std::system("ffmpeg -hide_banner -loglevel error -encoders 2>/dev/null | grep -q libx264") != 0) {
        GTEST_SKIP() << "ffmpeg with libx264 is not available";
    }
    const PixelSize largest = H264LevelLimits::maximumSize;
    const FrameRate lowered = H264LevelLimits::frameRate(FrameRate(60), largest);
    ASSERT_EQ(lowered, FrameRate(55));
    EXPECT_EQ(x264WarnsPastLevel(largest, lowered.framesPerSecond()), false) << "55 fps is within level 5.2";
    // This case shows that the warning can be found at all; without it, a changed wording would
    // let the checks for false pass.
    EXPECT_EQ(x264WarnsPastLevel(largest, 57), true) << "57 fps is past it";
    EXPECT_EQ(x264WarnsPastLevel({1920, 1080}, H264LevelLimits::frameRate(FrameRate(60), {1920, 1080}).framesPerSecond()),
              false);
}

} // namespace
} // namespace ov::h264_level_check_test
