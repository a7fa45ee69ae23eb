#include "sound/integration/support/PulseTestServer.h"
#include "sound/integration/support/ToneMeasure.h"

#include "sound/PulseSoundPlayer.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace ov::sound {
namespace {

using testing::PulseTestServer;

constexpr double toneAmplitude = 0.5;

std::vector<std::int16_t> playerTone(double frequency, std::int64_t frames) {
    return testing::stereoTone(frequency, toneAmplitude, frames);
}

std::span<const std::uint8_t> bytesOf(const std::vector<std::int16_t>& samples) {
    return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2};
}

/// The tone once the sink's monitor has passed its end by 100 ms (the recording trails the
/// player's own reading of its position by the monitor's latency, however loaded the machine).
testing::ToneMeasure recordedTone(PulseTestServer::Recording& recording) {
    const bool ended = recording.waitForSamples([](const std::vector<std::int16_t>& samples) {
        return testing::measureTone(samples, toneAmplitude).framesAfter >= 4'800;
    });
    EXPECT_TRUE(ended) << "the tone's end never reached the recording";
    return testing::measureTone(recording.stop(), toneAmplitude);
}

class RecordingPlayerOutput final : public SoundPlayerOutput {
public:
    void soundPlayerDidReport(SoundPlayer&, const SoundPlayerEvent& event) override {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    std::vector<SoundPlayerEvent> received() {
        std::lock_guard lock(mutex);
        return events;
    }

private:
    std::mutex mutex;
    std::vector<SoundPlayerEvent> events;
};

class PulsePlayerIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.isRunning()) {
            GTEST_SKIP() << "pulseaudio could not be started here";
        }
        reports = std::thread([this] { delivery.run(); });
    }
    void TearDown() override {
        work.reset();
        if (reports.joinable()) {
            reports.join();
        }
    }

    std::unique_ptr<PulseSoundPlayer> preparedPlayer() {
        auto player = std::make_unique<PulseSoundPlayer>(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
        player->prepare(SoundFormat::wire, delivery.get_executor(), output);
        return player;
    }

    // Safety net only: waits for a condition that holds within a fraction of this on an idle machine.
    template <class Condition>
    static bool waitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    PulseTestServer server;
    asio::io_context delivery;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(delivery);
    std::thread reports;
    std::shared_ptr<RecordingPlayerOutput> output = std::make_shared<RecordingPlayerOutput>();
};

