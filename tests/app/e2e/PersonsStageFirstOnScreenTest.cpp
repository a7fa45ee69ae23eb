// Who comes to the front, and with the keyboard, as computers arrive, under openbox and without a
// window manager on a 1280 x 800 and a 1920 x 1080 screen. A neighbour's computer (a stranger) connects first, shows
// 30 frames and then only opens and drops connections, its frozen stage on top with the keyboard:
// left untouched for 30 s, the person's remembered computer (its picture lasted in an earlier run,
// as its peer record says) then comes in front of it with the keyboard; while the person types into
// the neighbour's stage it comes beneath, and the stage in use tells of it. Two of the person's
// computers, the first untouched: the second comes in front. A small window alone, then a new
// computer full screen: it comes on top with the keyboard, and a key typed reaches its computer.
// Beside a terminal (xterm) the person types into, also under xfwm4 and mutter, read every 10 ms: a
// first picture's stage either comes on top with the keyboard or goes beneath the terminal without
// ever standing above it, and a terminal the person opens over a stage is never beneath one while
// it has the keyboard; beside a stage the person types into, a second computer's stage is never
// raised above it nor mapped above it (mutter's mapping moment in the X server's stacking aside,
// which is printed), nor ever painted over it on the screen, read about every millisecond (under
// mutter too, whose compositor paints from its own order), and is an ordinary window again once
// mapped.
// Latencies are printed, not held to a time; the screenshots are kept in the build folder.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/ScreenDesks.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XScreenRows.h"
#include "app/e2e/XStacking.h"
#include "app/e2e/XTestKeyboard.h"
#include "app/e2e/XWindowManager.h"

#include "core/identity/Uuid.h"
#include "ports/store/PeerRecord.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::persons_stage_first_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::Desk;
using e2e::XStacking;
using Client = XStacking::Client;

class PersonsStageFirst : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Desk> {
protected:
    PersonsStageFirst() : ProgramOnScreen("persons-stage-first", GetParam().screenSize()) {
        windowManager = GetParam().windowManager;
    }

    bool managed() const { return GetParam().managed; }
    std::string desktop() const { return GetParam().fileName(); }
    bool isFullScreenStage(const Client& c) const {
        return c.viewable && GetParam().isFilledBy(c.width, c.height);
    }

    /// A returning user's profile that remembers each of `installations` as the person's computer:
    /// its picture lasted in an earlier run.
    void startRemembering(const std::vector<std::string>& installations) {
        if (!managed()) {
            manager.stop();
        }
        program->writeReturningProfile();
        const auto file = program->folder() / "config" / "orvane" / "app.orvane.Orvane.json";
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(file));
        for (const auto& installation : installations) {
            const auto id = InstallationID::fromString(installation);
            ASSERT_TRUE(id);
            auto record = PeerRecord::make(*id, std::nullopt, {}, {}, false, "Charlie", std::nullopt, std::nullopt);
            record.pictureLasted = true;
            settings["peer." + id->uuidString()] = record;
        }
        std::ofstream(file) << settings.dump();
        program->start();
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    }

    std::unique_ptr<sandbox::ChildProcess> computer(const std::string& name, const std::vector<std::string>& options,
                                                    const std::string& frames = "3600",
                                                    const std::string& size = "320x240") {
        return streamingTestComputer(desktop() + "-" + name + ".out", options, frames, size);
    }

    bool awaitPictures(std::size_t count) {
        return sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= count; }, 30s);
    }

    std::optional<Client> awaitStage(XStacking& x, const std::vector<Window>& besides) {
        return awaitShownClient(x, [&](const Client& c) {
            return isFullScreenStage(c) && std::find(besides.begin(), besides.end(), c.window) == besides.end();
        });
    }

    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window)
                << (x.hasState(c.window, "_NET_WM_STATE_DEMANDS_ATTENTION") ? ", asks for attention" : "");
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", on top 0x" << x.topClient() << std::dec;
        return out.str();
    }

    /// `stage` comes on top with the keyboard: how long after its first picture it took, printed.
    void expectInFrontWithKeyboard(XStacking& x, Window stage, const std::string& what) {
        const auto start = std::chrono::steady_clock::now();
        const bool came = sandbox::eventually([&] { return x.isInFrontWithKeyboard(stage); }, 10s);
        std::cout << desktop() << ", " << what << ": "
                  << (came ? "in front with the keyboard after " : "not in front with the keyboard after ")
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
                  << " ms" << described(x) << "\n";
        EXPECT_TRUE(came) << what << " did not come in front with the keyboard" << described(x);
    }

    /// The neighbour's computer: 30 frames, then only connections opened and dropped, for a
    /// minute and a half.
    std::unique_ptr<sandbox::ChildProcess> neighbour() {
        return computer("neighbour", {"--churn-connections", "--churn-seconds", "90"}, "30");
    }

    /// The neighbour's frozen stage, on top with the keyboard.
    std::optional<Client> neighboursStage(XStacking& x) {
        if (!awaitPictures(1)) {
            ADD_FAILURE() << "the neighbour's computer showed no picture";
            return std::nullopt;
        }
        const auto stage = awaitStage(x, {});
        if (!stage) {
            ADD_FAILURE() << "no stage for the neighbour" << described(x);
            return std::nullopt;
        }
        EXPECT_TRUE(sandbox::eventually([&] { return x.sight().focus == stage->window; }, 10s)) << described(x);
        return stage;
    }
};

