// The end of a computer shown in the small floating window, under openbox, while the person works
// in another program's window: the computer leaves at the end of its frames, or is killed, or the
// last of several computers in the small window leaves. For 25 s afterwards the other program's
// window stays the active one with the keyboard, and no stage window in full screen stands above
// it. The screenshots are kept in the build folder for a person to look at.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace ov::small_window_end_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

/// One way for the small window's computers to go.
struct Leaving {
    const char* name;
    const char* size;
    int width;
    int height;
    /// How many computers the small window holds (more than one: side by side).
    int computers;
    /// The last computer is killed instead of ending with its frames.
    bool killed;
};

class SmallWindowEnd : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Leaving> {
protected:
    SmallWindowEnd() : ProgramOnScreen("small-window-end-on-screen", GetParam().size) {}

    bool isFullScreenStage(const Client& c) const {
        return c.viewable && c.width * c.height >= GetParam().width * GetParam().height / 2;
    }

    /// Every window of the program and the other program's, for a failure's message.
    std::string described(XStacking& x, Window other) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window)
                << (x.hasState(c.window, "_NET_WM_STATE_FULLSCREEN") ? ", full screen" : "");
        }
        out << "\n  the other program's window 0x" << std::hex << other << std::dec << " at " << x.stackingPlace(other);
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", active 0x" << x.activeWindow() << std::dec;
        return out.str();
    }

    /// What is wrong now for the person in `other`: it lost the keyboard or a full-screen stage
    /// window stands above it; empty while all is well.
    std::string trouble(XStacking& x, Window other) {
        if (x.activeWindow() != other) {
            return "the other program's window is not the active window";
        }
        if (x.focusedClient() != other) {
            return "the other program's window lost the keyboard";
        }
        for (const auto& c : x.clientsOf(program->pid())) {
            if (isFullScreenStage(c) && x.stackingPlace(c.window) > x.stackingPlace(other)) {
                return "a full-screen stage window stands above the other program's window";
            }
        }
        return {};
    }

    /// Watches for `period`, every quarter second; the first trouble fails the test with a
    /// screenshot of it.
    void expectUndisturbed(XStacking& x, Window other, std::chrono::milliseconds period, const std::string& what,
                           const std::string& shotName) {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + period;
        while (std::chrono::steady_clock::now() < until) {
            if (const auto wrong = trouble(x, other); !wrong.empty()) {
                const auto after =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                shoot(shotName + "-disturbed");
                ADD_FAILURE() << what << ", after " << after.count() << " ms: " << wrong << described(x, other);
                return;
            }
            std::this_thread::sleep_for(250ms);
        }
    }

    std::unique_ptr<sandbox::ChildProcess> startPeerComputer(const std::vector<std::string>& options,
                                                             const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }
};

TEST_P(SmallWindowEnd, theOtherProgramsWindowKeepsTheKeyboardAndStaysOnTop) {
    const Leaving leaving = GetParam();
    const std::string shotName = std::string("small-window-end-") + leaving.name + "-" + std::to_string(leaving.width);
    program->writeReturningProfile();
    if (leaving.computers > 1) {
        // The computers share one stage window, side by side.
        const auto file = program->folder() / "config" / "orvane" / "app.orvane.Orvane.json";
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(file));
        settings["setting.advanced.stageLayout"] = "sideBySide";
        std::ofstream(file) << settings.dump();
    }
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(x.isOpen());
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            const auto all = x.clientsOf(program->pid());
            return std::any_of(all.begin(), all.end(), [&](const Client& c) { return isFullScreenStage(c); });
        },
        15s))
        << "no waiting stage";
    std::this_thread::sleep_for(1500ms);

    // The person works in another program's window: clicked, it is active with the keyboard.
    e2e::XOtherProgram other(screen.display());
    ASSERT_TRUE(other.isOpen());
    const Window notes = other.open("Notes", 100, 100, 640, 420);
    std::this_thread::sleep_for(700ms);
    e2e::XDesk desk(screen.display());
    desk.clickAt(300, 300);
    ASSERT_TRUE(sandbox::eventually([&] { return trouble(x, notes).empty(); }, 5s))
        << "the other program's window did not come to the front with the keyboard" << described(x, notes);

    // The computers show in the small window; the person's window keeps the keyboard.
    std::vector<std::unique_ptr<sandbox::ChildProcess>> computers;
    for (int i = 0; i < leaving.computers; ++i) {
        // The last computer stays longest; a killed one would stay longer still.
        const int frames = leaving.killed && i == leaving.computers - 1 ? 3600 : 240 + 150 * i;
        computers.push_back(startPeerComputer({"--greet", "--raw", std::to_string(frames), "--placement", "pip"},
                                              shotName + "-computer-" + std::to_string(i) + ".out"));
        ASSERT_TRUE(sandbox::eventually(
            [&] { return e2e::occurrences(program->log(), "first frame ") >= static_cast<std::size_t>(i + 1); }, 30s))
            << "computer " << i + 1 << " showed no picture";
    }
    std::this_thread::sleep_for(2000ms);
    ASSERT_TRUE(shoot(shotName + "-small"));
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            const auto all = x.clientsOf(program->pid());
            return std::any_of(all.begin(), all.end(), [&](const Client& c) {
                return c.viewable && c.width < leaving.width / 2 && c.height < leaving.height / 2;
            });
        },
        5s))
        << "no small window" << described(x, notes);
    expectUndisturbed(x, notes, 1s, "while the small window shows", shotName);

    // The computers leave, the last one at the end of its frames or killed.
    for (int i = 0; i < leaving.computers; ++i) {
        auto& computer = *computers[static_cast<std::size_t>(i)];
        if (leaving.killed && i == leaving.computers - 1) {
            ::kill(computer.pid(), SIGKILL);
        }
        // Meanwhile the person keeps working undisturbed.
        const auto until = std::chrono::steady_clock::now() + 40s;
        while (!computer.poll() && std::chrono::steady_clock::now() < until) {
            expectUndisturbed(x, notes, 500ms, "while computer " + std::to_string(i + 1) + " streams", shotName);
            if (HasFailure()) {
                return;
            }
        }
        ASSERT_TRUE(computer.poll()) << "computer " << i + 1 << " did not end";
    }
    expectUndisturbed(x, notes, 25s, "after the small window's last computer left", shotName);
    ASSERT_TRUE(shoot(shotName + "-after"));
    EXPECT_FALSE(program->process().poll()) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SmallWindowEnd,
    ::testing::Values(Leaving{"frames-end", "1280x800x24", 1280, 800, 1, false},
                      Leaving{"killed", "1280x800x24", 1280, 800, 1, true},
                      Leaving{"last-of-two", "1280x800x24", 1280, 800, 2, false},
                      Leaving{"frames-end", "1920x1080x24", 1920, 1080, 1, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::erase(name, '-');
        return name + "At" + std::to_string(info.param.width);
    });

} // namespace
} // namespace ov::small_window_end_on_screen_test
