// The orvane program plays a computer's sound: the test computer sends a 1 kHz tone over the link,
// answering the display's clock probes meanwhile (so the display corrects its playout rate, as it
// does with any computer), and the program, pointed at a sound server of the test's own (a null
// sink), plays it there; the sink's monitor is recorded and the tone is measured in what was
// recorded: its length, its pitch in every 100 ms, its gaps and where its phase broke, from a sink that
// runs and from one that starts from suspension.

#include "app/e2e/ProgramOnSoundServer.h"

#include "sound/integration/support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
/// The half second flagged silent that follows it.
constexpr int sentQuietPackets = 50;

/// The sound statistics the program logged for its one sound stream, added up over its windows.
struct LoggedSound {
    std::int64_t packets = 0;
    std::int64_t late = 0;
    std::int64_t underruns = 0;
    std::int64_t trims = 0;
    std::int64_t inserts = 0;
};

LoggedSound loggedSound(const std::string& log) {
    LoggedSound sum;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" stream=sound ") == std::string::npos) {
            continue;
        }
        const auto field = [&](const std::string& key) -> std::int64_t {
            const auto at = line.find(" " + key + "=");
            return at == std::string::npos ? 0 : std::atoll(line.c_str() + at + key.size() + 2);
        };
        sum.packets += field("packets");
        sum.late += field("late");
        sum.underruns += field("underruns");
        sum.trims += field("trims");
        sum.inserts += field("inserts");
    }
    return sum;
}

class ProgramSound : public e2e::ProgramOnSoundServer {
protected:
    ProgramSound() : ProgramOnSoundServer("program-sound", "there is no sound server to play on") {}

    /// The test computer's tone played by the program and measured in the sink's recording. With
    /// `resumesAfter`, the sink is suspended before the tone and resumed that long after the
    /// program's stream has started playing, as a sound server does whose device takes that long
    /// to open (an idle desktop's suspended sink, a headset waking up).
    void playsTheToneWhole(std::optional<std::chrono::milliseconds> resumesAfter) {
        PulseTestServer::Recording recording(*pulse, "ovfirst.monitor");
        ASSERT_TRUE(recording.waitUntilRecording()) << "the sink's monitor could not be recorded";
        startAdvertised();
        EXPECT_EQ(program->log().find("No sound server is reachable"), std::string::npos);
        if (resumesAfter) {
            ASSERT_TRUE(pulse->suspend("ovfirst", true));
        }

        startComputer({"--greet", "--sound", std::to_string(sentTonePackets), "--until-goodbye"},
                      "test-computer-sound.out");
        // The test computer greets over Ethernet and agrees 16-bit samples.
        ASSERT_TRUE(program->waitForLog(" over ethernet as pcm")) << "the session did not start the computer's sound";
        if (resumesAfter) {
            ASSERT_TRUE(pulse->waitForPlayingStream()) << "the program's sound never started playing";
            std::this_thread::sleep_for(*resumesAfter);
            ASSERT_TRUE(pulse->suspend("ovfirst", false));
        }

        // Judged on the recording alone: once a second of the tone has been heard and the sink has
        // been quiet for 200 ms after it, the tone has come and gone (a safety net of 60 s otherwise).
        const bool ended = recording.waitForSamples([](const std::vector<std::int16_t>& samples) {
            const auto heard = sound::testing::measureTone(samples, sentToneAmplitude);
            return heard.heardFrames >= 48'000 && heard.framesAfter >= 9'600;
        });
        const auto measure = sound::testing::measureTone(recording.stop(), sentToneAmplitude);
        // The sound connection stays open: the statistics of every packet sent are logged within
        // a statistics period (a safety net of 20 s).
        for (const auto until = std::chrono::steady_clock::now() + 20s;
             loggedSound(program->log()).packets < sentTonePackets + sentQuietPackets &&
             std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(100ms);
        }
        const LoggedSound logged = loggedSound(program->log());
        const auto& windows = measure.windowFrequencies;
        const auto [lowest, highest] = std::minmax_element(windows.begin(), windows.end());
        std::cout << "the tone sounded " << static_cast<double>(measure.soundingFrames) / 48 << " ms of "
                  << sentToneFrames / 48 << " ms, at " << (windows.empty() ? 0.0 : *lowest) << " to "
                  << (windows.empty() ? 0.0 : *highest) << " Hz over " << windows.size()
                  << " windows of 100 ms, level " << measure.rmsLevel << " of full scale, longest gap "
                  << static_cast<double>(measure.longestGap) / 48 << " ms, " << measure.phaseJumps.size()
                  << " phase jumps";
        for (const auto jump : measure.phaseJumps) {
            std::cout << " " << static_cast<double>(jump) / 48 << " ms";
        }
        std::cout << "; the program counted " << logged.packets << " packets, " << logged.late << " late, "
                  << logged.underruns << " underruns, " << logged.trims << " trims, " << logged.inserts
                  << " inserts\n";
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
        // Where the playout settles on its timeline, in the first 20 ms, it may still move.
        for (const auto jump : measure.phaseJumps) {
            EXPECT_LT(jump, 960) << "the tone's phase jumped " << static_cast<double>(jump) / 48 << " ms into it";
        }
        EXPECT_LE(measure.longestGap, 480) << "a gap of more than 10 ms";
        EXPECT_NEAR(measure.rmsLevel, sentToneAmplitude / std::numbers::sqrt2, 0.05);

        ::kill(program->pid(), SIGTERM);
        ASSERT_TRUE(program->waitForEnd(10s)) << "the program did not end after SIGTERM";
        ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not finish";
        const auto said = computer->output();
        EXPECT_NE(said.find("the display plays sound"), std::string::npos) << said;
        EXPECT_NE(said.find("sent 300 sound packets of a 1 kHz tone"), std::string::npos) << said;
        EXPECT_EQ(said.find("answered 0 clock probes"), std::string::npos) << "the display probed no clock: " << said;
        EXPECT_NE(said.find("received goodbye: quit"), std::string::npos) << said;
    }
};