TEST_P(PersonsStageFirst, ThePersonsComputerComesInFrontOfANeighboursStageLeftUntouched) {
    const auto charlie = Uuid::random().uuidString();
    ASSERT_NO_FATAL_FAILURE(startRemembering({charlie}));
    XStacking x(screen.display());
    auto stranger = neighbour();
    const auto frozen = neighboursStage(x);
    ASSERT_TRUE(frozen);
    // Untouched for as long as a stage counts as used after the person's last input.
    std::this_thread::sleep_for(31s);
    ASSERT_TRUE(shoot("persons-stage-first-neighbour-" + desktop()));

    auto own = computer("charlie", {"--installation", charlie});
    ASSERT_TRUE(awaitPictures(2)) << "the person's computer showed no picture";
    const auto stage = awaitStage(x, {frozen->window});
    ASSERT_TRUE(stage) << "no stage for the person's computer" << described(x);
    expectInFrontWithKeyboard(x, stage->window, "the person's remembered computer over the neighbour's stage");
    ASSERT_TRUE(shoot("persons-stage-first-charlie-" + desktop()));
}

TEST_P(PersonsStageFirst, ThePersonsComputerComesBeneathANeighboursStageThePersonTypesIntoAndIsToldThere) {
    const auto charlie = Uuid::random().uuidString();
    ASSERT_NO_FATAL_FAILURE(startRemembering({charlie}));
    XStacking x(screen.display());
    auto stranger = neighbour();
    const auto frozen = neighboursStage(x);
    ASSERT_TRUE(frozen);
    std::this_thread::sleep_for(1000ms);

    // The person types into the neighbour's stage, a key every 100 ms, while Charlie arrives.
    std::atomic<bool> typing{true};
    std::thread person([&] {
        while (typing) {
            e2e::pressKeyWithXTest(screen.display(), XK_a);
            std::this_thread::sleep_for(100ms);
        }
    });
    auto own = computer("charlie-typed", {"--installation", charlie});
    const std::string shot = "persons-stage-first-told-" + desktop();
    std::optional<ui::xvfbtest::Screenshot> told;
    int readings = 0;
    int elsewhere = 0;
    std::string firstElsewhere;
    const auto until = std::chrono::steady_clock::now() + 30s;
    bool arrived = false;
    std::optional<std::chrono::steady_clock::time_point> after;
    while (std::chrono::steady_clock::now() < until && (!after || std::chrono::steady_clock::now() - *after < 3s)) {
        const auto seen = x.sight();
        ++readings;
        if ((seen.top != frozen->window || seen.focus != frozen->window) && elsewhere++ == 0) {
            firstElsewhere = " (first after " + std::to_string(readings) + " readings, " +
                             std::to_string(e2e::occurrences(program->log(), "first frame ")) + " first pictures)" +
                             described(x);
        }
        if (!arrived && e2e::occurrences(program->log(), "first frame ") >= 2) {
            arrived = true;
            after = std::chrono::steady_clock::now();
        }
        if (after && !told && std::chrono::steady_clock::now() - *after >= 1500ms) {
            // While the notice shows (a notice with a hint stays 5 s).
            told = shoot(shot);
        }
        std::this_thread::sleep_for(10ms);
    }
    typing = false;
    person.join();
    ASSERT_TRUE(arrived) << "the person's computer showed no picture";
    EXPECT_EQ(elsewhere, 0) << "in " << elsewhere << " of " << readings
                            << " readings the stage typed into was not on top with the keyboard" << firstElsewhere;
    const auto stage = awaitStage(x, {frozen->window});
    ASSERT_TRUE(stage) << "the person's computer's stage is not shown" << described(x);
    EXPECT_LT(x.stackingPlace(stage->window), x.stackingPlace(frozen->window)) << described(x);
    if (managed()) {
        EXPECT_TRUE(x.hasState(stage->window, "_NET_WM_STATE_DEMANDS_ATTENTION")) << described(x);
    }

    // The stage in use tells of the arrival: its joined notice, drawn at the top of the screen.
    ASSERT_TRUE(told);
    const auto notice = e2e::NoticeLine::in(*told, GetParam().width);
    EXPECT_TRUE(notice.isDrawn()) << "no notice on the stage in use tells of the arrival (see " << shot << ".png)";
}

