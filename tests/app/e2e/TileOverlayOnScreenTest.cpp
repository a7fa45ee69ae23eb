// Block video on a screen: the orvane program under a virtual X server measures its block decoding,
// offers BC7 tiles, and the test computer, after a grey H.264 picture, sends tile updates of four
// coloured quadrants; the screenshot shows the quadrants where the picture is. The screenshot is kept
// in the build folder for a person to look at.

#include "app/e2e/ProgramRun.h"

#include "discovery/integration/support/AvahiTools.h"
#include "discovery/integration/support/MdnsHost.h"
#include "discovery/integration/support/Sandbox.h"
#include "ui/integration/XvfbStageSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace ov {
namespace {

using namespace std::chrono_literals;
using namespace ui::xvfbtest;

bool tileColourNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 40) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

class TileOverlayOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sandbox::unavailableReason().empty()) {
            GTEST_SKIP() << sandbox::unavailableReason();
        }
        xvfb = onPath("Xvfb");
        xwd = onPath("xwd");
        const std::string openbox = onPath("openbox");
        const std::string ffmpeg = onPath("ffmpeg");
        if (xvfb.empty() || xwd.empty() || openbox.empty() || ffmpeg.empty()) {
            GTEST_SKIP() << "Xvfb, xwd, openbox or ffmpeg is missing: block video on screen is not checked";
        }
        // One second of a plain grey 4:3 picture, the base the tiles are drawn over.
        pictureFile = std::string(sandbox::Layout::root) + "/tile-base.h264";
        const std::string command = ffmpeg + " -v error -y -f lavfi -i color=c=0x404040:s=320x240:r=30 -frames:v 30 "
                                             "-c:v libx264 -pix_fmt yuv420p -profile:v baseline -f h264 " +
                                    pictureFile + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            GTEST_SKIP() << "ffmpeg could not encode the H.264 base picture";
        }
        ASSERT_TRUE(screen.start(xvfb)) << "Xvfb did not start";
        ASSERT_TRUE(manager.start(openbox, screen.display()));
        std::this_thread::sleep_for(500ms);  // the manager takes the screen
        display.start();
        peer.start();
        program = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "program-tiles",
                                                    ORVANE_PROGRAM, display.busAddress());
        program->showOn(screen.display());
    }

    void TearDown() override {
        if (HasFailure() && program) {
            std::cerr << "program log:\n" << program->log() << "program output:\n" << program->output();
            if (computer) {
                std::cerr << "test computer:\n" << computer->output();
            }
        }
        computer.reset();
        program.reset();
    }

    std::string xvfb;
    std::string xwd;
    std::string pictureFile;
    VirtualScreen screen;
    WindowManager manager;
    sandbox::MdnsHost display = sandbox::MdnsHost::display();
    sandbox::MdnsHost peer = sandbox::MdnsHost::peer();
    std::unique_ptr<e2e::ProgramRun> program;
    std::unique_ptr<sandbox::ChildProcess> computer;
};

TEST_F(TileOverlayOnScreen, theComputersTileUpdatesShowAsTheirPictureOverTheVideo) {
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    ASSERT_TRUE(program->waitForLog("BC7 decode probe: passed")) << "the display did not measure its block decoding";

    // 300 updates at 30 a second: the tiles stay on screen for ten seconds.
    const std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20",
                                             "--greet", "--h264", pictureFile, "--size", "320x240", "--rate", "30",
                                             "--tiles", "300"};
    computer = std::make_unique<sandbox::ChildProcess>(
        sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/test-computer-tiles.out"));
    ASSERT_TRUE(program->waitForLog("first frame ")) << "the base picture was not shown";
    bool receipted = false;
    for (int wait = 0; wait < 100 && !receipted; ++wait) {
        receipted = computer->output().find("tile receipt for update") != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(receipted) << "no tile update was answered";
    std::this_thread::sleep_for(1000ms);

    const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    const auto shot = takeScreenshot(xwd, screen.display(), (folder / "program-tiles.xwd").string());
    ASSERT_TRUE(shot);
    if (writePNG(*shot, (folder / "program-tiles.png").string())) {
        std::cout << "screenshot: " << (folder / "program-tiles.png").string() << "\n";
    }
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
        EXPECT_TRUE(tileColourNear(got, point.colour))
            << point.where << ": " << got[0] << "," << got[1] << "," << got[2];
    }
    ASSERT_TRUE(computer->waitFor(60s)) << "the test computer did not finish its updates";
    const std::string output = computer->output();
    EXPECT_NE(output.find("sent 300 tile updates of 320x240, 300 receipts"), std::string::npos) << output;
}

} // namespace
} // namespace ov
