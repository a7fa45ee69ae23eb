// A computer that sends one message kind ten thousand times, in a state where the display refuses,
// ignores, drops or declines it (plain where sealing is needed, a feature not agreed, no picture, a
// value out of range, the wrong state, a state repeated, two states in turn), against the running
// program: the log grows by no more than the repeat limit lets one computer write, says how many
// lines it left out, and keeps its start-up line; a new computer is greeted meanwhile, and the
// program ends at once on SIGTERM. And sleep and wake notices in turn for 10 s from a sealed
// computer whose picture shows: the stage keeps refreshing, a new computer is greeted, SIGTERM
// ends the program at once.

#include "app/e2e/ProgramOnScreen.h"

#include "core/logging/ComputerLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace ov::computer_repeats_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

/// A row of the test computer's repeat table, and whether its connection is sealed.
struct Repeat {
    const char* name;
    bool sealed;
};
std::ostream& operator<<(std::ostream& out, const Repeat& repeat) {
    return out << repeat.name << (repeat.sealed ? " sealed" : " plain");
}

constexpr int repeats = 10'000;
/// The most lines a computer's repeats may add: the first ten of each kind of line (a computer's
/// own log holds at most 33 kinds), a count line and the latest line of each, and the session's
/// own coming and going. Far below one line a message.
constexpr std::size_t mostLines = 33 * 12 + 40;
/// How long a new computer's greeting and the program's end may take on a loaded machine under
/// the address sanitizer: generous, so that only a program that stalls misses it.
constexpr auto answerDeadline = 20s;

/// The lines of `text` after its first `skip` bytes.
std::vector<std::string> linesAfter(const std::string& text, std::size_t skip) {
    std::vector<std::string> lines;
    std::istringstream in(text.substr(std::min(skip, text.size())));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

/// The message of a log line: what follows its "[category] ".
std::string messageOf(const std::string& line) {
    const auto at = line.find("] ");
    return at == std::string::npos ? line : line.substr(at + 2);
}

/// What `repeats` messages of one kind added to the log after its first `before` bytes: no more
/// lines than the limit lets one computer write, a count wherever a kind was written more often
/// than the burst lets through, and the start-up line still there.
void logGrewByTheLimit(const std::string& name, const std::string& log, std::size_t before, const std::string& port) {
    EXPECT_NE(log.find("listening on port " + port), std::string::npos) << "the start-up line is gone";
    const auto added = linesAfter(log, before);
    std::map<std::string, std::size_t> kinds;
    std::size_t counted = 0;
    for (const auto& line : added) {
        ++kinds[ComputerLog::kindOf(messageOf(line))];
        counted += line.find(" were left out in the last ") != std::string::npos ? 1 : 0;
    }
    std::size_t most = 0;
    std::string mostKind;
    for (const auto& [kind, lines] : kinds) {
        if (lines > most) {
            most = lines;
            mostKind = kind;
        }
    }
    std::cout << name << ": " << repeats << " messages added " << added.size() << " lines (" << log.size() - before
              << " bytes) to the log, " << counted << " of them counts; the most of one kind: " << most << " of \""
              << mostKind << "\"\n";
    EXPECT_LE(added.size(), mostLines) << "the repeats flooded the log";
    // A kind written more often than the burst lets through must have been counted.
    if (most > 12) {
        EXPECT_GT(counted, 0u) << "lines were left out without a count";
    }
}

class ComputerRepeats : public e2e::ProgramOnLink {
protected:
    ComputerRepeats() : ProgramOnLink("computer-repeats") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
        program->writeReturningProfile();
    }

    /// A test computer on the peer host that connects straight to the program.
    std::unique_ptr<sandbox::ChildProcess> computerOn(std::vector<std::string> options, const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, sandbox::Layout::displayAddress, listeningPort};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// A new computer greets while the other floods: the display answers it within the deadline.
    void newcomerIsGreeted(const std::string& name) {
        auto newcomer = computerOn({"--greet", "--count", "0"}, name + "-newcomer.out");
        const auto asked = std::chrono::steady_clock::now();
        const bool greeted = eventually(
            [&] { return newcomer->output().find("greeted by display") != std::string::npos; }, answerDeadline);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        EXPECT_TRUE(greeted) << "a new computer was not greeted during the flood:\n" << newcomer->output();
        std::cout << name << ": a new computer was greeted " << took.count() << " ms after it started\n";
        newcomer->waitFor(answerDeadline);
    }

    /// SIGTERM: the program ends in order within the deadline.
    void endsAtOnce(const std::string& name) {
        const auto asked = std::chrono::steady_clock::now();
        ::kill(program->pid(), SIGTERM);
        const auto status = program->waitForEnd(answerDeadline);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        std::cout << name << ": the program ended " << took.count() << " ms after SIGTERM\n";
    }

};