TEST_P(PersonsStageFirst, ThePersonsSecondComputerComesInFrontOfTheFirstLeftUntouched) {
    const auto charlie = Uuid::random().uuidString();
    const auto delta = Uuid::random().uuidString();
    ASSERT_NO_FATAL_FAILURE(startRemembering({charlie, delta}));
    XStacking x(screen.display());
    auto first = computer("first", {"--installation", charlie});
    ASSERT_TRUE(awaitPictures(1)) << "the first computer showed no picture";
    const auto firstStage = awaitStage(x, {});
    ASSERT_TRUE(firstStage) << described(x);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == firstStage->window; }, 10s)) << described(x);
    std::this_thread::sleep_for(2000ms);

    auto second = computer("second", {"--installation", delta});
    ASSERT_TRUE(awaitPictures(2)) << "the second computer showed no picture";
    const auto secondStage = awaitStage(x, {firstStage->window});
    ASSERT_TRUE(secondStage) << described(x);
    expectInFrontWithKeyboard(x, secondStage->window, "the person's second computer over the first, untouched");
    ASSERT_TRUE(shoot("persons-stage-first-second-" + desktop()));
}

TEST_P(PersonsStageFirst, AFullScreenArrivalBesideASmallWindowAloneTakesTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(startRemembering({}));
    XStacking x(screen.display());
    auto small = computer("small", {"--placement", "pip"});
    ASSERT_TRUE(awaitPictures(1)) << "the small window's computer showed no picture";
    ASSERT_TRUE(awaitShownClient(x, [&](const Client& c) { return GetParam().isSmall(c.width, c.height); }))
        << "no small window" << described(x);
    std::this_thread::sleep_for(2000ms);
    ASSERT_TRUE(shoot("persons-stage-first-small-" + desktop()));

    // A computer that takes this machine's keyboard and prints the keys it receives.
    auto full = computer("full", {"--sealed", "--print-input", "3"}, "450");
    ASSERT_TRUE(awaitPictures(2)) << "the full-screen computer showed no picture";
    const auto stage = awaitStage(x, {});
    ASSERT_TRUE(stage) << described(x);
    expectInFrontWithKeyboard(x, stage->window, "a full-screen arrival beside the small window");
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
        << "the stage did not start forwarding to its computer";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(e2e::pressKeyWithXTest(screen.display(), XK_a));
    ASSERT_TRUE(full->waitFor(60s)) << "the full-screen computer did not end";
    EXPECT_GE(e2e::occurrences(full->output(), "input keyDown 0x04 "), 1U)
        << "the key typed did not reach the computer in front:\n" << full->output();
}