TEST_F(ProgramSound, TheTestComputersToneIsHeardWholeAndInTuneOnTheSoundServer) { playsTheToneWhole(std::nullopt); }

// The sink takes half a second to run after the program's stream started: the program waits for
// it, and the tone starts that much later, whole, instead of losing what was late.
TEST_F(ProgramSound, TheToneIsHeardWholeWhenTheSinkStartsFromSuspension) { playsTheToneWhole(500ms); }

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

/// The sound states the test computer printed, in order ("ready on other", "failed on other", …).
std::vector<std::string> statedSound(const std::string& said) {
    std::vector<std::string> states;
    const std::string prefix = "the display states its sound ";
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) {
            states.push_back(line.substr(prefix.size()));
        }
    }
    return states;
}

// A player that fails is the computer's to know until this machine's output changes: every sink
// goes away, the one played on last, and the program's player fails; once a new sink is the output
// the computer is told once that sound plays again (a failure kept would still say "failed"), and
// the same sink picked again tells it nothing more. The computer keeps its session although the
// display closed its sound connection.
TEST_F(ProgramSound, AComputerToldItsSoundFailedHearsItPlaysAgainOnceTheOutputChanges) {
    startAdvertised();
    startComputer({"--greet", "--sound", "800", "--until-goodbye"}, "test-computer-sound-failure.out");
    ASSERT_TRUE(program->waitForLog(" over ethernet as pcm")) << "the session did not start the computer's sound";
    ASSERT_TRUE(pulse->waitForPlayingStream()) << "the program's sound never started playing";
    // Every output device goes away, the one played on last, and the server ends the program's
    // stream with it: there is nowhere left to play.
    std::istringstream modules(pulse->output({"pactl", "list", "short", "modules"}));
    std::string idle;
    std::string playedOn;
    for (std::string line; std::getline(modules, line);) {
        if (line.find("sink_name=ovsecond") != std::string::npos) {
            idle = line.substr(0, line.find('\t'));
        } else if (line.find("sink_name=ovfirst") != std::string::npos) {
            playedOn = line.substr(0, line.find('\t'));
        }
    }
    ASSERT_FALSE(idle.empty() || playedOn.empty()) << "the sinks are not listed";
    ASSERT_EQ(pulse->run({"pactl", "unload-module", idle}), 0);
    ASSERT_EQ(pulse->run({"pactl", "unload-module", playedOn}), 0);
    ASSERT_TRUE(program->waitForLog(" cannot play: ")) << "the program did not take the stream's end for a failure";
    std::this_thread::sleep_for(1s);
    // A new device is plugged in and picked; then picked again.
    ASSERT_EQ(pulse->run({"pactl", "load-module", "module-null-sink", "sink_name=ovthird", "rate=48000", "channels=2"}),
              0);
    ASSERT_EQ(pulse->run({"pactl", "set-default-sink", "ovthird"}), 0);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(pulse->run({"pactl", "set-default-sink", "ovthird"}), 0);
    std::this_thread::sleep_for(1s);

    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(10s)) << "the program did not end after SIGTERM";
    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not finish";
    const auto said = computer->output();
    const auto states = statedSound(said);
    std::cout << "the computer was told its sound:";
    for (const auto& state : states) {
        std::cout << " [" << state << "]";
    }
    std::cout << "\n";
    // The failure and the loss of every output reach the program in either order, so the computer
    // hears "failed" or "noOutput" first; whichever it heard, the new device clears the failure:
    // it hears once that sound plays, and nothing when the same device is picked again.
    ASSERT_FALSE(states.empty()) << said;
    const auto lastNotReady = std::find_if(states.rbegin(), states.rend(),
                                           [](const std::string& state) { return !state.starts_with("ready"); });
    ASSERT_NE(lastNotReady, states.rend()) << "never told the sound stopped: " << said;
    EXPECT_TRUE(lastNotReady->starts_with("failed") || lastNotReady->starts_with("noOutput")) << said;
    EXPECT_EQ(lastNotReady - states.rbegin(), 1) << "not told once that sound plays again: " << said;
    EXPECT_NE(said.find("received goodbye: quit"), std::string::npos) << said;
}

} // namespace
} // namespace ov::program_sound_test