class ComputerRepeatsOfOneKind : public ComputerRepeats, public ::testing::WithParamInterface<Repeat> {};

TEST_P(ComputerRepeatsOfOneKind, GrowTheLogByTheLimitAndStallNothing) {
    const Repeat repeat = GetParam();
    const std::string name = std::string(repeat.name) + (repeat.sealed ? "-sealed" : "-plain");
    ASSERT_NO_FATAL_FAILURE(startListening());
    const std::size_t before = program->log().size();

    std::vector<std::string> options{"--greet", "--repeat", repeat.name, "--repeat-count", std::to_string(repeats)};
    if (repeat.sealed) {
        options.insert(options.begin(), "--sealed");
    }
    computer = computerOn(options, name + ".out");
    ASSERT_TRUE(eventually([&] { return computer->output().find("repeating ") != std::string::npos; }, 30s))
        << "the computer did not start repeating";
    newcomerIsGreeted(name);
    ASSERT_TRUE(computer->waitFor(120s)) << "the computer did not finish repeating";
    const auto said = computer->output();
    const auto repeated = said.find("repeated " + std::string(repeat.name) + " ");
    ASSERT_NE(repeated, std::string::npos) << said;
    std::cout << said.substr(repeated);

    // The end writes every count still open, before its last line.
    ASSERT_NO_FATAL_FAILURE(endsAtOnce(name));
    const auto log = program->log();
    logGrewByTheLimit(name, log, before, listeningPort);
    const auto lines = linesAfter(log, before);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(messageOf(lines.back()), "quitting") << "the log ends with: " << lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ComputerRepeatsOfOneKind,
    ::testing::Values(Repeat{"lock", false}, Repeat{"lock", true}, Repeat{"lock-unlock", false},
                      Repeat{"lock-unlock", true}, Repeat{"sleep", true}, Repeat{"wake", true},
                      Repeat{"sleep-wake", true}, Repeat{"screens-sleep-wake", true}, Repeat{"overlay", false},
                      Repeat{"session-settings", false}, Repeat{"text-focus", false}, Repeat{"stream-hevc", false},
                      Repeat{"stream-too-large", false}, Repeat{"stream-generations", false},
                      Repeat{"cursor-position", false}, Repeat{"placement", false},
                      Repeat{"placement-not-agreed", false}, Repeat{"speed-test", false},
                      Repeat{"speed-test-cancel", false}, Repeat{"brightness", false}, Repeat{"volume", false},
                      Repeat{"microphone", false}, Repeat{"microphone-in-turn", false}, Repeat{"camera", false},
                      Repeat{"camera-in-turn", false}, Repeat{"camera-format", false},
                      Repeat{"camera-picture", false}, Repeat{"power", false}, Repeat{"power-not-agreed", false},
                      Repeat{"wake-addresses", false}, Repeat{"app-close-not-agreed", false},
                      Repeat{"desktop-control", false}, Repeat{"desktop-control", true},
                      Repeat{"desktop-control-in-turn", true}, Repeat{"desktop-input", true},
                      Repeat{"keyboard-mouse", false}, Repeat{"time-reply", false}),
    [](const ::testing::TestParamInfo<Repeat>& info) {
        std::string name = std::string(info.param.name) + (info.param.sealed ? "Sealed" : "Plain");
        std::erase(name, '-');
        return name;
    });

/// The program on a screen of its own, where the stage's refreshes are watched.
class ComputerRepeatsOnScreen : public e2e::ProgramOnScreen {
protected:
    ComputerRepeatsOnScreen() : ProgramOnScreen("computer-repeats-on-screen") {}
};