/// Beside a window the person works in, under xfwm4 and mutter too: a terminal (xterm) or a stage
/// typed into. A stage that comes beneath it is never seen above it first, not even between two
/// readings (the X server's own changes are followed too), and one that comes on top has the
/// keyboard.
class BesideAWindowInUse : public PersonsStageFirst {
protected:
    /// A terminal, mapped (and focused where a window manager runs, as it focuses a new program's
    /// window) and given the keyboard as a person's click does; its window.
    std::optional<Window> openTerminal(XStacking& x) {
        const std::string xterm = ui::xvfbtest::onPath("xterm");
        if (xterm.empty()) {
            return std::nullopt;
        }
        if (!terminal.open(xterm, screen.display(), "Terminal", 100, 100)) {
            ADD_FAILURE() << "xterm did not start";
            return std::nullopt;
        }
        std::optional<Client> found;
        sandbox::eventually(
            [&] {
                found = x.clientOf(terminal.pid(), [](const Client& c) { return c.viewable; });
                return found.has_value();
            },
            10s);
        if (!found) {
            ADD_FAILURE() << "the terminal's window was not shown" << described(x);
            return std::nullopt;
        }
        giveKeyboard(x, found->window);
        return found->window;
    }

    void giveKeyboard(XStacking& x, Window window) {
        if (managed()) {
            x.activate(window);
        } else {
            Display* connection = XOpenDisplay(screen.display().c_str());
            XRaiseWindow(connection, window);
            XSetInputFocus(connection, window, RevertToParent, CurrentTime);
            XSync(connection, False);
            XCloseDisplay(connection);
        }
    }

    /// One 10 ms reading of the X server: whether a full-screen stage stands above `window`, and
    /// whether one does so without the keyboard (a window manager raises a window it activates and
    /// focuses it in two requests of its own: a stage on top with the keyboard 10 ms later is that).
    struct Standing {
        bool any = false;
        bool withoutKeyboard = false;
    };
    Standing standingOver(XStacking& x, Window window) {
        Standing above;
        const auto seen = x.sight();
        for (const auto& c : x.clientsOf(program->pid())) {
            if (!isFullScreenStage(c) || x.stackingPlace(c.window) < x.stackingPlace(window)) {
                continue;
            }
            above.any = true;
            if (seen.focus == c.window) {
                continue;
            }
            std::this_thread::sleep_for(10ms);
            const auto again = x.sight();
            above.withoutKeyboard =
                above.withoutKeyboard || !managed() || again.focus != c.window || again.top != c.window;
        }
        return above;
    }

    /// Whether a window that asks to come beneath is mapped beneath the focused window at once, in
    /// the X server's stacking. mutter makes a frame for it on top of the server's stacking, maps
    /// it there and restacks the server's windows by its own order only as it next draws the
    /// screen, 10 to 20 ms later, whatever layer the window asked for: that moment is printed.
    /// (xfwm4 raises every window it maps, in its layer: a stage that comes beneath asks for the
    /// layer below the ordinary windows until it is mapped.)
    bool mapsBeneathTheFocus() const { return GetParam().kind() != e2e::WindowManagerKind::mutter; }

    e2e::XTerminal terminal;
};

