// This machine's files reach an approved computer: under a virtual X server of the test's own, a
// sealed test computer opens its files connection, the stage asks whether it may use the files
// (the question is saved as a screenshot) and the test answers as a person does, through XTest. A
// Return pressed as the question comes up answers nothing; Return once it has been read refuses,
// and only Share itself shares (a click, or Space once Tab has taken the focus to it). The computer then lists the home folder, reads a
// 600,000-byte file, uploads one and hears of a file touched in a folder it listed; a second
// computer is declined, and on its next connection it is told the files are not shared before it
// may ask again. A read that races another program swapping the file's name with a FIFO's waits for
// no writer, and holds up no other computer's reads.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"

#include "core/settings/ApplicationState.h"
#include "text/CommonWording.h"
#include "transport/crypto/Crypto.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov::files_on_screen_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void pressKey(const std::string& display, KeySym symbol) {
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    const auto code = XKeysymToKeycode(connection, symbol);
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XSync(connection, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string digestOf(const std::string& bytes) {
    const auto digest = crypto::sha256({crypto::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())});
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

/// The files question is a dialog titled, as every question of the program, with its name.
const std::string questionTitle = CommonWording::appName();

/// A question's buttons along its bottom edge on `shot`, left to right: the row where their lower
/// edges run, as long runs of pixels unlike the question's own background, and each run's ends.
struct ButtonRow {
    int y = 0;
    std::vector<std::pair<int, int>> spans;
};

std::optional<ButtonRow> buttonsOf(const ui::xvfbtest::Screenshot& shot, const e2e::XDesk::Place& question) {
    const int left = std::max(question.x, 0) + 2;
    const int right = std::min(question.x + question.width, shot.width) - 2;
    const int bottom = std::min(question.y + question.height, shot.height) - 2;
    for (int y = bottom; y > std::max(bottom - 80, question.y); --y) {
        const auto background = shot.rgb(left, y);
        ButtonRow row{y, {}};
        int start = -1;
        for (int x = left; x <= right; ++x) {
            const bool differs = x < right && !e2e::colourNear(shot.rgb(x, y), background, 24);
            if (differs && start < 0) {
                start = x;
            } else if (!differs && start >= 0) {
                if (x - start >= 40) {
                    row.spans.emplace_back(start, x);
                }
                start = -1;
            }
        }
        if (row.spans.size() == 2) {
            return row;
        }
    }
    return std::nullopt;
}

class FilesOnScreen : public e2e::ProgramOnScreen {
protected:
    explicit FilesOnScreen(std::string folder = "program-files") : ProgramOnScreen(std::move(folder)) {
        screenSize = "1280x800x24";
    }

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        home = program->folder() / "home";
        fs::create_directories(home / "watched");
        std::string bytes(600'000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
        }
        std::ofstream(home / "big.bin", std::ios::binary) << bytes;
        original = bytes;
        std::ofstream(program->folder() / "upload.txt", std::ios::binary) << std::string(70'000, 'u') << "end";
        program->setEnvironment("HOME", home.string());
    }

    bool computerSays(const std::string& line, std::chrono::milliseconds timeout = 30s) {
        return sandbox::eventually([&] { return computer->output().find(line) != std::string::npos; }, timeout);
    }

    /// The files question once it is on screen.
    std::optional<e2e::XDesk::Place> awaitQuestion(e2e::XDesk& desk, std::chrono::milliseconds timeout = 15s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        auto found = desk.dialogTitled(questionTitle);
        while (!found && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            found = desk.dialogTitled(questionTitle);
        }
        return found;
    }

    /// Return as the question comes up answers nothing: the question stays and the computer waits.
    void returnAsItAppearsAnswersNothing(e2e::XDesk& desk) {
        pressKey(screen.display(), XK_Return);
        std::this_thread::sleep_for(400ms);
        EXPECT_TRUE(desk.dialogTitled(questionTitle)) << "a Return as the question appeared took it down";
        const std::string said = computer->output();
        EXPECT_EQ(said.find("files access allowed"), std::string::npos) << "a Return as the question appeared shared";
        EXPECT_EQ(said.find("files access denied"), std::string::npos) << "a Return as the question appeared answered";
    }

    /// Clicks the question's first button, Share, where the screenshot `shot` shows it.
    void clickShare(e2e::XDesk& desk, const std::optional<ui::xvfbtest::Screenshot>& shot) {
        ASSERT_TRUE(shot);
        const auto question = desk.dialogTitled(questionTitle);
        ASSERT_TRUE(question) << "the question went";
        const auto buttons = buttonsOf(*shot, *question);
        ASSERT_TRUE(buttons) << "no two buttons along the question's bottom edge";
        desk.clickAt((buttons->spans[0].first + buttons->spans[0].second) / 2, buttons->y - 8);
    }

    /// Shares with the computer that asks, as a person does: Tab takes the focus to Share and Space
    /// presses it, once the question has been up long enough.
    void shareWhenAsked(e2e::XDesk& desk) {
        ASSERT_TRUE(computerSays("files access awaiting approval")) << "the computer was not asked to wait";
        ASSERT_TRUE(awaitQuestion(desk)) << "the files question did not come up";
        std::this_thread::sleep_for(1500ms);
        pressKey(screen.display(), XK_Tab);
        pressKey(screen.display(), XK_space);
        ASSERT_TRUE(computerSays("files access allowed")) << "the share answer did not reach the computer";
    }

    /// Quits the program as SIGTERM does, so that it writes what it still holds, and waits for it.
    void quitProgram() {
        ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
        EXPECT_TRUE(program->waitForEnd(30s)) << "the program did not quit";
    }

    fs::path home;
    std::string original;
};

/// The raw control bytes in `text` (C0 but the line feeds that end lines, DEL, C1 in UTF-8, bytes
/// that are not UTF-8), each with a little of what comes before it, for a failure message.
std::vector<std::string> rawControlBytes(const std::string& text) {
    std::vector<std::string> found;
    const auto note = [&](std::size_t at) {
        if (found.size() < 10) {
            const auto from = at > 40 ? at - 40 : 0;
            found.push_back(text.substr(from, at - from) + " <" + std::to_string(static_cast<unsigned char>(text[at])) + ">");
        }
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f) {
            note(at);
        } else if (byte >= 0x80) {
            std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
            bool valid = length > 0 && at + length <= text.size() && byte < 0xf5;
            for (std::size_t i = 1; valid && i < length; ++i) {
                valid = (static_cast<unsigned char>(text[at + i]) & 0xc0) == 0x80;
            }
            if (!valid || (byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0)) {
                note(at);
            } else {
                at += length - 1;
            }
        }
    }
    return found;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

/// The same on a screen without a window manager, where the program raises and focuses its
/// question itself; the profile is a returning one's, so no onboarding window stands in the way.
class FilesOnBareScreen : public FilesOnScreen {
protected:
    FilesOnBareScreen() : FilesOnScreen("program-files-bare") { withWindowManager = false; }

    void SetUp() override {
        FilesOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        program->writeReturningProfile(true);
    }
};

TEST_F(FilesOnScreen, anApprovedComputerListsReadsUploadsAndHearsOfChangesWhileADeclinedOneIsRefused) {
    startAdvertised();
    const auto local = program->folder() / "read.bin";
    const std::string seedA(64, 'a');
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seedA, "--files-list", "", "--files-list",
                   "watched", "--files-read", "big.bin=" + local.string(), "--files-upload",
                   (program->folder() / "upload.txt").string() + "=uploaded.txt", "--files-wait-change", "30",
                   "--files-change-folder", "watched"},
                  "test-computer-files.out");
    ASSERT_TRUE(computerSays("files access awaiting approval")) << "the computer was not asked to wait";
    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    ASSERT_TRUE(awaitQuestion(desk)) << "the files question did not come up";
    const auto shownAt = std::chrono::steady_clock::now();
    returnAsItAppearsAnswersNothing(desk);
    std::this_thread::sleep_until(shownAt + 1s);
    shoot("program-files-question");
    // Return stays with Don't Share; Tab takes the focus to Share and Space presses it.
    pressKey(screen.display(), XK_Tab);
    pressKey(screen.display(), XK_space);

    ASSERT_TRUE(computerSays("files access allowed")) << "the share answer did not reach the computer";
    ASSERT_TRUE(computerSays("waiting for a change note", 60s)) << "the computer's requests did not finish";
    const std::string said = computer->output();
    EXPECT_NE(said.find("listed \"\": "), std::string::npos);
    EXPECT_NE(said.find("  file big.bin"), std::string::npos) << said;
    EXPECT_NE(said.find("  folder watched"), std::string::npos) << said;
    EXPECT_NE(said.find("read \"big.bin\": 600000 bytes"), std::string::npos) << said;
    EXPECT_EQ(digestOf(contentsOf(local)), digestOf(original)) << "the read file differs";
    EXPECT_NE(said.find("uploaded " + (program->folder() / "upload.txt").string() + " as \"uploaded.txt\": 70003 bytes"),
              std::string::npos)
        << said;
    EXPECT_EQ(contentsOf(home / "uploaded.txt"), std::string(70'000, 'u') + "end");
    EXPECT_EQ(fs::file_size(home / "uploaded.txt"), 70'003u);

    std::ofstream(home / "watched" / "touched.txt") << "new";
    // The first change is sent at once; 5 s leaves room for the sanitizers on a loaded machine.
    EXPECT_TRUE(computerSays("/watched\n", 5s)) << "no change note within 5 s of the touch:\n" << computer->output();
    ASSERT_TRUE(computer->waitFor(30s));

    // A second computer is declined; its next connection is told the files are not shared.
    const std::string seedB(64, 'b');
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seedB, "--files-list", ""},
                  "test-computer-declined.out");
    ASSERT_TRUE(computerSays("files access awaiting approval"));
    std::this_thread::sleep_for(1500ms);
    pressKey(screen.display(), XK_Return);
    ASSERT_TRUE(computerSays("files access denied")) << "Return did not refuse: " << computer->output();
    ASSERT_TRUE(computer->waitFor(30s));
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seedB, "--files-list", ""},
                  "test-computer-declined-again.out");
    ASSERT_TRUE(computerSays("files access not shared")) << computer->output();
    ASSERT_TRUE(computerSays("files access awaiting approval")) << "it may ask again";
    std::this_thread::sleep_for(1500ms);
    pressKey(screen.display(), XK_Escape);
    ASSERT_TRUE(computerSays("files access denied"));
    EXPECT_FALSE(fs::exists(home / ".orvane-upload-")) << "nothing half-written is left";
    const std::string approvals = contentsOf(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json");
    EXPECT_NE(approvals.find("files.approvedComputers"), std::string::npos) << approvals;
}

