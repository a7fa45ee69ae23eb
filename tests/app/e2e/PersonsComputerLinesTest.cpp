// The person's own computer writes its own lines, whatever the computers beside it on its address
// have spent of that address's share: from 127.0.0.1, after more computers than one address may
// open repeat keys for have greeted there within the minute, a computer approved for file sharing
// sends 33 reads at once; the files service closes its connection for having more than 32
// requests waiting, and says so in the log; its stored approval makes it the person's computer
// from its files connection's proof on.

#include "app/e2e/ProgramOnLink.h"

#include "core/identity/Uuid.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ov::persons_computer_lines_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;
namespace fs = std::filesystem;

/// The computer the person approved for file sharing.
const std::string approvedSeed(64, 'c');
/// More than the 16 computers one address opens repeat keys for.
constexpr int computersBeside = 20;

class PersonsComputerLines : public e2e::ProgramOnLink {
protected:
    PersonsComputerLines() : ProgramOnLink("persons-computer-lines") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
        const auto home = program->folder() / "home";
        fs::create_directories(home);
        // Reads of the longest length a read may ask for, so that 33 sent at once wait on the disk together.
        std::ofstream(home / "big.bin", std::ios::binary) << std::string(4'194'304, 'b');
        program->setEnvironment("HOME", home.string());
        program->writeProfileSharingFilesWith({approvedSeed});
    }

    /// A test computer on the display's host, connecting over loopback from 127.0.0.1.
    std::unique_ptr<sandbox::ChildProcess> computerOnLoopback(std::vector<std::string> options, const std::string& name) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "127.0.0.1", listeningPort, "--from", "127.0.0.1"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(display, arguments, std::string(sandbox::Layout::root) + "/" + name));
    }
};

TEST_F(PersonsComputerLines, AnApprovedComputersFilesWarningIsWrittenBesideComputersThatSpentItsAddressesShare) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    for (int index = 0; index < computersBeside; ++index) {
        auto beside = computerOnLoopback({"--greet"}, fmt::format("beside-{}.out", index));
        EXPECT_TRUE(beside->waitFor(30s)) << beside->output();
    }
    const auto installation = Uuid::random().uuidString();
    computer = computerOnLoopback({"--sealed", "--greet", "--installation", installation, "--files", "--files-seed",
                                   approvedSeed, "--files-read",
                                   "big.bin=/dev/null", "--files-read-times", "33", "--files-reads-at-once", "33"},
                                  "approved.out");
    EXPECT_TRUE(computer->waitFor(60s)) << computer->output();
    EXPECT_NE(computer->output().find("files access allowed"), std::string::npos) << computer->output();
    EXPECT_TRUE(program->waitForLog("Closed a files connection: more than 32 ", 20s))
        << "the files service's warning about the approved computer was not written";
    // Its stored approval gives it its step once its files connection proved its key.
    EXPECT_TRUE(program->waitForLog("Computer " + installation + " is one of yours from now on: you approved it", 20s));
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";
    EXPECT_NE(program->log().find("Closed a files connection: more than 32 "), std::string::npos);
}

} // namespace
} // namespace ov::persons_computer_lines_test
