// Block video on a screen: the orvane program under a virtual X server measures its block decoding,
// offers BC7 tiles, and the test computer, after a grey H.264 picture, sends tile updates of four
// coloured quadrants; the screenshot shows the quadrants where the picture is, and the statistics
// line of the period carries the tile figures. The screenshot is kept in the build folder for a
// person to look at.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ov::tile_overlay_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::colourNear;

class TileOverlayOnScreen : public e2e::ProgramOnScreen {
protected:
    TileOverlayOnScreen() : ProgramOnScreen("program-tiles") {}

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const std::string ffmpeg = ui::xvfbtest::onPath("ffmpeg");
        if (ffmpeg.empty()) {
            GTEST_SKIP() << "ffmpeg is missing: block video on screen is not checked";
        }
        // One second of a plain grey 4:3 picture, the base the tiles are drawn over.
        pictureFile = std::string(sandbox::Layout::root) + "/tile-base.h264";
        const std::string command = ffmpeg + " -v error -y -f lavfi -i color=c=0x404040:s=320x240:r=30 -frames:v 30 "
                                             "-c:v libx264 -pix_fmt yuv420p -profile:v baseline -f h264 " +
                                    pictureFile + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            GTEST_SKIP() << "ffmpeg could not encode the H.264 base picture";
        }
    }

    std::string pictureFile;
};

TEST_F(TileOverlayOnScreen, theComputersTileUpdatesShowAsTheirPictureOverTheVideo) {
    startAdvertised();
    ASSERT_TRUE(program->waitForLog("BC7 decode probe: passed")) << "the display did not measure its block decoding";

    // 300 updates at 30 a second: the tiles stay on screen for ten seconds.
    startComputer({"--greet", "--h264", pictureFile, "--size", "320x240", "--rate", "30", "--tiles", "300"},
                  "test-computer-tiles.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "the base picture was not shown";
    bool receipted = false;
    // A safety net only: on a small machine under the sanitizers the first answer can take many seconds.
    for (int wait = 0; wait < 600 && !receipted; ++wait) {
        receipted = computer->output().find("tile receipt for update") != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(receipted) << "no tile update was answered";
    std::this_thread::sleep_for(1000ms);

    const auto shot = shoot("program-tiles");
    ASSERT_TRUE(shot);
    // The 4:3 picture fills the 1280 x 720 screen's height: 960 x 720 from x = 160. The quadrants'
    // middles are a quarter of the picture in from its sides.
    struct Point {
        std::string where;
        int x;
        int y;
        std::array<int, 3> colour;
    };
    const std::vector<Point> points{
        {"red top left", 160 + 240, 180, {255, 0, 0}},
        {"green top right", 160 + 720, 180, {0, 255, 0}},
        {"blue bottom right", 160 + 720, 540, {0, 0, 255}},
        {"yellow bottom left", 160 + 240, 540, {255, 255, 0}},
        {"letterbox left", 80, 360, {0, 0, 0}},
        {"letterbox right", 1200, 360, {0, 0, 0}},
    };
    for (const auto& point : points) {
        const auto got = shot->rgb(point.x, point.y);
        EXPECT_TRUE(colourNear(got, point.colour))
            << point.where << ": " << got[0] << "," << got[1] << "," << got[2];
    }
    ASSERT_TRUE(computer->waitFor(60s)) << "the test computer did not finish its updates";
    const std::string output = computer->output();
    EXPECT_NE(output.find("sent 300 tile updates of 320x240, 300 receipts"), std::string::npos) << output;
    // The statistics line of the periods the tiles flowed in carries their figures, which the
    // block-video judgement reads.
    EXPECT_TRUE(program->waitForLog("tile_updates=", 20s)) << "no statistics line carried the tile figures";
}

} // namespace
} // namespace ov::tile_overlay_on_screen_test