/// The threads of process `pid` that sleep inside an open: the kernel names the system call a
/// sleeping thread is in (its number first in /proc/PID/task/TID/syscall). A thread seen there in
/// two looks a second apart waits there; one passing through is seen once at most.
std::vector<std::string> threadsWaitingInAnOpen(pid_t pid) {
    const auto inAnOpen = [pid] {
        std::set<std::string> found;
        std::error_code error;
        for (fs::directory_iterator task(fs::path("/proc") / std::to_string(pid) / "task", error), end;
             !error && task != end; task.increment(error)) {
            std::ifstream syscall(task->path() / "syscall");
            std::string number;
            syscall >> number;
            if (number == std::to_string(SYS_openat2) || number == std::to_string(SYS_openat)) {
                std::ifstream comm(task->path() / "comm");
                std::string name;
                std::getline(comm, name);
                found.insert(task->path().filename().string() + " (" + name + ")");
            }
        }
        return found;
    };
    const auto first = inAnOpen();
    std::this_thread::sleep_for(1s);
    const auto second = inAnOpen();
    std::vector<std::string> both;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(both));
    return both;
}

/// Whether the kernel tells this test which system call a thread of `pid` sleeps in.
bool seesSystemCallsOf(pid_t pid) {
    std::ifstream syscall(fs::path("/proc") / std::to_string(pid) / "syscall");
    std::string number;
    return static_cast<bool>(syscall >> number);
}

