// The orvane program plays a computer's sound: the test computer sends a 1 kHz tone over the link,
// answering the display's clock probes meanwhile (so the display corrects its playout rate, as it
// does with any computer), and the program, pointed at a sound server of the test's own (a null
// sink), plays it there; the sink's monitor is recorded and the tone is measured in what was
// recorded: its length, its pitch in every 100 ms and its gaps.

#include "app/e2e/ProgramOnSoundServer.h"

#include "sound/integration/support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include <signal.h>

#include <sys/wait.h>

namespace ov::program_sound_test {
namespace {

using namespace std::chrono_literals;
using sound::testing::PulseTestServer;

/// The test computer's tone: 1 kHz at half of full scale, 3 s of 10 ms packets.
constexpr double sentToneAmplitude = 0.5;
constexpr double sentToneFrequency = 1'000;
constexpr int sentTonePackets = 300;
constexpr std::int64_t sentToneFrames = std::int64_t{sentTonePackets} * 480;

class ProgramSound : public e2e::ProgramOnSoundServer {
protected:
    ProgramSound() : ProgramOnSoundServer("program-sound", "there is no sound server to play on") {}
};

TEST_F(ProgramSound, TheTestComputersToneIsHeardWholeAndInTuneOnTheSoundServer) {
    PulseTestServer::Recording recording(*pulse, "ovfirst.monitor");
    ASSERT_TRUE(recording.waitUntilRecording()) << "the sink's monitor could not be recorded";
    startAdvertised();
    EXPECT_EQ(program->log().find("No sound server is reachable"), std::string::npos);

    startComputer({"--greet", "--sound", std::to_string(sentTonePackets)}, "test-computer-sound.out");
    // The test computer greets over Ethernet and agrees 16-bit samples.
    ASSERT_TRUE(program->waitForLog(" over ethernet as pcm")) << "the session did not start the computer's sound";

    // Judged on the recording alone: once a second of the tone has been heard and the sink has
    // been quiet for 200 ms after it, the tone has come and gone (a safety net of 60 s otherwise).
    const bool ended = recording.waitForSamples([](const std::vector<std::int16_t>& samples) {
        const auto heard = sound::testing::measureTone(samples, sentToneAmplitude);
        return heard.heardFrames >= 48'000 && heard.framesAfter >= 9'600;
    });
    const auto measure = sound::testing::measureTone(recording.stop(), sentToneAmplitude);
    const auto& windows = measure.windowFrequencies;
    const auto [lowest, highest] = std::minmax_element(windows.begin(), windows.end());
    std::cout << "the tone sounded " << static_cast<double>(measure.soundingFrames) / 48 << " ms of "
              << sentToneFrames / 48 << " ms, at " << (windows.empty() ? 0.0 : *lowest) << " to "
              << (windows.empty() ? 0.0 : *highest) << " Hz over " << windows.size()
              << " windows of 100 ms, level " << measure.rmsLevel << " of full scale, longest gap "
              << static_cast<double>(measure.longestGap) / 48 << " ms\n";
    const auto status = program->process().poll();
    ASSERT_FALSE(status) << "the program ended while the sound played"
                         << (status && WIFSIGNALED(*status) ? ", by signal " + std::to_string(WTERMSIG(*status)) : "");
    ASSERT_TRUE(ended) << "the tone did not reach the sound server";
    // Every frame sent plays, once, at its rate: the rate correction moves the pitch by at most
    // 1300 ppm (1.3 Hz), only silence is ever trimmed, and nothing is dropped or inserted midway.
    EXPECT_NEAR(static_cast<double>(measure.soundingFrames), static_cast<double>(sentToneFrames), 960)
        << "the tone did not last its 3 s within 20 ms";
    EXPECT_GE(windows.size(), static_cast<std::size_t>(sentTonePackets / 10 - 1));
    for (std::size_t index = 0; index < windows.size(); ++index) {
        EXPECT_NEAR(windows[index], sentToneFrequency, 2) << "in the 100 ms from " << index * 100 << " ms into the tone";
    }
    EXPECT_LE(measure.longestGap, 480) << "a gap of more than 10 ms";
    EXPECT_NEAR(measure.rmsLevel, sentToneAmplitude / std::numbers::sqrt2, 0.05);

    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not finish";
    const auto said = computer->output();
    EXPECT_NE(said.find("the display plays sound"), std::string::npos) << said;
    EXPECT_NE(said.find("sent 300 sound packets of a 1 kHz tone"), std::string::npos) << said;
    EXPECT_EQ(said.find("answered 0 clock probes"), std::string::npos) << "the display probed no clock: " << said;
}

TEST_F(ProgramSound, AComputerThatSendsOnlySoundForLongKeepsItsSessionUntilTheDisplayQuits) {
    startAdvertised();
    // 8 s of tone, and a wait for the goodbye after it: each longer than the 5 s of silence after
    // which the display closes a computer's control connection, so the computer must be heard on it
    // all along (its beats, its answers to the clock probes) while it sends sound and while it waits.
    startComputer({"--greet", "--sound", "800", "--until-goodbye"}, "test-computer-long-sound.out");
    ASSERT_TRUE(program->waitForLog(" over ethernet as pcm")) << "the session did not start the computer's sound";
    const auto sent = [&] { return computer->output().find("sent 800 sound packets") != std::string::npos; };
    for (const auto until = std::chrono::steady_clock::now() + 40s; !sent() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(sent()) << computer->output();
    // As long again as the display lets a computer be silent, and its next check after that.
    std::this_thread::sleep_for(8s);
    EXPECT_EQ(program->log().find("peerSilent"), std::string::npos) << "the display took the computer for silent";

    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(10s)) << "the program did not end after SIGTERM";
    ASSERT_TRUE(computer->waitFor(20s)) << "the test computer did not finish";
    const auto said = computer->output();
    EXPECT_NE(said.find("received goodbye: quit"), std::string::npos) << "the session did not last until the display quit: " << said;
    EXPECT_EQ(said.find("answered 0 clock probes"), std::string::npos) << said;
}

} // namespace
} // namespace ov::program_sound_test
