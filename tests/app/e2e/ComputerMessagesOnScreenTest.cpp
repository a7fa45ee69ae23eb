// What a computer says about its picture takes effect on the real program's screen: under a virtual
// X server of the test's own, with a window manager, the test computer's pointer is drawn over its
// picture where it placed it and goes when it says hidden; its request for the statistics overlay
// shows the overlay; its request for picture in picture shrinks the stage to a small floating
// picture, where the words the stage says after the computer vanishes can be read; and the wake
// addresses it states over a sealed connection are kept in the settings file
// once its picture has lasted. The screenshots are kept in the build folder for a person to look at.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace ov::computer_messages_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::colourNear;

/// The test computer's picture: 4:3 in BGRA (red falls and green rises from left to right, blue
/// from top to bottom, a white bar moving across), on the 1280 x 720 screen 960 x 720 from x = 160.
constexpr int pictureLeft = 160;
constexpr int pictureWidth = 960;
constexpr int pictureHeight = 720;

/// A box of the screen, right and bottom included; empty while `right` < `left`.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool isEmpty() const { return right < left; }
};
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "x " << box.left << " to " << box.right << ", y " << box.top << " to " << box.bottom;
}

/// The box around every pixel of `region` that `wanted` takes, and how many it took.
template <class Wanted>
std::pair<Box, int> boxOf(const ui::xvfbtest::Screenshot& shot, const Box& region, Wanted wanted) {
    Box found{shot.width, shot.height, -1, -1};
    int count = 0;
    for (int y = std::max(region.top, 0); y <= std::min(region.bottom, shot.height - 1); ++y) {
        for (int x = std::max(region.left, 0); x <= std::min(region.right, shot.width - 1); ++x) {
            if (wanted(shot.rgb(x, y))) {
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
                found.top = std::min(found.top, y);
                found.bottom = std::max(found.bottom, y);
                ++count;
            }
        }
    }
    return {found, count};
}

