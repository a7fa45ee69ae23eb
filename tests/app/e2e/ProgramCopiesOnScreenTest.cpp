// A start from the desktop's menu (no terminal to read) beside a copy of the program that is
// stuck: after a moment a small window of its own says that it waits for the running copy, and
// for which process; when the wait's 30 s have passed, a window says why the start ends, naming
// the process and how to end it. Both carry the program's icon, not the window manager's generic
// one, and a quit signal ends the start while either is shown.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XStacking.h"
#include "app/e2e/XTestKeyboard.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ov::program_copies_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;

class ProgramCopiesOnScreen : public e2e::ProgramOnScreen {
protected:
    ProgramCopiesOnScreen() : ProgramOnScreen("copies-on-screen", "1280x800x24") {}

    void TearDown() override {
        if (program && program->process().poll() == std::nullopt) {
            ::kill(program->pid(), SIGCONT);
        }
        if (HasFailure() && second) {
            std::cerr << "later start's output:\n" << second->output();
        }
        second.reset();
        ProgramOnScreen::TearDown();
    }

    /// A later start from the desktop's menu: on the screen, its standard error read by nobody.
    void startSecond() {
        second =
            std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "copies-on-screen-second",
                                              ORVANE_PROGRAM, display.busAddress());
        second->showOn(screen.display());
        second->sharesFoldersOf(*program);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        second->setStandardError(nowhere);
        second->start();
        ::close(nowhere);
    }

    /// The active window of the later start titled as the program, other than `besides`; none
    /// until one is there within `within`.
    std::optional<XStacking::Client> windowOfSecond(XStacking& x, std::chrono::milliseconds within,
                                                    unsigned long besides = 0) {
        std::optional<XStacking::Client> found;
        const auto isOurs = [besides](const XStacking::Client& c) {
            return c.viewable && c.title == "Orvane" && c.window != besides;
        };
        if (!sandbox::eventually(
                [&] {
                    found = x.clientOf(second->pid(), isOurs);
                    return found && x.activeWindow() == found->window;
                },
                within)) {
            return std::nullopt;
        }
        return found;
    }

    std::unique_ptr<e2e::ProgramRun> second;
};

TEST_F(ProgramCopiesOnScreen, AStartBesideAStuckCopySaysInWindowsThatItWaitsAndWhyItEnds) {
    program->writeReturningProfile();
    startAdvertised();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
    const auto begun = std::chrono::steady_clock::now();
    startSecond();
    XStacking x(screen.display());
    const auto waiting = windowOfSecond(x, 10s);
    ASSERT_TRUE(waiting) << "no window says that the start waits";
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s) << "the window came late";
    EXPECT_FALSE(x.iconSides(waiting->window).empty()) << "the window has the window manager's generic icon";
    ASSERT_TRUE(shoot("copies-on-screen-waiting"));

    const auto refusal = windowOfSecond(x, 40s, waiting->window);
    ASSERT_TRUE(refusal) << "no window says why the start ends";
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 33s) << "the refusal came after the wait's 30 s";
    EXPECT_FALSE(x.iconSides(refusal->window).empty()) << "the window has the window manager's generic icon";
    EXPECT_FALSE(x.clientOf(second->pid(), [&](const XStacking::Client& c) {
        return c.viewable && c.window == waiting->window;
    })) << "the waiting window stays";
    ASSERT_TRUE(shoot("copies-on-screen-refusal"));
    EXPECT_FALSE(second->process().poll()) << "the start waits for OK";
    // The sentence is the log's too, naming the stuck copy.
    const auto copy = std::to_string(program->pid());
    EXPECT_NE(program->log().find("(process " + copy + ") but did not answer within 30 seconds"), std::string::npos)
        << program->log();
    ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), e2e::returnKeysym)) << "no XTest keyboard";
    const auto status = second->waitForEnd(15s);
    ASSERT_TRUE(status) << "the refused start did not end after OK";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "exit status " << *status;

    // SIGTERM ends a start while either window is shown.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the refusal shown" : "the wait shown");
        startSecond();
        const auto shown = windowOfSecond(x, 10s);
        ASSERT_TRUE(shown) << "no window";
        const auto other = refused ? windowOfSecond(x, 40s, shown->window) : shown;
        ASSERT_TRUE(other) << "no refusal";
        ::kill(second->pid(), SIGTERM);
        const auto ended = second->waitForEnd(5s);
        ASSERT_TRUE(ended) << "the start did not end on SIGTERM";
    }

    // The stuck copy ends while a start waits in its window: that start runs the display itself.
    startSecond();
    ASSERT_TRUE(windowOfSecond(x, 10s)) << "no window";
    ::kill(program->pid(), SIGKILL);
    ASSERT_TRUE(program->waitForEnd(10s)) << "the stuck copy did not end";
    EXPECT_TRUE(
        sandbox::eventually([&] { return e2e::occurrences(program->log(), " runs the display role") == 2; }, 30s))
        << "the waiting start did not run: " << program->log();
    EXPECT_TRUE(
        sandbox::eventually([&] { return e2e::occurrences(program->log(), "Advertisement: registered(") == 2; }, 30s))
        << program->log();
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(second->process().poll()) << "the start that ran ended: " << second->output();
    ::kill(second->pid(), SIGTERM);
    const auto quit = second->waitForEnd(30s);
    ASSERT_TRUE(quit) << "the start that ran did not quit";
    EXPECT_TRUE(WIFEXITED(*quit) && WEXITSTATUS(*quit) == 0) << "exit status " << *quit;
}

} // namespace
} // namespace ov::program_copies_on_screen_test