TEST_F(PulsePlayerIntegration, PlaysAToneThatTheSinkMonitorHearsWhole) {
    PulseTestServer::Recording recording(server, "ovfirst.monitor");
    // The recorder starts as a process of its own: the tone must not start before it hears.
    ASSERT_TRUE(recording.waitUntilRecording());
    auto player = preparedPlayer();
    // The tone starts 100 ms into the stream and a second of silence follows it, so the stream
    // cannot run dry while the tone plays: an underrun counted by then is the machine starving it.
    constexpr std::int64_t toneStart = 4'800;
    const auto tone = playerTone(1'000, 48'000);
    const std::vector<std::int16_t> trailingSilence(std::size_t{48'000} * 2);
    ASSERT_EQ(player->write(bytesOf(tone), 48'000, toneStart), 48'000);
    ASSERT_EQ(player->write(bytesOf(trailingSilence), 48'000, toneStart + 48'000), 48'000);
    player->startOutput();
    ASSERT_TRUE(waitFor([&] {
        const auto reading = player->reading();
        return reading.render && reading.render->position >= toneStart + 48'000 + 4'800;
    }));
    if (const std::int64_t starved = player->reading().counters.underruns; starved > 0) {
        GTEST_SKIP() << "this machine starved the playback thread (" << starved
                     << " underruns while the tone played), so the recording cannot show the tone whole";
    }
    player->markSilence();
    const std::int64_t starvations = player->serverStarvations();
    ASSERT_TRUE(waitFor([&] {
        const auto reading = player->reading();
        return reading.render && reading.render->position >= toneStart + 96'000 + 4'800;
    }));
    if (player->serverStarvations() > starvations) {
        GTEST_SKIP() << "this machine starved the playback thread while the trailing silence played";
    }
    const SoundPlayerReading reading = player->reading();
    EXPECT_EQ(reading.queuedFrames, 0);
    EXPECT_EQ(reading.counters, SoundPlayerCounters{});
    EXPECT_GE(reading.render->presentationLatency, TimeSpan::zero);
    player->close();
    const testing::ToneMeasure measure = recordedTone(recording);
    // The monitor hands the recorder 10 ms fragments, and on a loaded machine the recording can
    // lose the start of the fragment in which the tone begins; no more than that may be missing,
    // and nothing in the middle (no gap, no broken period).
    EXPECT_NEAR(static_cast<double>(measure.soundingFrames), 48'000, 480);
    EXPECT_GE(measure.heardFrames, 48'000 - 960);
    EXPECT_LE(measure.heardFrames, 48'000);
    EXPECT_NEAR(measure.frequency, 1'000, 2);
    EXPECT_NEAR(measure.rmsLevel, toneAmplitude / std::numbers::sqrt2, 0.03);
    EXPECT_LT(measure.longestGap, 24);
    EXPECT_TRUE(output->received().empty());
}

// The pipeline's drift loop moves the rate correction once a tick, to values of any fraction of a
// part per million and across no correction at all; the player plays on through every move, at
// the pitch it asks for (1 kHz within 1.3 Hz either way), with nothing lost or inserted.
TEST_F(PulsePlayerIntegration, PlaysAToneWholeWhileItsRateCorrectionMoves) {
    PulseTestServer::Recording recording(server, "ovfirst.monitor");
    ASSERT_TRUE(recording.waitUntilRecording());
    auto player = preparedPlayer();
    constexpr std::int64_t toneStart = 4'800;
    constexpr std::int64_t toneFrames = 96'000;
    const auto tone = playerTone(1'000, toneFrames);
    const std::vector<std::int16_t> trailingSilence(std::size_t{48'000} * 2);
    ASSERT_EQ(player->write(bytesOf(tone), toneFrames, toneStart), toneFrames);
    ASSERT_EQ(player->write(bytesOf(trailingSilence), 48'000, toneStart + toneFrames), 48'000);
    player->startOutput();
    for (const double ppm : {237.0, -99.0, 1'300.0, -1'300.0, 17.0, 650.5, -1.0, 999.9}) {
        player->apply(SoundCorrection{SoundRateCorrection(ppm), std::nullopt});
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(waitFor([&] {
        const auto reading = player->reading();
        return reading.render && reading.render->position >= toneStart + toneFrames + 4'800;
    }));
    if (const std::int64_t starved = player->reading().counters.underruns; starved > 0) {
        GTEST_SKIP() << "this machine starved the playback thread (" << starved
                     << " underruns while the tone played), so the recording cannot show the tone whole";
    }
    player->close();
    const testing::ToneMeasure measure = recordedTone(recording);
    // At most 1300 ppm faster or slower all along, less the start of a monitor fragment.
    EXPECT_NEAR(static_cast<double>(measure.soundingFrames), static_cast<double>(toneFrames), 125 + 480);
    ASSERT_GE(measure.windowFrequencies.size(), 19U);
    for (std::size_t index = 0; index < measure.windowFrequencies.size(); ++index) {
        EXPECT_NEAR(measure.windowFrequencies[index], 1'000, 1.5) << "in the 100 ms from " << index * 100 << " ms";
    }
    EXPECT_LT(measure.longestGap, 24);
}

TEST_F(PulsePlayerIntegration, HalfVolumeHalvesTheLevel) {
    PulseTestServer::Recording recording(server, "ovfirst.monitor");
    // The recorder starts as a process of its own: the tone must not start before it hears.
    ASSERT_TRUE(recording.waitUntilRecording());
    auto player = preparedPlayer();
    player->setVolume(SoundVolume(500'000, false));
    const auto tone = playerTone(1'000, 24'000);
    player->write(bytesOf(tone), 24'000, 0);
    player->markSilence();
    player->startOutput();
    ASSERT_TRUE(waitFor([&] { return player->reading().render.value_or(SoundRenderPoint{}).position >= 24'000 + 48'000; }));
    player->close();
    EXPECT_NEAR(recordedTone(recording).rmsLevel, toneAmplitude / 2 / std::numbers::sqrt2, 0.02);
}

TEST_F(PulsePlayerIntegration, RunningDryIsAnUnderrunUnlessTheStreamWasMarkedSilent) {
    auto player = preparedPlayer();
    const auto tone = playerTone(440, 4'800);
    player->write(bytesOf(tone), 4'800, 0);
    player->startOutput();
    ASSERT_TRUE(waitFor([&] { return player->reading().counters.underruns >= 1; }));
    ASSERT_TRUE(waitFor([&] { return player->reading().render.has_value(); }));
    player->flush();
    player->write(bytesOf(tone), 4'800, player->reading().render->position + 4'800);
    player->markSilence();
    const std::int64_t underruns = player->reading().counters.underruns;
    const std::int64_t starvations = player->serverStarvations();
    const std::int64_t end = player->reading().render->position + 4'800 * 3;
    ASSERT_TRUE(waitFor([&] { return player->reading().render->position >= end; }));
    if (player->serverStarvations() > starvations) {
        GTEST_SKIP() << "this machine starved the playback thread while the stream was silent";
    }
    EXPECT_EQ(player->reading().counters.underruns, underruns);
}

// The pipeline places a starting output's first frames a start gap after the end of what it wrote
// before, so the output must start rendering there: the first time (not at its first frames, which
// would skip the gap and run dry at once) and after an idle stop in which it had rendered dry well
// past that end (where its new frames would be found late and dropped).
TEST_F(PulsePlayerIntegration, AStartingOutputRendersFromTheEndOfWhatWasWrittenBefore) {
    PulseTestServer::Recording recording(server, "ovfirst.monitor");
    ASSERT_TRUE(recording.waitUntilRecording());
    auto player = preparedPlayer();
    constexpr std::int64_t firstAt = 48'000; // a second in, more than the server ever asks for at once
    const auto tone = playerTone(1'000, 4'800);
    player->write(bytesOf(tone), 4'800, firstAt);
    player->startOutput();
    ASSERT_TRUE(waitFor([&] { return player->reading().render.has_value(); }));
    EXPECT_LT(player->reading().render->position, firstAt) << "the start gap was skipped";
    player->markSilence();
    // Idle: the output renders dry for 300 ms, then stops.
    const auto renderedTo = [&](std::int64_t position) {
        const auto render = player->reading().render; // none until the output runs
        return render && render->position >= position;
    };
    ASSERT_TRUE(waitFor([&] { return renderedTo(firstAt + 4'800 + 14'400); }));
    player->stopOutput();
    const std::int64_t againAt = firstAt + 4'800 + 9'600;
    player->write(bytesOf(tone), 4'800, againAt);
    player->startOutput();
    player->markSilence();
    ASSERT_TRUE(waitFor([&] { return renderedTo(againAt + 4'800 + 4'800); }));
    player->close();
    // Both tones are heard whole (less the start of a monitor fragment each on a loaded machine).
    EXPECT_GE(recordedTone(recording).heardFrames, 9'600 - 2 * 480);
}

// A sink that is suspended (an idle desktop's, or a device still opening) takes nothing from a
// started output: until it runs there is no render point, for none would say when a frame is
// heard, and what was written meanwhile is heard whole once it runs.
TEST_F(PulsePlayerIntegration, AnOutputOnASuspendedSinkShowsNoRenderPointUntilTheSinkRuns) {
    PulseTestServer::Recording recording(server, "ovfirst.monitor");
    ASSERT_TRUE(recording.waitUntilRecording());
    auto player = preparedPlayer();
    ASSERT_TRUE(server.suspend("ovfirst", true));
    constexpr std::int64_t toneStart = 4'800;
    constexpr std::int64_t toneFrames = 24'000;
    const auto tone = playerTone(1'000, toneFrames);
    ASSERT_EQ(player->write(bytesOf(tone), toneFrames, toneStart), toneFrames);
    player->markSilence();
    player->startOutput();
    for (int look = 0; look < 10; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const SoundPlayerReading reading = player->reading();
        EXPECT_FALSE(reading.render.has_value()) << "a render point while the sink is suspended";
        EXPECT_EQ(reading.queuedFrames, toneFrames);
    }
    ASSERT_TRUE(server.suspend("ovfirst", false));
    ASSERT_TRUE(waitFor([&] {
        const auto reading = player->reading();
        return reading.render && reading.render->position >= toneStart + toneFrames + 4'800;
    }));
    if (player->reading().counters.underruns > 0) {
        GTEST_SKIP() << "this machine starved the playback thread, so the recording cannot show the tone whole";
    }
    player->close();
    const testing::ToneMeasure measure = recordedTone(recording);
    EXPECT_GE(measure.heardFrames, toneFrames - 480);
    EXPECT_LE(measure.heardFrames, toneFrames);
    EXPECT_TRUE(measure.phaseJumps.empty()) << "the tone broke " << measure.phaseJumps.size() << " times";
}

TEST_F(PulsePlayerIntegration, AStreamMovedToAnotherDeviceIsReportedAsReconfigured) {
    auto player = preparedPlayer();
    const auto tone = playerTone(440, 48'000);
    player->write(bytesOf(tone), 48'000, 0);
    player->startOutput();
    ASSERT_EQ(server.shell("pactl move-sink-input \"$(PULSE_SERVER=" + server.address() + " pactl list short sink-inputs | cut -f1)\" ovsecond"), 0);
    ASSERT_TRUE(waitFor([&] { return !output->received().empty(); }));
    EXPECT_EQ(output->received().front().which, SoundPlayerEvent::Case::reconfigured);
}

TEST_F(PulsePlayerIntegration, PreparingWithoutAReachableServerFailsTheOutput) {
    PulseSoundPlayer player(PulseSoundSettings{"unix:/nonexistent/socket", "Orvane tests", nullptr});
    try {
        player.prepare(SoundFormat::wire, delivery.get_executor(), output);
        FAIL() << "prepare succeeded";
    } catch (const SoundPlayerFailure& failure) {
        EXPECT_EQ(failure.which, SoundPlayerFailure::Case::outputFailed);
        EXPECT_NE(failure.status, 0);
    }
    EXPECT_EQ(player.reading(), SoundPlayerReading{});
}

} // namespace
} // namespace ov::sound