/// Another program swaps two names in `folder` in one step (`renameat2` with RENAME_EXCHANGE),
/// over and over, until it is let go. It naps for a moment after each swap: on one core a swap
/// then comes as it wakes, wherever the program's reads are, not only while they wait for the
/// network, so that some swaps fall between a read's name check and its open there too.
class NameSwapper {
public:
    NameSwapper(fs::path folder, std::string first, std::string second)
        : thread_([a = folder / first, b = folder / second](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
                  std::this_thread::sleep_for(std::chrono::microseconds(10));
              }
          }) {}

private:
    std::jthread thread_;
};

/// The number after `before` on the line that holds it in `text`; none without that line.
std::optional<long> numberAfter(const std::string& text, const std::string& before) {
    const auto at = text.find(before);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stol(text.substr(at + before.size()));
}

// A computer reads a shared file while another program swaps the file's name with a FIFO's, over
// and over: a read whose name check saw the file and whose open met the FIFO is refused at once,
// no thread of the program is left waiting in an open, and a second computer's read, on a files
// connection of its own, is answered within 2 s.
TEST_F(FilesOnScreen, aReadRacingASwapWithAFifoWaitsForNoWriterAndHoldsUpNoOtherComputer) {
    std::ofstream(home / "race.bin", std::ios::binary) << std::string(4'000, 'r');
    ASSERT_EQ(::mkfifo((home / "race.fifo").c_str(), 0600), 0);
    const auto race = home / "race.bin";
    const auto fifo = home / "race.fifo";
    if (::renameat2(AT_FDCWD, race.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE) != 0) {
        GTEST_SKIP() << "the file system cannot exchange two names";
    }
    startAdvertised();
    if (!seesSystemCallsOf(program->pid())) {
        GTEST_SKIP() << "the kernel does not show this test the program's system calls";
    }
    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    const auto share = [&] {
        ASSERT_TRUE(computerSays("files access awaiting approval")) << "the computer was not asked to wait";
        ASSERT_TRUE(awaitQuestion(desk)) << "the files question did not come up";
        std::this_thread::sleep_for(1500ms);
        pressKey(screen.display(), XK_Tab);
        pressKey(screen.display(), XK_space);
        ASSERT_TRUE(computerSays("files access allowed")) << "the share answer did not reach the computer";
    };

    const auto racing = [](int reads) {
        return std::vector<std::string>{"--sealed",     "--greet",           "--files",
                                        "--files-seed", std::string(64, 'e'), "--files-read",
                                        "race.bin=/dev/null", "--files-read-times", std::to_string(reads)};
    };
    startComputer(racing(2000), "test-computer-race.out");
    share();
    std::string racer;
    {
        NameSwapper swapper(home, "race.bin", "race.fifo");
        // How often an open meets the FIFO depends on how the swapper and the program share the
        // processors: on one core a swap rarely falls between a read's name check and its open. The
        // same computer, allowed already, reads again, 20,000 times a round, until one open has met
        // the FIFO, or half a million reads have not.
        constexpr int mostRounds = 25;
        for (int round = 0; round < mostRounds && racer.find("invalid") == std::string::npos; ++round) {
            const int reads = round == 0 ? 2000 : 20'000;
            if (round > 0) {
                startComputer(racing(reads), "test-computer-race-" + std::to_string(round) + ".out");
                ASSERT_TRUE(computerSays("files access allowed")) << "the allowed computer was asked again";
            }
            EXPECT_TRUE(computerSays("read \"race.bin\" " + std::to_string(reads) + " times, every read answered", 120s))
                << "reads went unanswered";
            EXPECT_TRUE(computer->waitFor(30s));
            racer = computer->output();
            EXPECT_EQ(threadsWaitingInAnOpen(program->pid()), std::vector<std::string>{});
        }

        const auto local = program->folder() / "other.bin";
        startComputer({"--sealed", "--greet", "--files", "--files-seed", std::string(64, 'f'), "--files-read",
                       "big.bin=" + local.string()},
                      "test-computer-other.out");
        share();
        ASSERT_TRUE(computerSays("read \"big.bin\": 600000 bytes")) << "the second computer's read got no answer";
        const auto took =
            numberAfter(computer->output(), "read \"big.bin\": 600000 bytes to " + local.string() + " in ");
        ASSERT_TRUE(took) << computer->output();
        EXPECT_LT(*took, 2'000) << "the second computer's read took " << *took << " ms";
        EXPECT_EQ(digestOf(contentsOf(local)), digestOf(original));
        EXPECT_TRUE(computer->waitFor(30s));
    }
    EXPECT_NE(racer.find("invalid"), std::string::npos) << "no read's open met the FIFO:\n" << racer;
    EXPECT_EQ(threadsWaitingInAnOpen(program->pid()), std::vector<std::string>{});
}

TEST_F(FilesOnBareScreen, withoutAWindowManagerTheQuestionIgnoresAnEarlyReturnRefusesALateOneAndSharesOnAClick) {
    startAdvertised();
    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());

    startComputer({"--sealed", "--greet", "--files", "--files-seed", std::string(64, 'c'), "--files-list", ""},
                  "test-computer-bare-refused.out");
    ASSERT_TRUE(computerSays("files access awaiting approval")) << "the computer was not asked to wait";
    ASSERT_TRUE(awaitQuestion(desk)) << "the files question did not come up";
    auto shownAt = std::chrono::steady_clock::now();
    returnAsItAppearsAnswersNothing(desk);
    std::this_thread::sleep_until(shownAt + 1s);
    shoot("program-files-question-bare");
    pressKey(screen.display(), XK_Return);
    ASSERT_TRUE(computerSays("files access denied")) << "Return after a second did not refuse";
    EXPECT_EQ(computer->output().find("files access allowed"), std::string::npos);
    ASSERT_TRUE(computer->waitFor(30s));

    startComputer({"--sealed", "--greet", "--files", "--files-seed", std::string(64, 'd'), "--files-list", ""},
                  "test-computer-bare-shared.out");
    ASSERT_TRUE(computerSays("files access awaiting approval"));
    ASSERT_TRUE(awaitQuestion(desk)) << "the files question did not come up";
    shownAt = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(shownAt + 1s);
    clickShare(desk, shoot("program-files-question-bare-share"));
    ASSERT_TRUE(computerSays("files access allowed")) << "a click on Share after a second did not share";
    ASSERT_TRUE(computerSays("listed \"\": ")) << computer->output();
    ASSERT_TRUE(computer->waitFor(30s));
}

} // namespace
} // namespace ov::files_on_screen_test

