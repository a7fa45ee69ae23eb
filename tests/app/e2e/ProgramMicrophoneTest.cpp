// The orvane program lends this machine's microphone: pointed at a sound server of the test's own
// whose default microphone hears a sine tone, it captures it for the computer it shows (the test
// computer sends pictures first), which prints the microphone packets it receives.

#include "app/e2e/ProgramOnSoundServer.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ov::program_microphone_test