TEST_P(BesideAWindowInUse, AFirstPictureNeverStandsAboveItWithoutTheKeyboardNorBeforeGoingBeneath) {
    ASSERT_NO_FATAL_FAILURE(startRemembering({}));
    XStacking x(screen.display());
    const auto window = openTerminal(x);
    if (!window && !HasFailure()) {
        GTEST_SKIP() << "xterm is missing (package xterm): no terminal to work in";
    }
    ASSERT_TRUE(window);
    ASSERT_TRUE(sandbox::eventually([&] { return x.focusedClient() == *window; }, 5s)) << described(x);

    // The person types into the terminal, a key every 100 ms, while a computer arrives; every
    // 10 ms the X server's stacking is read, and every change the server tells of is followed.
    e2e::XStackingWatch changes(screen.display(), program->pid(), *window);
    std::atomic<bool> typing{true};
    std::thread person([&] {
        while (typing) {
            e2e::pressKeyWithXTest(screen.display(), XK_a);
            std::this_thread::sleep_for(100ms);
        }
    });
    auto arriving = computer("beside-terminal", {});
    int readings = 0;
    int aboveAfter = 0;
    int over = 0;
    std::string firstAboveAfter;
    std::string firstOver;
    std::optional<std::chrono::steady_clock::time_point> after;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && (!after || std::chrono::steady_clock::now() - *after < 3s)) {
        const auto seen = standingOver(x, *window);
        ++readings;
        const auto when = [&] { return " (reading " + std::to_string(readings) + ")" + described(x); };
        if (seen.any && after && aboveAfter++ == 0) {
            firstAboveAfter = when();
        }
        if (seen.withoutKeyboard && over++ == 0) {
            firstOver = when();
        }
        if (!after && e2e::occurrences(program->log(), "first frame ") >= 1) {
            after = std::chrono::steady_clock::now();
        }
        changes.poll();
        std::this_thread::sleep_for(10ms);
    }
    typing = false;
    person.join();
    const auto changed = changes.poll();
    ASSERT_TRUE(after) << "the computer showed no picture";
    ASSERT_TRUE(shoot("beside-terminal-" + desktop()));
    const auto stage = awaitStage(x, {});
    ASSERT_TRUE(stage) << "no stage for the computer" << described(x);
    const bool beneath = x.stackingPlace(stage->window) < x.stackingPlace(*window);
    std::cout << desktop() << ", a first picture beside the terminal in use: " << readings << " readings, "
              << aboveAfter << " with a stage above the terminal after the first picture, " << over
              << " without the keyboard; the stage ends " << (beneath ? "beneath" : "above")
              << " it; the server's changes showed a window of the program above it " << changed.above
              << " times, gone beneath again " << changed.wentBeneath << " times" << described(x) << "\n";
    EXPECT_EQ(changed.wentBeneath, 0) << "a window of the program was shown above the terminal in use before it went "
                                         "beneath it, "
                                      << changed.wentBeneath << " times:" << changed.changes << described(x);
    EXPECT_EQ(over, 0) << "in " << over << " of " << readings
                       << " readings a stage stood above the terminal in use without the keyboard" << firstOver;
    if (beneath) {
        EXPECT_EQ(aboveAfter, 0) << "in " << aboveAfter << " of " << readings
                                 << " readings the stage that went beneath the terminal stood above it"
                                 << firstAboveAfter;
    } else {
        EXPECT_EQ(x.sight().focus, stage->window) << "the stage above the terminal has no keyboard" << described(x);
    }
}

