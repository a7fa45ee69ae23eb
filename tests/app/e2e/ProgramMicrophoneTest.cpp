// The orvane program lends this machine's microphone: pointed at a sound server of the test's own
// whose default microphone hears a sine tone, it captures it for the computer it shows (the test
// computer sends pictures first), which prints the microphone packets it receives. A computer that
// stops reading for a while gets little of it late: the rest is dropped, counted and its gap told.

#include "app/e2e/ProgramOnSoundServer.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>

namespace ov::program_microphone_test {
namespace {

using namespace std::chrono_literals;

constexpr int microphonePacketsWanted = 50;

class ProgramMicrophone : public e2e::ProgramOnSoundServer {
protected:
    ProgramMicrophone() : ProgramOnSoundServer("program-microphone", "there is no microphone to lend") {}

    void SetUp() override {
        ProgramOnSoundServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The default microphone hears the first sink, where a sine tone plays.
        ASSERT_EQ(pulse->run({"pactl", "set-default-source", "ovmic"}), 0);
        ASSERT_EQ(pulse->run({"pactl", "load-module", "module-sine", "sink=ovfirst", "frequency=440"}), 0);
    }
};

TEST_F(ProgramMicrophone, TheTestComputerHearsThisMachinesMicrophone) {
    startAdvertised();

    startComputer({"--greet", "--raw", "30", "--size", "320x240", "--rate", "30", "--microphone",
                   std::to_string(microphonePacketsWanted)},
                  "test-computer-microphone.out");
    ASSERT_TRUE(computer->waitFor(60s)) << "the test computer did not finish";
    const auto said = computer->output();
    // Each packet carries what the microphone captured since the last one: at most 5 ms (480 bytes)
    // of 16-bit mono samples, whole samples only.
    const std::regex packet("received microphone packet [0-9]+ of ([0-9]+) bytes");
    int packets = 0;
    for (auto line = std::sregex_iterator(said.begin(), said.end(), packet); line != std::sregex_iterator(); ++line) {
        const int bytes = std::stoi((*line)[1].str());
        EXPECT_TRUE(bytes > 0 && bytes <= 480 && bytes % 2 == 0) << bytes;
        ++packets;
    }
    EXPECT_EQ(packets, microphonePacketsWanted) << said;
    EXPECT_EQ(program->log().find("no microphone to capture"), std::string::npos);
}

// A computer that stops reading the microphone for 3 s, holding at most 8 KiB unread, gets few
// packets late afterwards: what the display held for it is a few packets, the rest were dropped and
// counted, and the packet after the gap is flagged.
TEST_F(ProgramMicrophone, aComputerThatStallsForThreeSecondsGetsAtMost24PacketsLateAndHearsOfTheGap) {
    startAdvertised();
    startComputer({"--greet", "--raw", "30", "--size", "320x240", "--rate", "30", "--microphone", "400",
                   "--microphone-receive-window", "8192", "--microphone-stall", "3"},
                  "test-computer-microphone-stall.out");
    ASSERT_TRUE(computer->waitFor(60s)) << "the test computer did not finish";
    const auto said = computer->output();
    const std::regex summary("after the stall: ([0-9]+) of ([0-9]+) packets more than 200 ms old, the oldest ([0-9]+) "
                             "ms old, ([0-9]+) discontinuous, ([0-9]+) sequence jumps");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(said, found, summary)) << said;
    std::cout << "the test computer, " << found[0].str() << "\n";
    const int late = std::stoi(found[1].str());
    EXPECT_LE(late, 24) << "packets more than 200 ms old after the stall (the oldest " << found[3].str() << " ms)";
    EXPECT_GE(std::stoi(found[4].str()), 1) << "no packet after the gap was flagged discontinuous";
    EXPECT_GE(std::stoi(found[5].str()), 1) << "no packet was dropped: the sequence never jumped";

    // The statistics count what was dropped.
    const std::regex statistics("stream=microphone [^\n]* dropped=([0-9]+)");
    int dropped = 0;
    sandbox::eventually(
        [&] {
            const auto log = program->log();
            for (auto line = std::sregex_iterator(log.begin(), log.end(), statistics); line != std::sregex_iterator();
                 ++line) {
                dropped = std::max(dropped, std::stoi((*line)[1].str()));
            }
            return dropped > 0;
        },
        15s);
    EXPECT_GT(dropped, 0) << "no statistics line counted the dropped packets:\n" << program->log();
}

} // namespace
} // namespace ov::program_microphone_test