namespace ov::files_on_screen_test {
namespace {

// A computer whose name, whose greeting's unknown member and whose file paths hold terminal
// sequences, line breaks, other C0 controls, DEL and C1 controls, and that then floods the display
// with reads of a file that is not there: neither Display.log nor the program's standard error
// holds a raw control byte (a line feed only ends a line), the name and the member are there
// escaped, the refusals beyond the first few of a minute are counted instead of written, with the
// count in one line once the program quits, and the lines from before the flood are still there.
TEST_F(FilesOnScreen, aComputersControlCharactersAndItsFloodOfRefusedReadsNeitherBreakNorFloodTheLog) {
    startAdvertised();
    const std::string name = "Twin \x1b[2J\x1b]0;owned\x07 Mac\r\nFORGED 2026-01-01T00:00:00.000+00:00 INFO  [app] forged"
                             "\x01\x7f\xc2\x9b" "31m";
    const std::string member = "x\x1b[31m\nFORGED";
    const std::string path = "no\x1b[2J there\xc2\x85/\nFORGED\x7f";
    constexpr int floodSeconds = 20;
    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    startComputer({"--sealed", "--greet", "--files", "--files-seed", std::string(64, 'c'), "--computer-name", name,
                   "--greeting-member", member, "--files-refused-reads", std::to_string(floodSeconds),
                   "--files-refused-path", path},
                  "test-computer-hostile.out");
    shareWhenAsked(desk);
    // The stage names the computer in its title: words only, none of its control characters.
    for (const auto& title : e2e::windowTitles(screen.display())) {
        std::cout << "[ window title ] " << title << "\n";
        EXPECT_EQ(rawControlBytes(title), std::vector<std::string>{}) << "a window's title holds control characters";
    }
    shoot("program-files-hostile-name");
    const auto logFile = program->folder() / "state" / "orvane" / "Logs" / "Display.log";
    const auto sizeBefore = fs::file_size(logFile);
    const auto floodStarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(computerSays("every one answered", std::chrono::seconds(floodSeconds + 60))) << computer->output();
    const double flooded = std::chrono::duration<double>(std::chrono::steady_clock::now() - floodStarted).count();
    const auto sizeAfter = fs::file_size(logFile);
    const std::string said = computer->output();
    const auto floodLine = said.find(" reads of a file that is not there");
    ASSERT_NE(floodLine, std::string::npos) << said;
    const auto sentAt = said.rfind("sent ", floodLine);
    ASSERT_NE(sentAt, std::string::npos);
    const long sent = std::stol(said.substr(sentAt + 5));
    EXPECT_GT(sent, 1000) << said;
    std::cout << "[ measured ] " << sent << " refused reads in " << flooded << " s ("
              << static_cast<double>(sent) / flooded << " a second); Display.log grew by " << (sizeAfter - sizeBefore)
              << " bytes, " << static_cast<double>(sizeAfter - sizeBefore) / flooded << " bytes a second\n";
    EXPECT_TRUE(computer->waitFor(30s));
    quitProgram();

    const std::string log = program->log();
    EXPECT_EQ(rawControlBytes(log), std::vector<std::string>{}) << "raw control bytes in Display.log";
    EXPECT_EQ(rawControlBytes(program->output()), std::vector<std::string>{}) << "raw control bytes on standard error";
    EXPECT_NE(log.find("Field x\\x1b[31m\\nFORGED of control message kind 2 was ignored"), std::string::npos) << log;
    if (log.find("Twin ") != std::string::npos) {
        // The name came in as accepted: its control characters and line breaks never reached the log.
        EXPECT_NE(log.find("Twin [2J]0;owned MacFORGED 2026"), std::string::npos)
            << "the computer's name is in the log, but not as it was accepted";
        EXPECT_EQ(log.find("Twin \\x1b"), std::string::npos) << "the computer's name reached the log raw";
    }
    EXPECT_EQ(log.find("\nFORGED"), std::string::npos) << "a computer's line break started a line";
    EXPECT_NE(log.find(" runs the display role"), std::string::npos) << "the lines from before the flood are gone";
    const std::string refusal = "A files read of \"no\\x1b[2J there\\u0085/\\nFORGED\\x7f\" was refused: notFound";
    const auto written = occurrences(log, refusal);
    EXPECT_GE(written, 10u) << log;
    EXPECT_LE(written, 10u * (1 + floodSeconds / 60 + 1)) << "refusals beyond the first few of a minute were written";
    EXPECT_GE(occurrences(log, "lines of the kind \"files refusal\" from Computer "), 1u) << log;
    EXPECT_LT(sizeAfter - sizeBefore, 64'000u) << "the flood grew the log by " << (sizeAfter - sizeBefore) << " bytes";
    for (const std::string part : {"of control message kind 2 was ignored", "were left out in the last minute"}) {
        const auto at = log.find(part);
        if (at != std::string::npos) {
            const auto start = log.rfind('\n', at) + 1;
            std::cout << "[ log line ] " << log.substr(start, log.find('\n', at) - start) << "\n";
        }
    }
}

// A hard link in the shared home folder to the display's connection identity seed, kept in the
// program's own folder: the computer sees it listed, but its read is refused, and the log says
// why. The program's state and log folders are the person's alone.
TEST_F(FilesOnScreen, aHardLinkToTheIdentitySeedInTheSharedHomeIsRefusedAndTheLogSaysSo) {
    startAdvertised();
    const auto keychain = program->folder() / "data" / "orvane" / "Keychain";
    std::optional<fs::path> seed;
    ASSERT_TRUE(sandbox::eventually([&] {
        std::error_code error;
        for (fs::recursive_directory_iterator entry(keychain, error), end; !error && entry != end; entry.increment(error)) {
            if (entry->is_regular_file() && entry->path().filename().string().find("identity") != std::string::npos) {
                seed = entry->path();
                return true;
            }
        }
        return false;
    }, 20s)) << "no identity seed under " << keychain;
    fs::create_hard_link(*seed, home / "seed-link");
    const auto local = program->folder() / "seed-read.bin";
    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    startComputer({"--sealed", "--greet", "--files", "--files-seed", std::string(64, 'd'), "--files-list", "",
                   "--files-read", "seed-link=" + local.string()},
                  "test-computer-seed-link.out");
    shareWhenAsked(desk);
    ASSERT_TRUE(computerSays("files read refused: denied")) << computer->output();
    EXPECT_NE(computer->output().find("file seed-link"), std::string::npos) << "the link is listed as a file";
    EXPECT_TRUE(program->waitForLog("A files read of \"seed-link\" was refused: kept out: the program's own data"))
        << program->log();
    const std::string log = program->log();
    if (const auto at = log.find("A files read of \"seed-link\""); at != std::string::npos) {
        const auto start = log.rfind('\n', at) + 1;
        std::cout << "[ log line ] " << log.substr(start, log.find('\n', at) - start) << "\n";
    }
    EXPECT_FALSE(fs::exists(local) && fs::file_size(local) > 0) << "the seed's bytes reached the computer";
    EXPECT_TRUE(computer->waitFor(30s));

    for (const auto& folder : {program->folder() / "state" / "orvane", program->folder() / "state" / "orvane" / "Logs"}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
}

} // namespace
} // namespace ov::files_on_screen_test
