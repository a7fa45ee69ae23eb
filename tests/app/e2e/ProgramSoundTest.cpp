// The orvane program plays a computer's sound: the test computer sends a 1 kHz tone over the link,
// and the program, pointed at a sound server of the test's own (a null sink), plays it there; the
// sink's monitor is recorded and the tone is measured in what was recorded.

#include "app/e2e/ProgramOnSoundServer.h"

#include "sound/integration/support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ov::program_sound_test {
namespace {

using namespace std::chrono_literals;
using sound::testing::PulseTestServer;

/// The test computer's tone: 1 kHz at half of full scale, 3 s of 10 ms packets.
constexpr double sentToneAmplitude = 0.5;
constexpr int sentTonePackets = 300;
constexpr std::int64_t sentToneFrames = std::int64_t{sentTonePackets} * 480;

class ProgramSound : public e2e::ProgramOnSoundServer {
protected:
    ProgramSound() : ProgramOnSoundServer("program-sound", "there is no sound server to play on") {}
};

TEST_F(ProgramSound, TheTestComputersToneIsHeardOnTheSoundServer) {
    PulseTestServer::Recording recording(*pulse, "ovfirst.monitor");
    ASSERT_TRUE(recording.waitUntilRecording()) << "the sink's monitor could not be recorded";
    startAdvertised();
    EXPECT_EQ(program->log().find("No sound server is reachable"), std::string::npos);

    startComputer({"--greet", "--sound", std::to_string(sentTonePackets)}, "test-computer-sound.out");
    ASSERT_TRUE(program->waitForLog(" plays from ")) << "the session did not start the computer's sound";

    // Judged on the recording alone: once a second of the tone has been heard and the sink has
    // been quiet for 200 ms after it, the tone has come and gone (a safety net of 60 s otherwise).
    const bool ended = recording.waitForSamples([](const std::vector<std::int16_t>& samples) {
        const auto heard = sound::testing::measureTone(samples, sentToneAmplitude);
        return heard.heardFrames >= 48'000 && heard.framesAfter >= 9'600;
    });
    const auto measure = sound::testing::measureTone(recording.stop(), sentToneAmplitude);
    std::cout << "heard " << measure.heardFrames << " of " << sentToneFrames << " frames of the tone at "
              << measure.frequency << " Hz, level " << measure.rmsLevel << " of full scale, longest gap "
              << measure.longestGap << " frames\n";
    ASSERT_TRUE(ended) << "the tone did not reach the sound server";
    EXPECT_NEAR(measure.frequency, 1'000, 10);
    EXPECT_NEAR(measure.rmsLevel, sentToneAmplitude / std::numbers::sqrt2, 0.05);
    // The playout starts after a margin and may trim its queue, but most of the tone plays.
    EXPECT_GE(measure.heardFrames, sentToneFrames / 2);
    EXPECT_LE(measure.heardFrames, sentToneFrames);

    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not finish";
    const auto said = computer->output();
    EXPECT_NE(said.find("the display plays sound"), std::string::npos) << said;
    EXPECT_NE(said.find("sent 300 sound packets of a 1 kHz tone"), std::string::npos) << said;
}

} // namespace
} // namespace ov::program_sound_test
