#pragma once

// A test of the real program on a screen of the test's own: a virtual X server (1280 x 720 unless
// the fixture says otherwise) with a window manager (openbox unless the fixture names another, or
// goes without), and the
// program on the sandbox's link set up to show its windows there. Skipped, with why, where the X
// tools are missing. The screenshots are kept in the build folder for a person to look at.

#include "app/e2e/ProgramOnLink.h"
#include "app/e2e/XScreenCapture.h"
#include "app/e2e/XTestKeyboard.h"
#include "app/e2e/XWindowManager.h"
#include "ui/integration/XvfbStageSupport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov::e2e {

/// Each channel of `got` within `tolerance` of `want`.
inline bool colourNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 40) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

/// A button of the stage's message screens in `shot`, in its dark appearance: a run of its grey
/// face wider than any letter between the rows `fromY` and `toY` and the columns `fromX` and `toX`;
/// the run's row, first column and length.
struct StageButtonRun {
    int y = 0;
    int left = 0;
    int width = 0;
    int middleX() const { return left + width / 2; }
};
inline std::optional<StageButtonRun> stageButton(const ui::xvfbtest::Screenshot& shot, int fromX, int toX, int fromY,
                                                 int toY) {
    const auto face = [&](int x, int y) {
        const auto c = shot.rgb(x, y);
        return c[0] > 45 && c[0] < 120 && std::abs(c[0] - c[1]) < 8 && std::abs(c[1] - c[2]) < 8;
    };
    for (int y = fromY; y < toY; ++y) {
        for (int x = fromX; x < toX; ++x) {
            int run = 0;
            while (x + run < shot.width && face(x + run, y)) {
                ++run;
            }
            if (run >= 40) {
                return StageButtonRun{y, x, run};
            }
            x += run;
        }
    }
    return std::nullopt;
}

/// A notice's dark capsule in the top 100 rows of the screen left of `right`, and its light line
/// inside, as drawn.
struct NoticeLine {
    struct Box {
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        void add(int x, int y) {
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    };
    Box plate;
    Box text;

    bool isDrawn() const noexcept { return text.right >= 0; }
    /// The line ends in a letter whose stem rises above the small letters (the "d" of "joined"),
    /// not in an ellipsis's dots on the baseline: the line is not cut.
    bool endsRising(const ui::xvfbtest::Screenshot& shot) const {
        const int upper = text.top + (text.bottom - text.top) * 2 / 5;
        for (int x = text.right - 2; x <= text.right; ++x) {
            for (int y = text.top; y <= upper; ++y) {
                const auto c = shot.rgb(x, y);
                if (c[0] > 150 && c[1] > 150 && c[2] > 150) {
                    return true;
                }
            }
        }
        return false;
    }

    static NoticeLine in(const ui::xvfbtest::Screenshot& shot, int right) {
        NoticeLine line;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < right; ++x) {
                if (colourNear(shot.rgb(x, y), {35, 35, 37}, 10)) {
                    line.plate.add(x, y);
                }
            }
        }
        for (int y = std::max(line.plate.top, 0); y <= line.plate.bottom; ++y) {
            for (int x = std::max(line.plate.left, 0); x <= line.plate.right; ++x) {
                const auto c = shot.rgb(x, y);
                if (c[0] > 150 && c[1] > 150 && c[2] > 150) {
                    line.text.add(x, y);
                }
            }
        }
        return line;
    }
};

class ProgramOnScreen : public ProgramOnLink {
protected:
    /// `folder` is the program's scratch folder below the sandbox; `screenSize` the virtual
    /// screen's, as Xvfb takes it.
    explicit ProgramOnScreen(std::string folder, std::string screenSize = "1280x720x24")
        : ProgramOnLink(std::move(folder)), screenSize(std::move(screenSize)) {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        xvfb_ = ui::xvfbtest::onPath("Xvfb");
        // The screen is read from the X server itself; some tests capture one window alone with xwd.
        const std::string xwd = ui::xvfbtest::onPath("xwd");
        if (xvfb_.empty() || xwd.empty()) {
            GTEST_SKIP() << "Xvfb or xwd is missing (packages xvfb, x11-apps): the program on screen is not checked";
        }
        const WindowManagerKind kind = withWindowManager ? windowManager : WindowManagerKind::none;
        if (kind != WindowManagerKind::none && ui::xvfbtest::onPath(programOf(kind)).empty()) {
            GTEST_SKIP() << programOf(kind) << " is missing (package " << packageOf(kind)
                         << "): the program is not checked under it";
        }
        ASSERT_TRUE(screen.start(xvfb_, screenSize, serverOptions)) << "Xvfb did not start";
        ASSERT_TRUE(manager.start(kind, screen.display())) << programOf(kind) << " did not take the screen";
        startLink();
        program->showOn(screen.display());
    }

