// The person's own computer writes its own lines and holds its place, whatever the computers beside
// it on its address have spent of that address's share. A computer approved for file sharing in an
// earlier run (its approval kept in the settings, no peer record) comes to 127.0.0.1 while more
// computers than one address may open repeat keys for stream there, holding every place that
// address has: its greeting stands approved by the stored approval of the key it states, so it is
// admitted, its lines are its own from then on, and when it sends 33 reads at once the files
// service closes its connection for having more than 32 requests and says so in the log. A
// computer approved in an earlier run to control this desktop, and for nothing else, is admitted
// beside the same crowd as soon as it greets sealed stating its key, and shows its pictures.

#include "app/e2e/ProgramOnLink.h"

#include "core/identity/Uuid.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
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
/// The computer the person allowed to control this desktop.
const std::string controllingSeed(64, 'd');
/// More than the 16 places one address holds for strangers.
constexpr int computersBeside = 20;
/// With those that stream, more than the 16 computers one address opens repeat keys for.
constexpr int computersLeaving = 10;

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
        // Reads of the longest length a read may ask for, so that 33 sent at once wait together.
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

    /// Strangers at 127.0.0.1 that spend what the address has: first some that greet and leave,
    /// together, whose lines open repeat keys of 127.0.0.1 for computers that are gone; then some
    /// that greet and stream small pictures, staying, each writing lines all along (its
    /// statistics), the first 16 holding every place of 127.0.0.1 and the others refused. One at a
    /// time, each greeted or refused before the next, so that none is closed for crowding the
    /// address's unproven connections instead. Those that stream, which the test keeps.
    std::vector<std::unique_ptr<sandbox::ChildProcess>> spendTheAddress() {
        {
            std::vector<std::unique_ptr<sandbox::ChildProcess>> leaving;
            for (int index = 0; index < computersLeaving; ++index) {
                leaving.push_back(computerOnLoopback({"--greet"}, fmt::format("leaving-{}.out", index)));
            }
            for (const auto& one : leaving) {
                EXPECT_TRUE(one->waitFor(30s)) << one->output();
            }
        }
        std::vector<std::unique_ptr<sandbox::ChildProcess>> beside;
        for (int index = 0; index < computersBeside; ++index) {
            beside.push_back(computerOnLoopback({"--greet", "--raw", "3000", "--rate", "10", "--size", "64x64"},
                                                fmt::format("beside-{}.out", index)));
            auto& one = *beside.back();
            EXPECT_TRUE(eventually(
                [&] {
                    const auto said = one.output();
                    return said.find("sent a health beat") != std::string::npos || one.poll().has_value();
                },
                30s))
                << "a computer beside it was neither greeted nor refused: " << one.output();
        }
        const auto streaming = std::ranges::count_if(beside, [](const auto& one) { return !one->poll().has_value(); });
        EXPECT_GE(streaming, 16) << "127.0.0.1 holds 16 places for strangers";
        return beside;
    }
};

TEST_F(PersonsComputerLines,
       AComputerApprovedInAnEarlierRunHoldsItsPlaceAndItsLinesBesideComputersThatSpentItsAddress) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    const auto beside = spendTheAddress();
    ASSERT_FALSE(HasFailure());

    const auto installation = Uuid::random().uuidString();
    computer = computerOnLoopback({"--sealed", "--greet", "--installation", installation, "--files", "--files-seed",
                                   approvedSeed, "--files-read", "big.bin=/dev/null", "--files-read-times", "33",
                                   "--files-reads-at-once", "33"},
                                  "approved.out");
    EXPECT_TRUE(computer->waitFor(60s)) << computer->output();
    EXPECT_NE(computer->output().find("files access allowed"), std::string::npos)
        << "the approved computer was not admitted beside the strangers: " << computer->output();
    EXPECT_TRUE(program->waitForLog("Closed a files connection: more than 32 ", 20s))
        << "the files service's warning about the approved computer was not written";
    // Its lines before its files connection proved its key are its own too.
    EXPECT_TRUE(program->waitForLog("Computer " + installation + " opened its files connection on ", 20s));
    // The proof confirms what its stored approval gave it.
    EXPECT_TRUE(program->waitForLog("Computer " + installation + " is one of yours from now on: you approved it", 20s));
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";
    const auto log = program->log();
    // The address's repeat keys were used up by the computers beside it.
    EXPECT_NE(log.find("from 127.0.0.1, whichever computers they named, were left out in the last minute: it had "
                       "opened the repeat keys one source may (for 16 computers at most)"),
              std::string::npos);
}

TEST_F(PersonsComputerLines, AComputerAllowedToControlThisDesktopInAnEarlierRunIsAdmittedBesideComputersThatHoldItsAddress) {
    program->writeProfileAllowingControlBy(controllingSeed);
    ASSERT_NO_FATAL_FAILURE(startListening());
    const auto beside = spendTheAddress();
    ASSERT_FALSE(HasFailure());

    const auto installation = Uuid::random().uuidString();
    computer = computerOnLoopback({"--sealed", "--greet", "--installation", installation, "--identity-seed",
                                   controllingSeed, "--raw", "30", "--rate", "10", "--size", "64x64"},
                                  "allowed-to-control.out");
    EXPECT_TRUE(computer->waitFor(60s)) << computer->output();
    EXPECT_NE(computer->output().find("sent 30 raw frames"), std::string::npos)
        << "the computer allowed to control this desktop was not admitted beside the strangers: "
        << computer->output();
    EXPECT_TRUE(program->waitForLog("Computer " + installation + " ", 20s)) << "none of its lines was written";
}

} // namespace
} // namespace ov::persons_computer_lines_test