bool magenta(std::array<int, 3> colour) { return colourNear(colour, {255, 0, 255}); }
/// The test pattern is lit everywhere (its red or green channel is at least half); the stage's
/// background and the letterbox are black.
bool lit(std::array<int, 3> colour) { return std::max({colour[0], colour[1], colour[2]}) > 90; }

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class ComputerMessagesOnScreen : public e2e::ProgramOnScreen {
protected:
    ComputerMessagesOnScreen() : ProgramOnScreen("computer-messages-on-screen") {}

    /// The program advertised, and the test computer on the peer sending the test picture at 30
    /// frames a second with `options` besides; returns once the picture is on the stage.
    void showComputer(int frames, const std::vector<std::string>& options, const std::string& outputName) {
        startAdvertised();
        std::vector<std::string> arguments{"--greet",   "--raw",  std::to_string(frames), "--layout", "bgra",
                                           "--size",    "320x240", "--rate",              "30",       "--until-goodbye"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        startComputer(arguments, outputName);
        ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    }

    /// Waits until the test computer has said `line`.
    bool waitForComputer(const std::string& line, std::chrono::milliseconds timeout = 30s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (computer->output().find(line) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    /// Whether the display named `feature` in its greeting, as the test computer printed it.
    bool displayOffers(const std::string& feature) const {
        const std::string output = computer->output();
        const auto line = output.find("the display's features:");
        if (line == std::string::npos) {
            return false;
        }
        const auto features = output.substr(line, output.find('\n', line) - line) + " ";
        return features.find(" " + feature + " ") != std::string::npos;
    }

    /// SIGTERM: the program says goodbye and ends in order; then the test computer ends too.
    void quitProgram() {
        ::kill(program->pid(), SIGTERM);
        const auto status = program->waitForEnd(20s);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        ASSERT_TRUE(computer->waitFor(20s)) << "the test computer did not end";
    }
};

TEST_F(ComputerMessagesOnScreen, ThePointerIsDrawnWhereTheComputerPlacedItAndGoesWhenItIsHidden) {
    // The hot spot (the pointer's top left) a quarter into the picture each way: at (400, 180) on
    // the screen; the pointer 5 % of the picture's width wide, 48 pixels, its magenta inside a
    // black border of 3. Hidden with the 300th frame, 10 s in.
    ASSERT_NO_FATAL_FAILURE(showComputer(
        600, {"--cursor", "--cursor-at", "0.25,0.25", "--cursor-hide-after", "300"}, "test-computer-pointer.out"));
    ASSERT_TRUE(waitForComputer("placed the pointer at 0.250000 0.250000")) << computer->output();
    std::this_thread::sleep_for(2000ms);
    const auto shown = shoot("computer-pointer-shown");
    ASSERT_TRUE(shown);
    // Above the pattern's bottom left, whose blue and red make it nearly magenta by itself.
    const Box upperPicture{pictureLeft, 0, pictureLeft + pictureWidth - 1, pictureHeight / 2 + 100};
    const auto [pointer, pixels] = boxOf(*shown, upperPicture, magenta);
    ASSERT_FALSE(pointer.isEmpty()) << "no magenta pointer over the picture";
    std::cout << "pointer: " << pointer << ", " << pixels << " pixels\n";
    EXPECT_NEAR(pointer.left, 403, 4) << "the pointer's left edge (inside its border)";
    EXPECT_NEAR(pointer.top, 183, 4) << "the pointer's top edge (inside its border)";
    EXPECT_NEAR(pointer.width(), 42, 5);
    EXPECT_NEAR(pointer.height(), 42, 5);
    EXPECT_GT(pixels, 36 * 36) << "the pointer is a filled square";
    EXPECT_TRUE(colourNear(shown->rgb(401, 204), {0, 0, 0}, 60)) << "the border left of the magenta";
    // The picture shows round the pointer.
    EXPECT_TRUE(lit(shown->rgb(380, 204))) << "the picture left of the pointer";

    ASSERT_TRUE(waitForComputer("hid the pointer after 300 frames")) << computer->output();
    std::this_thread::sleep_for(1500ms);
    const auto hidden = shoot("computer-pointer-hidden");
    ASSERT_TRUE(hidden);
    const auto [left, leftPixels] = boxOf(*hidden, upperPicture, magenta);
    EXPECT_EQ(leftPixels, 0) << "magenta left after the pointer was hidden: " << left;
    EXPECT_TRUE(lit(hidden->rgb(424, 204))) << "the picture where the pointer was";
}

TEST_F(ComputerMessagesOnScreen, TheComputersRequestForTheOverlayShowsItsFiguresOverThePicture) {
    // The profile leaves the overlay off: only the computer's request puts it up.
    ASSERT_NO_FATAL_FAILURE(showComputer(900, {"--overlay"}, "test-computer-overlay-request.out"));
    ASSERT_TRUE(waitForComputer("asked for the statistics overlay")) << computer->output();
    // The figures come with the statistics tick, every 5 s.
    ASSERT_TRUE(program->waitForLog("[statistics] peer=", 15s)) << "no statistics line";
    std::this_thread::sleep_for(1500ms);
    const auto shot = shoot("computer-overlay-request");
    ASSERT_TRUE(shot);
    // The panel's dark plate stands at the picture's top right; the test pattern is nowhere that
    // dark by itself, so the dark pixels over the picture are the plate's.
    const Box picture{pictureLeft, 0, pictureLeft + pictureWidth - 1, pictureHeight - 1};
    const auto [plate, dark] = boxOf(*shot, picture, [](std::array<int, 3> c) { return c[0] < 70 && c[1] < 70 && c[2] < 70; });
    ASSERT_FALSE(plate.isEmpty()) << "no plate of the statistics panel over the picture";
    std::cout << "statistics panel plate: " << plate << "\n";
    EXPECT_GT(plate.left, pictureLeft + pictureWidth / 2) << "the plate stands in the picture's right half";
    EXPECT_LT(plate.top, 60) << "the plate stands at the picture's top";
    EXPECT_GT(plate.width(), 60);
    EXPECT_GT(plate.height(), 30);
    const auto [figures, lettering] =
        boxOf(*shot, plate, [](std::array<int, 3> c) { return c[0] > 110 && c[1] > 110 && c[2] > 110; });
    EXPECT_GT(lettering, 100) << "no lettering on the statistics panel: " << figures;
}

TEST_F(ComputerMessagesOnScreen, TheComputersRequestForPictureInPictureShrinksTheStageToASmallFloatingPicture) {
    // The request goes out once the picture has gone on for two seconds.
    ASSERT_NO_FATAL_FAILURE(showComputer(600, {"--placement", "pip"}, "test-computer-placement.out"));
    EXPECT_TRUE(displayOffers("pictureInPicture")) << "the display does not offer picture in picture:\n"
                                                   << computer->output();
    // Below the stage's gear at the top right corner, which is lit too.
    const Box belowGear{0, 70, 1279, 719};
    std::this_thread::sleep_for(500ms);
    const auto before = shoot("computer-placement-full-screen");
    ASSERT_TRUE(before);
    const auto [full, fullPixels] = boxOf(*before, belowGear, lit);
    std::cout << "picture before the request: " << full << "\n";
    EXPECT_NEAR(full.left, pictureLeft, 4) << "the picture fills the stage's height before the request";
    EXPECT_NEAR(full.width(), pictureWidth, 8);
    ASSERT_TRUE(waitForComputer("asked for the placement pictureInPicture after 61 frames")) << computer->output();
    std::this_thread::sleep_for(2500ms);
    const auto after = shoot("computer-placement-picture-in-picture");
    ASSERT_TRUE(after);
    // The small window stands at the screen's bottom right, a quarter of its width wide; the
    // picture in it keeps its aspect.
    const auto [small, smallPixels] = boxOf(*after, belowGear, lit);
    ASSERT_FALSE(small.isEmpty()) << "no picture left on the screen";
    std::cout << "picture in picture: " << small << "\n";
    EXPECT_LT(small.width(), 1280 / 3) << "the picture is small";
    EXPECT_LT(small.height(), 720 / 3 + 40);
    EXPECT_GT(small.left, 1280 / 2) << "it floats at the right";
    EXPECT_GT(small.top, 720 / 2) << "it floats at the bottom";
    EXPECT_LT(smallPixels, fullPixels / 4);
    EXPECT_TRUE(colourNear(after->rgb(640, 360), {0, 0, 0}, 60)) << "the screen's middle no longer shows the picture";

    // The display states the new placement to the computer (read by it as it waits for goodbye).
    ASSERT_NO_FATAL_FAILURE(quitProgram());
    EXPECT_NE(computer->output().find("the display states the placement pictureInPicture"), std::string::npos)
        << computer->output();
}

/// The heights of the bands of rows of `box` that hold pixels `wanted` takes, top to bottom: one
/// band a line of lettering.
template <class Wanted>
std::vector<int> bandsOf(const ui::xvfbtest::Screenshot& shot, const Box& box, Wanted wanted) {
    std::vector<int> bands;
    int run = 0;
    for (int y = std::max(box.top, 0); y <= std::min(box.bottom, shot.height - 1) + 1; ++y) {
        bool lit = false;
        for (int x = std::max(box.left, 0); y <= box.bottom && x <= std::min(box.right, shot.width - 1) && !lit; ++x) {
            lit = wanted(shot.rgb(x, y));
        }
        if (lit) {
            ++run;
        } else if (run > 0) {
            bands.push_back(run);
            run = 0;
        }
    }
    return bands;
}

TEST_F(ComputerMessagesOnScreen, AComputerThatGoesAwayFromTheSmallWindowLeavesWordsThereAPersonCanRead) {
    ASSERT_NO_FATAL_FAILURE(showComputer(900, {"--placement", "pip"}, "test-computer-pip-lost.out"));
    ASSERT_TRUE(waitForComputer("asked for the placement pictureInPicture after 61 frames")) << computer->output();
    std::this_thread::sleep_for(2500ms);
    const Box belowGear{0, 70, 1279, 719};
    const auto before = shoot("pip-before-the-computer-goes");
    ASSERT_TRUE(before);
    const auto [small, smallPixels] = boxOf(*before, belowGear, lit);
    ASSERT_FALSE(small.isEmpty()) << "no small window on the screen";
    ASSERT_LT(small.width(), 1280 / 3) << "the picture is not small";
    std::cout << "small window: " << small << "\n";

    // The computer vanishes without a goodbye: its link is lost, and the small window says so.
    ::kill(computer->pid(), SIGKILL);
    ASSERT_TRUE(computer->waitFor(10s)) << "the test computer did not end";
    // The stage keeps quiet for 2 s, then says the connection is lost until 10 s have passed.
    std::this_thread::sleep_for(4s);
    const auto lost = shoot("pip-connection-lost");
    ASSERT_TRUE(lost);
    // The picture lies dimmed under the pill; only the pill's words are drawn near white.
    const auto white = [](std::array<int, 3> c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
    const Box window{small.left - 4, small.top - 4, small.right + 4, small.bottom + 4};
    const auto [words, wordPixels] = boxOf(*lost, window, white);
    ASSERT_FALSE(words.isEmpty()) << "no words in the small window after the computer went";
    std::cout << "words in the small window: " << words << "\n";
    const auto lines = bandsOf(*lost, window, white);
    ASSERT_FALSE(lines.empty());
    EXPECT_GE(*std::max_element(lines.begin(), lines.end()), 9) << "the words are too small to read";
    EXPECT_GE(words.width(), 60) << "the words are too small to read";
    // Once that time is over the stage waits for computers again, for a person to look at.
    std::this_thread::sleep_for(8s);
    EXPECT_TRUE(shoot("pip-after-the-computer-went"));
}

TEST_F(ComputerMessagesOnScreen, WakeAddressesStatedOverASealedConnectionAreKeptOnceThePictureHasLasted) {
    // A picture lasts once it has been shown for 30 s; the computer sends 60 s of it.
    ASSERT_NO_FATAL_FAILURE(startAdvertised());
    startComputer({"--sealed", "--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30",
                   "--wake-addresses", "02:5E:10:20:30:40,00:00:00:00:00:00,01:00:5e:00:00:fb", "--wake-port", "50000",
                   "--until-goodbye"},
                  "test-computer-wake.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(waitForComputer("stated 3 wake address(es), wake port 50000")) << computer->output();
    EXPECT_TRUE(displayOffers("computerWake")) << "the display does not offer computer wake:\n" << computer->output();
    ASSERT_TRUE(program->waitForLog(" is kept with ", 50s)) << "the computer was not kept as a wake target";
    ASSERT_NO_FATAL_FAILURE(quitProgram());

    const auto output = computer->output();
    const auto named = output.find("sent a greeting as installation ");
    ASSERT_NE(named, std::string::npos) << output;
    std::istringstream rest(output.substr(named + std::string("sent a greeting as installation ").size()));
    std::string installation;
    rest >> installation;

    const auto path = program->folder() / "config" / "orvane" / "app.orvane.Orvane.json";
    std::ifstream file(path);
    ASSERT_TRUE(file) << "no settings file " << path;
    const auto settings = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
    ASSERT_TRUE(settings.is_object()) << "the settings file does not read";
    ASSERT_TRUE(settings.contains("power.computerWakeTargets")) << settings.dump(2);
    const auto& targets = settings["power.computerWakeTargets"]["targets"];
    ASSERT_TRUE(targets.is_array()) << settings.dump(2);
    ASSERT_EQ(targets.size(), 1U) << targets.dump(2);
    const auto& target = targets[0];
    EXPECT_EQ(lowerCase(target.value("display", std::string())), lowerCase(installation)) << target.dump(2);
    EXPECT_EQ(target.value("wakePort", 0), 50000) << target.dump(2);
    // Of the three addresses stated, the one of no real interface and the group address are left out.
    ASSERT_TRUE(target.contains("addresses") && target["addresses"].is_array()) << target.dump(2);
    std::vector<std::string> addresses;
    for (const auto& address : target["addresses"]) {
        addresses.push_back(address.is_string() ? address.get<std::string>() : address.dump());
    }
    const auto holds = [&](const char* address) {
        return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
    };
    EXPECT_TRUE(holds("02:5e:10:20:30:40")) << target.dump(2);
    EXPECT_FALSE(holds("00:00:00:00:00:00")) << target.dump(2);
    EXPECT_FALSE(holds("01:00:5e:00:00:fb")) << target.dump(2);
}

} // namespace
} // namespace ov::computer_messages_on_screen_test