TEST_P(BesideAWindowInUse, ATerminalOpenedOverAStageKeepsTheKeyboardOnTop) {
    ASSERT_NO_FATAL_FAILURE(startRemembering({}));
    XStacking x(screen.display());
    auto shown = computer("under-terminal", {});
    ASSERT_TRUE(awaitPictures(1)) << "the computer showed no picture";
    const auto stage = awaitStage(x, {});
    ASSERT_TRUE(stage) << described(x);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == stage->window; }, 10s)) << described(x);
    std::this_thread::sleep_for(2000ms);

    // The person opens a terminal: the window manager maps it and gives it the keyboard (without
    // one, the person's click does). Every 10 ms for 4 s: no stage stands above the terminal while
    // the terminal has the keyboard.
    const std::string xterm = ui::xvfbtest::onPath("xterm");
    if (xterm.empty()) {
        GTEST_SKIP() << "xterm is missing (package xterm): no terminal to open";
    }
    ASSERT_TRUE(terminal.open(xterm, screen.display(), "Terminal", 100, 100));
    std::optional<Window> window;
    int readings = 0;
    int over = 0;
    std::string firstOver;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 4s || !window) {
        if (!window) {
            if (const auto found = x.clientOf(terminal.pid(), [](const Client& c) { return c.viewable; })) {
                window = found->window;
                if (!managed()) {
                    giveKeyboard(x, *window);
                }
            } else if (std::chrono::steady_clock::now() - start > 10s) {
                break;
            }
        }
        if (window && x.sight().focus == *window) {
            ++readings;
            // A reading between the window manager's own raise and focus of the terminal is
            // followed at once by the terminal on top: read again 10 ms later.
            if (standingOver(x, *window).any && standingOver(x, *window).any && over++ == 0) {
                firstOver = " (first after " + std::to_string(readings) + " readings)" + described(x);
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(window) << "the terminal's window was not shown" << described(x);
    ASSERT_TRUE(shoot("terminal-over-stage-" + desktop()));
    std::cout << desktop() << ", a terminal opened over the stage: " << readings
              << " readings with the keyboard in the "
              << "terminal, " << over << " with a stage above it" << described(x) << "\n";
    EXPECT_GT(readings, 0) << "the terminal never had the keyboard" << described(x);
    EXPECT_EQ(over, 0) << "in " << over << " of " << readings
                       << " readings a stage stood above the terminal that has the keyboard" << firstOver;
}

TEST_P(BesideAWindowInUse, ANewStageBeneathTheStageTypedIntoIsNeverShownAboveIt) {
    ASSERT_NO_FATAL_FAILURE(startRemembering({}));
    XStacking x(screen.display());
    auto first = computer("typed-into", {});
    ASSERT_TRUE(awaitPictures(1)) << "the first computer showed no picture";
    const auto typedInto = awaitStage(x, {});
    ASSERT_TRUE(typedInto) << described(x);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == typedInto->window; }, 10s)) << described(x);
    std::this_thread::sleep_for(1000ms);

    // The person types into the first stage, a key every 100 ms, while a second computer arrives:
    // read every 10 ms, and every change of the stacking the X server tells of is followed.
    std::atomic<bool> typing{true};
    std::thread person([&] {
        while (typing) {
            e2e::pressKeyWithXTest(screen.display(), XK_a);
            std::this_thread::sleep_for(100ms);
        }
    });
    e2e::XStackingWatch changes(screen.display(), program->pid(), typedInto->window);
    // What the person sees, read about every millisecond: the second computer's picture is wide
    // (640 x 200), so its stage shows black bars above and below it (200 pixels high on a 1280 x 800
    // screen, 240 on a 1920 x 1080 one), where the stage typed into shows colour. Two rows in those bars, clear of the notices, all dark in a reading
    // are the new stage painted over the stage typed into (under mutter too, whose compositor draws
    // from its own order, whatever the X server's stacking says for a moment).
    const int width = GetParam().width;
    const int height = GetParam().height;
    const std::vector<e2e::XScreenRows::Row> inTheBars{{height * 19 / 100, width * 12 / 100, width * 76 / 100},
                                                       {height * 81 / 100, width * 12 / 100, width * 76 / 100}};
    ASSERT_FALSE(e2e::XScreenRows::allDarkNow(screen.display(), inTheBars))
        << "the stage typed into does not show its picture where the new stage shows its bars";
    e2e::XScreenRows painted(screen.display(), inTheBars);
    painted.start();
    auto second = computer("beneath-typed-into", {}, "3600", "640x200");
    int readings = 0;
    int elsewhere = 0;
    std::string firstElsewhere;
    std::optional<std::chrono::steady_clock::time_point> after;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && (!after || std::chrono::steady_clock::now() - *after < 3s)) {
        const auto seen = x.sight();
        ++readings;
        if ((seen.top != typedInto->window || seen.focus != typedInto->window) && elsewhere++ == 0) {
            firstElsewhere = " (reading " + std::to_string(readings) + ")" + described(x);
        }
        if (!after && e2e::occurrences(program->log(), "first frame ") >= 2) {
            after = std::chrono::steady_clock::now();
        }
        changes.poll();
        std::this_thread::sleep_for(10ms);
    }
    const auto seenPainted = painted.stop();
    typing = false;
    person.join();
    const auto changed = changes.poll();
    ASSERT_TRUE(after) << "the second computer showed no picture";
    ASSERT_TRUE(shoot("beneath-typed-into-" + desktop()));
    const auto stage = awaitStage(x, {typedInto->window});
    ASSERT_TRUE(stage) << "the second computer's stage is not shown" << described(x);
    std::cout << desktop() << ", a second computer beneath the stage typed into: " << readings << " readings, "
              << elsewhere << " with the stage typed into not on top with the keyboard; the server's changes showed "
              << "another window of the program above it " << changed.above << " times:" << changed.changes
              << "; of " << seenPainted.readings << " readings of the screen, " << seenPainted.allDark
              << " showed the new stage painted over it" << described(x) << "\n";
    EXPECT_GT(seenPainted.readings, 0) << "the screen was not read";
    EXPECT_EQ(seenPainted.allDark, 0) << "the screen showed the new stage over the stage typed into in "
                                      << seenPainted.allDark << " of " << seenPainted.readings
                                      << " readings, first " << seenPainted.firstDarkAfter
                                      << " ms after the second computer started" << described(x);
    // Nothing raises the new stage once it is mapped: its way to full screen beneath the stage in use
    // neither (mutter raises a window that goes full screen).
    EXPECT_EQ(changed.raisedAbove, 0) << "the X server showed another window of the program raised above the stage "
                                         "typed into "
                                      << changed.raisedAbove << " times:" << changed.changes << described(x);
    if (mapsBeneathTheFocus()) {
        EXPECT_EQ(elsewhere, 0) << "in " << elsewhere << " of " << readings
                                << " readings the stage typed into was not on top with the keyboard" << firstElsewhere;
        EXPECT_EQ(changed.mappedAbove, 0) << "the X server showed another window of the program mapped above the "
                                             "stage typed into "
                                          << changed.mappedAbove << " times:" << changed.changes << described(x);
    }
    EXPECT_LT(x.stackingPlace(stage->window), x.stackingPlace(typedInto->window)) << described(x);
    // An ordinary window again once mapped, which the person can bring over the one typed into.
    EXPECT_TRUE(sandbox::eventually([&] { return !x.hasState(stage->window, "_NET_WM_STATE_BELOW"); }, 10s))
        << "the new stage stays in the layer below the ordinary windows" << described(x);
    // And the readings would have seen it: brought forward, the new stage shows its bars there.
    giveKeyboard(x, stage->window);
    EXPECT_TRUE(sandbox::eventually([&] { return e2e::XScreenRows::allDarkNow(screen.display(), inTheBars); }, 10s))
        << "brought forward, the new stage does not show its bars where the screen was read" << described(x);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PersonsStageFirst, e2e::everyDesk(), e2e::deskName);
INSTANTIATE_TEST_SUITE_P(Desktops, BesideAWindowInUse,
                         ::testing::Values(Desk{true, 1280, 800}, Desk{false, 1280, 800}, Desk{true, 1920, 1080},
                                           Desk{false, 1920, 1080},
                                           Desk{true, 1280, 800, e2e::WindowManagerKind::xfwm4},
                                           Desk{true, 1280, 800, e2e::WindowManagerKind::mutter}),
                         e2e::deskName);

} // namespace
} // namespace ov::persons_stage_first_on_screen_test
