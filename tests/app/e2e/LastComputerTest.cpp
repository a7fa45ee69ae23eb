// Two computers show their first pictures a fraction of a second apart, and the program is told to
// quit at once: the settings file, where the program remembers the last computer whose picture it
// showed, names the second, though the second in which the first was remembered had not ended.

#include "app/e2e/ProgramOnScreen.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::last_computer_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

/// A line of the program's log that says something of a connection: its time and the connection.
struct ConnectionLine {
    std::string time;
    std::string connection;
};

/// The lines that contain `marker` followed by a connection's UUID, in the log's order.
std::vector<ConnectionLine> linesNaming(const std::string& log, const std::string& marker) {
    std::vector<ConnectionLine> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(marker);
        if (at != std::string::npos) {
            found.push_back({line.substr(0, line.find(' ')), line.substr(at + marker.size(), 36)});
        }
    }
    return found;
}

/// The computer a connection belongs to, from its "connection … of Computer … adopted" line.
std::string computerOf(const std::string& log, const std::string& connection) {
    const std::string marker = "connection " + connection + " of Computer ";
    const auto at = log.find(marker);
    return at == std::string::npos ? std::string() : log.substr(at + marker.size(), 36);
}

/// Seconds since midnight in a log line's ISO time ("2027-01-01T16:45:36.176+00:00").
double secondsOf(const std::string& time) {
    const auto clock = time.substr(time.find('T') + 1, 12);
    return std::stod(clock.substr(0, 2)) * 3600 + std::stod(clock.substr(3, 2)) * 60 + std::stod(clock.substr(6));
}

class LastComputer : public e2e::ProgramOnScreen {
protected:
    LastComputer() : ProgramOnScreen("last-computer") {}

    /// A computer on the peer host that connects straight to the program, greets it and streams a
    /// small picture for half a minute.
    std::unique_ptr<sandbox::ChildProcess> streamingComputer(const std::string& name, const std::string& outputName) {
        const std::vector<std::string> arguments{ORVANE_TEST_COMPUTER,
                                                 sandbox::Layout::displayAddress,
                                                 listeningPort,
                                                 "--greet",
                                                 "--raw",
                                                 "900",
                                                 "--layout",
                                                 "bgra",
                                                 "--size",
                                                 "320x240",
                                                 "--rate",
                                                 "30",
                                                 "--computer-name",
                                                 name};
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }
};

TEST_F(LastComputer, TheComputerWhosePictureShowedLastIsRememberedThoughTheProgramQuitsWithinItsSecond) {
    // A connection's first shown picture is logged once, with the number of the frame that made
    // it, which need not be the stream's frame 0.
    const std::string shownOn = " of generation 1 accepted on ";
    program->writeReturningProfile();
    ASSERT_NO_FATAL_FAILURE(startListening());
    // The second computer connects a moment after the first, so that its picture follows the
    // first's by a fraction of a second: within the second in which the first was remembered.
    const auto studio = streamingComputer("Studio", "last-computer-studio.out");
    ASSERT_TRUE(program->waitForLog(" adopted", 20s)) << "the first computer was not adopted";
    std::this_thread::sleep_for(300ms);
    const auto laptop = streamingComputer("Laptop", "last-computer-laptop.out");
    ASSERT_TRUE(eventually([&] { return linesNaming(program->log(), shownOn).size() >= 2; }, 30s))
        << "the two computers did not both show a picture";
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";

    const auto log = program->log();
    const auto shown = linesNaming(log, shownOn);
    ASSERT_GE(shown.size(), 2U);
    const auto second = computerOf(log, shown[1].connection);
    ASSERT_FALSE(second.empty()) << "no computer adopted connection " << shown[1].connection;
    std::cout << "the second picture showed " << secondsOf(shown[1].time) - secondsOf(shown[0].time)
              << " s after the first; Computer " << second << " showed it\n";

    std::ifstream file(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json");
    ASSERT_TRUE(file) << "no settings file";
    const auto settings = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
    ASSERT_TRUE(settings.is_object() && settings.contains("lastComputer")) << "no last computer remembered";
    EXPECT_EQ(settings["lastComputer"].value("installationID", std::string()), second)
        << "the last computer is not the one whose picture showed last: " << settings["lastComputer"].dump();
}

} // namespace
} // namespace ov::last_computer_test
