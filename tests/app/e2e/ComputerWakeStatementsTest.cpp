// A sealed computer whose picture has lasted states its wake addresses again and again, as fast as
// it can, against the running program, which writes its settings file (where the wake targets are
// kept) and one "is kept with" line for each keep. The same statement each time writes nothing and
// adds no line; a new address each time is kept about once a second, however many come, none of
// those lines left out by the log's limit, and the file holds one of the changed statements.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>

namespace ov::computer_wake_statements_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

const std::string settingsName = "app.orvane.Orvane.json";

std::size_t countOf(const std::string& text, const std::string& fragment, std::size_t from) {
    std::size_t count = 0;
    for (auto at = text.find(fragment, from); at != std::string::npos; at = text.find(fragment, at + 1)) {
        ++count;
    }
    return count;
}

struct Statements {
    const char* repeat;
    /// The most keeps (each a write of the settings file) while the computer repeats for `seconds`.
    std::size_t mostKeeps;
};
std::ostream& operator<<(std::ostream& out, const Statements& statements) { return out << statements.repeat; }

constexpr int seconds = 6;

class ComputerWakeStatements : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Statements> {
protected:
    ComputerWakeStatements() : ProgramOnScreen("computer-wake-statements") {}
};

TEST_P(ComputerWakeStatements, WriteTheWakeTargetsAtMostOnceASecond) {
    const Statements statements = GetParam();
    program->writeReturningProfile();
    ASSERT_NO_FATAL_FAILURE(startAdvertised());
    // A picture lasts once shown for 30 s: the computer sends 34 s of it, then repeats.
    startComputer({"--sealed", "--greet", "--raw", "1020", "--layout", "bgra", "--size", "320x240", "--rate", "30",
                   "--wake-addresses", "02:5e:10:20:30:40", "--wake-port", "50000", "--repeat", statements.repeat,
                   "--repeat-seconds", std::to_string(seconds)},
                  std::string(statements.repeat) + ".out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(program->waitForLog(" is kept with ", 50s)) << "the computer was not kept as a wake target";
    const std::size_t before = program->log().size();

    ASSERT_TRUE(eventually([&] { return computer->output().find("repeating ") != std::string::npos; }, 30s))
        << "the computer did not start repeating: " << computer->output();
    ASSERT_TRUE(computer->waitFor(60s)) << "the computer did not finish repeating";
    const auto said = computer->output();
    const auto repeated = said.find("repeated " + std::string(statements.repeat) + " ");
    ASSERT_NE(repeated, std::string::npos) << said;
    // What the last second kept is written when that second ends.
    std::this_thread::sleep_for(1500ms);
    const auto keeps = countOf(program->log(), " is kept with ", before);
    ::kill(program->pid(), SIGTERM);
    const auto status = program->waitForEnd(20s);
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    // The end writes every count the log's limit still holds open.
    std::istringstream lines(program->log().substr(before));
    std::size_t keepsLeftOut = 0;
    for (std::string line; std::getline(lines, line);) {
        keepsLeftOut += line.find("were left out") != std::string::npos && line.find("is kept with") != std::string::npos;
    }
    std::cout << said.substr(repeated, said.find('\n', repeated) - repeated) << "; the program kept the target "
              << keeps << " times meanwhile" << (keepsLeftOut > 0 ? ", and its log left some of those lines out" : "")
              << "\n";
    EXPECT_LE(keeps, statements.mostKeeps) << "the statements were written faster than once a second";
    EXPECT_EQ(keepsLeftOut, 0U) << "the keeps came faster than the log lets a computer write";

    const auto folder = program->folder() / "config" / "orvane";
    std::ifstream file(folder / settingsName);
    ASSERT_TRUE(file) << "no settings file";
    const auto settings = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
    ASSERT_TRUE(settings.is_object() && settings.contains("power.computerWakeTargets")) << "no wake targets kept";
    const auto& targets = settings["power.computerWakeTargets"]["targets"];
    ASSERT_TRUE(targets.is_array() && targets.size() == 1U) << targets.dump(2);
    const auto kept = targets[0]["addresses"].dump();
    if (statements.mostKeeps == 0) {
        EXPECT_NE(kept.find("02:5e:10:20:30:40"), std::string::npos) << kept;
    } else {
        EXPECT_GT(keeps, 0U) << "the changed statements were never kept";
        // One of the changed statements, not the one stated first (the display takes the computer's
        // messages only as fast as it handles them: which was last is its to know).
        EXPECT_NE(kept.find("02:5e:10:"), std::string::npos) << kept;
        EXPECT_EQ(kept.find("02:5e:10:20:30:40"), std::string::npos) << "the changes were not kept: " << kept;
    }
}

INSTANTIATE_TEST_SUITE_P(SameOrChanging, ComputerWakeStatements,
                         ::testing::Values(Statements{"wake-addresses-kept", 0},
                                           Statements{"wake-addresses-changing", std::size_t{seconds} + 2}),
                         [](const ::testing::TestParamInfo<Statements>& info) {
                             std::string name = info.param.repeat;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace ov::computer_wake_statements_test