    /// The program, started on the screen and advertised: a fresh profile opens the onboarding
    /// window first, which a person's keys walk to its waiting step (the display is
    /// advertised from the cable step on) and Alt+F4 then closes, uncovering the stage's waiting
    /// screen (the first run stays open until a computer's picture ends it).
    void startAdvertised() {
        using namespace std::chrono_literals;
        program->start();
        ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
        if (program->waitForLog("firstRun onboarding at welcome", 5s)) {
            passOnboarding();
            ASSERT_TRUE(pressChordWithXTest(screen.display(), {leftAltKeysym, f4Keysym})) << "no XTest keyboard";
            std::this_thread::sleep_for(500ms);
        }
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    }

    /// Presses Return in the onboarding window until the display is advertised (the cable step),
    /// then Space on the cable step's focused "Use the Network Instead" to leave it by the network
    /// (the waiting step; Return there waits for a cable with Continue); `shot`, when given, is
    /// called with a name for each page before its key.
    void passOnboarding(const std::function<void(const std::string&)>& shot = {}) {
        using namespace std::chrono_literals;
        const char* const pages[] = {"welcome", "control-and-files", "cable"};
        std::this_thread::sleep_for(1500ms); // the window comes forward and takes the keyboard
        for (int page = 0; page < 3; ++page) {
            if (shot) {
                shot(pages[page]);
            }
            ASSERT_TRUE(pressKeyWithXTest(screen.display(), page < 2 ? returnKeysym : spaceKeysym)) << "no XTest keyboard";
            std::this_thread::sleep_for(1200ms);
        }
    }

    /// A notice's line over the screen's left half, read from screenshots (kept as `name`.png) until
    /// one is drawn or about 2 s have passed; with the screenshot it was read from.
    std::pair<NoticeLine, std::optional<ui::xvfbtest::Screenshot>> awaitNoticeOnTheLeft(const std::string& name) {
        using namespace std::chrono_literals;
        NoticeLine line;
        std::optional<ui::xvfbtest::Screenshot> shot;
        for (int attempt = 0; attempt < 8 && !line.isDrawn(); ++attempt) {
            std::this_thread::sleep_for(250ms);
            shot = shoot(name);
            if (shot) {
                line = NoticeLine::in(*shot, shot->width / 2);
            }
        }
        return {line, shot};
    }

    /// A test computer that finds the display, greets it and streams a small moving picture (320 x
    /// 240 unless `size` says otherwise, 30 a second, `frames` of them), with `options` besides;
    /// what it says goes to `outputName` in the sandbox.
    std::unique_ptr<sandbox::ChildProcess> streamingTestComputer(const std::string& outputName,
                                                                 const std::vector<std::string>& options = {},
                                                                 const std::string& frames = "3600",
                                                                 const std::string& size = "320x240") {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20",
                                           "--greet", "--raw", frames, "--layout", "bgra", "--size", size,
                                           "--rate", "30"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// The first shown window of the program that `matches`, as `x` (an `XStacking`) reads it,
    /// waited for up to `timeout`. (A template, so that this header brings in no Xlib.)
    template <class Stacking, class Match>
    auto awaitShownClient(Stacking& x, Match matches, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        using Client = typename Stacking::Client;
        std::optional<Client> found;
        sandbox::eventually(
            [&] {
                found = x.clientOf(program->pid(), [&](const Client& c) { return c.viewable && matches(c); });
                return found.has_value();
            },
            timeout);
        return found;
    }

    /// A screenshot of the whole screen as the X server shows it, also kept as `name`.png in the
    /// screenshot folder.
    std::optional<ui::xvfbtest::Screenshot> shoot(const std::string& name) {
        const std::filesystem::path folder(ORVANE_SCREENSHOT_DIR);
        std::filesystem::create_directories(folder);
        auto shot = captureScreen(screen.display());
        if (shot && ui::xvfbtest::writePNG(*shot, (folder / (name + ".png")).string())) {
            std::cout << "screenshot: " << (folder / (name + ".png")).string() << "\n";
        }
        return shot;
    }

    ui::xvfbtest::VirtualScreen screen;
    XWindowManager manager;
    /// Set by a fixture before SetUp: the screen's size for Xvfb, whether a window manager runs on
    /// it (without one the program places and focuses its windows itself), and which.
    std::string screenSize;
    bool withWindowManager = true;
    WindowManagerKind windowManager = WindowManagerKind::openbox;
    /// Set by a fixture before SetUp: options the X server is started with besides.
    std::vector<std::string> serverOptions;

private:
    std::string xvfb_;
};

} // namespace ov::e2e