/// A row of the repeat table sent by a sealed computer whose picture the stage shows, where its
/// messages reach what a plain connection or no picture keeps them from (this machine's keyboard
/// and mouse forwarded to it).
struct RepeatOnTheStage {
    const char* name;
    /// What the log says once the messages reach what they change.
    const char* reached;
};
std::ostream& operator<<(std::ostream& out, const RepeatOnTheStage& repeat) { return out << repeat.name; }

class ComputerRepeatsWithAPicture : public ComputerRepeatsOnScreen,
                                    public ::testing::WithParamInterface<RepeatOnTheStage> {};

TEST_P(ComputerRepeatsWithAPicture, GrowTheLogByTheLimit) {
    const std::string name = GetParam().name;
    program->writeReturningProfile();
    ASSERT_NO_FATAL_FAILURE(startAdvertised());
    const std::size_t before = program->log().size();
    startComputer({"--sealed", "--greet", "--raw", "30", "--layout", "bgra", "--size", "320x240", "--rate", "30",
                   "--repeat", name, "--repeat-count", std::to_string(repeats)},
                  name + "-with-a-picture.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(eventually([&] { return computer->output().find("repeating ") != std::string::npos; }, 30s))
        << "the computer did not start repeating";
    ASSERT_TRUE(computer->waitFor(120s)) << "the computer did not finish repeating";
    const auto said = computer->output();
    ASSERT_NE(said.find("repeated " + name + " "), std::string::npos) << said;
    std::cout << said.substr(said.find("repeated " + name + " "));

    const auto quit = std::chrono::steady_clock::now();
    ::kill(program->pid(), SIGTERM);
    const auto status = program->waitForEnd(answerDeadline);
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    std::cout << name << ": the program ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit).count()
              << " ms after SIGTERM\n";
    const auto log = program->log();
    EXPECT_NE(log.find(GetParam().reached, before), std::string::npos) << "the messages changed nothing";
    logGrewByTheLimit(name, log, before, "");
}

INSTANTIATE_TEST_SUITE_P(WhileItsPictureShows, ComputerRepeatsWithAPicture,
                         ::testing::Values(RepeatOnTheStage{"keyboard-mouse", "keyboard and mouse: forwarding \u2192 inactive"}),
                         [](const ::testing::TestParamInfo<RepeatOnTheStage>& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

// Sleep and wake notices in turn for 10 s from a sealed computer whose picture shows: the stage
// keeps refreshing (the program says nothing of a refresh that stopped), a new computer is greeted
// meanwhile and SIGTERM ends the program at once.
TEST_F(ComputerRepeatsOnScreen, SleepAndWakeInTurnStallNeitherTheStageNorTheProgram) {
    program->writeReturningProfile();
    ASSERT_NO_FATAL_FAILURE(startAdvertised());
    startComputer({"--sealed", "--greet", "--raw", "60", "--layout", "bgra", "--size", "320x240", "--rate", "30",
                   "--repeat", "sleep-wake", "--repeat-seconds", "10"},
                  "sleep-wake.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(eventually([&] { return computer->output().find("repeating ") != std::string::npos; }, 30s))
        << "the computer did not start repeating";
    const auto asked = std::chrono::steady_clock::now();
    sandbox::ChildProcess newcomer(sandbox::avahiTool(
        peer, {ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20", "--greet", "--count", "0"},
        std::string(sandbox::Layout::root) + "/sleep-wake-newcomer.out"));
    EXPECT_TRUE(eventually([&] { return newcomer.output().find("greeted by display") != std::string::npos; },
                           answerDeadline))
        << "a new computer was not greeted during the flood:\n"
        << newcomer.output();
    std::cout << "a new computer was greeted "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
              << " ms after it started\n";
    ASSERT_TRUE(computer->waitFor(60s)) << "the computer did not finish repeating";
    const auto said = computer->output();
    ASSERT_NE(said.find("repeated sleep-wake "), std::string::npos) << said;
    std::cout << said.substr(said.find("repeated sleep-wake "));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(program->log().find("gave no refresh for"), std::string::npos) << "the stage stopped refreshing";

    const auto quit = std::chrono::steady_clock::now();
    ::kill(program->pid(), SIGTERM);
    const auto status = program->waitForEnd(answerDeadline);
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    std::cout << "the program ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit).count()
              << " ms after SIGTERM\n";
    EXPECT_NE(program->log().find("listening on port "), std::string::npos) << "the start-up line is gone";
}

} // namespace
} // namespace ov::computer_repeats_test
