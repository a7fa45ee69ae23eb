// The program started from a terminal, or with standard error in a pipe and no journal: standard
// error shows the log's readable lines as they come, never the system log's private form. A start
// from a terminal that is refused says why there and ends, on a desktop too: no window holds its
// prompt.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XStacking.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::program_terminal_test {
namespace {

using namespace std::chrono_literals;

/// A pseudo-terminal or a pipe: the program writes to its far end, the test reads the near one.
class StandardErrorEnds {
public:
    explicit StandardErrorEnds(bool terminal) {
        if (!terminal) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                throw std::runtime_error("no pipe");
            }
            near_ = ends[0];
            far_ = ends[1];
            return;
        }
        near_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (near_ < 0 || ::grantpt(near_) != 0 || ::unlockpt(near_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        far_ = ::open(::ptsname(near_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (far_ < 0) {
            throw std::runtime_error("the pseudo-terminal's far end does not open");
        }
    }
    ~StandardErrorEnds() {
        closeFar();
        ::close(near_);
    }
    StandardErrorEnds(const StandardErrorEnds&) = delete;
    StandardErrorEnds& operator=(const StandardErrorEnds&) = delete;

    int far() const { return far_; }
    void closeFar() {
        if (far_ >= 0) {
            ::close(far_);
            far_ = -1;
        }
    }

    /// Reads until what was read satisfies `done` or `timeout` passed; returns everything read.
    const std::string& readUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done(read_) && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{near_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char buffer[4096];
            const auto got = ::read(near_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            read_.append(buffer, static_cast<std::size_t>(got));
        }
        return read_;
    }

private:
    int near_ = -1;
    int far_ = -1;
    std::string read_;
};

class ProgramOnATerminal : public e2e::ProgramOnLink {
protected:
    ProgramOnATerminal() : ProgramOnLink("terminal") {}
};

TEST_F(ProgramOnATerminal, StandardErrorShowsReadableLogLinesAndNoPrivateForm) {
    startLink();
    std::error_code error;
    const bool journalRuns = std::filesystem::exists("/run/systemd/journal/socket", error);
    for (const bool terminal : {true, false}) {
        if (!terminal && journalRuns) {
            continue; // a program the journal hears keeps its lines there
        }
        SCOPED_TRACE(terminal ? "a terminal" : "a pipe");
        StandardErrorEnds ends(terminal);
        program->setStandardError(ends.far());
        program->start();
        ends.closeFar(); // the program holds its own copy
        // Time, level, category and text, as in the log file (a terminal ends lines with CR LF).
        const std::regex listening(
            R"((^|\n)\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d INFO  \[transport\] Listening on port \d+\r?\n)");
        const std::string text =
            ends.readUntil([&](const std::string& read) { return std::regex_search(read, listening); }, 30s);
        EXPECT_TRUE(std::regex_search(text, listening)) << "standard error showed:\n" << text;
        EXPECT_NE(text.find(" INFO  [storage] "), std::string::npos) << "lines of the other categories too:\n" << text;
        EXPECT_EQ(text.find("<private>"), std::string::npos) << text;
        EXPECT_NE(program->log().find("Listening on port "), std::string::npos) << "the log file has the line as well";
        ::kill(program->pid(), SIGTERM);
        ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";
    }
}

TEST_F(ProgramOnATerminal, EveryLineOfQtsBeforeAndAfterTheStartIsALogLine) {
    startLink();
    StandardErrorEnds ends(true);
    program->setStandardError(ends.far());
    // An unknown style: Qt warns while it starts, over two lines ("... ignoring it.", "    Available
    // styles: ..."); and the headless platform warns each time a window is brought forward, later.
    program->setArguments({"-style", "Nonexistent"});
    program->start();
    ends.closeFar();
    const std::string text = ends.readUntil(
        [](const std::string& read) {
            return read.find("This plugin does not support raise()") != std::string::npos &&
                   read.find("runs the display role") != std::string::npos && read.ends_with("\n");
        },
        30s);
    EXPECT_NE(text.find("WARN  [app] Qt: Available styles: "), std::string::npos) << text;
    EXPECT_NE(text.find("WARN  [app] Qt: This plugin does not support raise()"), std::string::npos) << text;
    const std::regex logLine(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d (TRACE|DEBUG|INFO |WARN |ERROR) \[\w+\] .*\r?)");
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (!line.empty()) {
            EXPECT_TRUE(std::regex_match(line, logLine)) << "a bare line on the terminal: \"" << line << "\"";
        }
        start = end + 1;
    }
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";
}

// A start from a terminal on the desktop beside a copy stopped with `kill -STOP`: it says on the
// terminal that it waits, and at the wait's 30 s why it ends, naming the stop and how to undo it,
// and then ends at once; it shows no window, neither while it waits nor for OK.
class ProgramOnATerminalOnScreen : public e2e::ProgramOnScreen {
protected:
    ProgramOnATerminalOnScreen() : ProgramOnScreen("terminal-on-screen") {}

    void TearDown() override {
        if (program && program->process().poll() == std::nullopt) {
            ::kill(program->pid(), SIGCONT);
        }
        ProgramOnScreen::TearDown();
    }
};

TEST_F(ProgramOnATerminalOnScreen, ARefusedStartSaysWhyOnTheTerminalAndEndsWithoutAWindow) {
    program->writeReturningProfile();
    startAdvertised();
    if (HasFatalFailure()) {
        return;
    }
    const auto copy = std::to_string(program->pid());
    ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
    e2e::ProgramRun later(std::filesystem::path(sandbox::Layout::root) / "terminal-on-screen-later", ORVANE_PROGRAM,
                          display.busAddress());
    later.showOn(screen.display());
    later.sharesFoldersOf(*program);
    StandardErrorEnds ends(true);
    later.setStandardError(ends.far());
    later.start();
    ends.closeFar();
    e2e::XStacking x(screen.display());
    bool windowShown = false;
    const std::string refused = "process " + copy + " is stopped: `kill -CONT " + copy + "` lets it answer, `kill " +
                                copy + "` ends it";
    const std::string text = ends.readUntil(
        [&](const std::string& read) {
            windowShown = windowShown || x.clientOf(later.pid(), [](const e2e::XStacking::Client& c) {
                                             return c.viewable;
                                         }).has_value();
            return read.find("so this start ends") != std::string::npos && read.ends_with("\n");
        },
        45s);
    ASSERT_NE(text.find("so this start ends"), std::string::npos) << "the terminal showed:\n" << text;
    const auto said = std::chrono::steady_clock::now();
    EXPECT_NE(text.find("Orvane waits for the running copy (process " + copy + ")"), std::string::npos) << text;
    EXPECT_NE(text.find(refused), std::string::npos) << "the terminal showed:\n" << text;
    const auto status = later.waitForEnd(10s);
    ASSERT_TRUE(status) << "the refused start waits after its sentence";
    EXPECT_LT(std::chrono::steady_clock::now() - said, 5s) << "it ended late";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "exit status " << *status;
    EXPECT_FALSE(windowShown) << "a start from a terminal showed a window";
    EXPECT_EQ(text.find("starting or quitting"), std::string::npos) << text;
}

} // namespace
} // namespace ov::program_terminal_test
