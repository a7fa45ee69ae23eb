#include "PulseTestServer.h"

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

std::vector<std::int16_t> stereoTone(double frequency, std::int64_t frames) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double value = toneAmplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / 48'000);
        samples[static_cast<std::size_t>(i) * 2] = static_cast<std::int16_t>(std::lround(value));
        samples[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

std::span<const std::uint8_t> bytesOf(const std::vector<std::int16_t>& samples) {
    return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2};
}

struct ToneMeasure {
    std::int64_t soundingFrames = 0;
    double frequency = 0;
    double rmsLevel = 0; // of full scale
    std::int64_t longestGap = 0;
};

// Reads the left channel between the first and last sample that is clearly sounding.
ToneMeasure measureTone(const std::vector<std::int16_t>& stereo) {
    ToneMeasure measure;
    const double loud = 0.1 * toneAmplitude * 32767;
    const double quiet = 0.02 * toneAmplitude * 32767;
    const std::int64_t frames = static_cast<std::int64_t>(stereo.size() / 2);
    auto left = [&](std::int64_t i) { return static_cast<double>(stereo[static_cast<std::size_t>(i) * 2]); };
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (std::abs(left(i)) > loud) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    if (first < 0) {
        return measure;
    }
    measure.soundingFrames = last - first + 1;
    std::int64_t crossings = 0;
    std::int64_t firstCrossing = -1;
    std::int64_t lastCrossing = -1;
    std::int64_t gap = 0;
    double energy = 0;
    for (std::int64_t i = first + 1; i <= last; ++i) {
        if (left(i - 1) < 0 && left(i) >= 0) {
            firstCrossing = firstCrossing < 0 ? i : firstCrossing;
            lastCrossing = i;
            ++crossings;
        }
        gap = std::abs(left(i)) < quiet ? gap + 1 : 0;
        measure.longestGap = std::max(measure.longestGap, gap);
        energy += left(i) * left(i);
    }
    if (crossings > 1) {
        measure.frequency = static_cast<double>(crossings - 1) * 48'000 / static_cast<double>(lastCrossing - firstCrossing);
    }
    measure.rmsLevel = std::sqrt(energy / static_cast<double>(measure.soundingFrames)) / 32767;
    return measure;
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

    std::unique_ptr<SoundPlayer> preparedPlayer() {
        PulseSoundPlayerFactory factory(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
        auto player = factory.makePlayer();
        player->prepare(SoundFormat::wire, delivery.get_executor(), output);
        return player;
    }

    // Safety net only: waits for a condition that holds within a fraction of this on an idle machine.
    template <class Condition>
    static bool waitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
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
    auto player = preparedPlayer();
    const auto tone = stereoTone(1'000, 48'000);
    ASSERT_EQ(player->write(bytesOf(tone), 48'000, 1'000), 48'000);
    player->markSilence();
    player->startOutput();
    ASSERT_TRUE(waitFor([&] {
        const auto reading = player->reading();
        return reading.render && reading.render->position >= 1'000 + 48'000 + 48'000;
    }));
    const SoundPlayerReading reading = player->reading();
    EXPECT_EQ(reading.queuedFrames, 0);
    EXPECT_EQ(reading.counters, SoundPlayerCounters{});
    EXPECT_GE(reading.render->presentationLatency, TimeSpan::zero);
    player->close();
    const ToneMeasure measure = measureTone(recording.stop());
    EXPECT_NEAR(static_cast<double>(measure.soundingFrames), 48'000, 480);
    EXPECT_NEAR(measure.frequency, 1'000, 2);
    EXPECT_NEAR(measure.rmsLevel, toneAmplitude / std::numbers::sqrt2, 0.03);
    EXPECT_LT(measure.longestGap, 24);
    EXPECT_TRUE(output->received().empty());
}

TEST_F(PulsePlayerIntegration, HalfVolumeHalvesTheLevel) {
    PulseTestServer::Recording recording(server, "ovfirst.monitor");
    auto player = preparedPlayer();
    player->setVolume(SoundVolume(500'000, false));
    const auto tone = stereoTone(1'000, 24'000);
    player->write(bytesOf(tone), 24'000, 0);
    player->markSilence();
    player->startOutput();
    ASSERT_TRUE(waitFor([&] { return player->reading().render.value_or(SoundRenderPoint{}).position >= 24'000 + 48'000; }));
    player->close();
    EXPECT_NEAR(measureTone(recording.stop()).rmsLevel, toneAmplitude / 2 / std::numbers::sqrt2, 0.02);
}

TEST_F(PulsePlayerIntegration, RunningDryIsAnUnderrunUnlessTheStreamWasMarkedSilent) {
    auto player = preparedPlayer();
    const auto tone = stereoTone(440, 4'800);
    player->write(bytesOf(tone), 4'800, 0);
    player->startOutput();
    ASSERT_TRUE(waitFor([&] { return player->reading().counters.underruns >= 1; }));
    player->flush();
    player->write(bytesOf(tone), 4'800, player->reading().render->position + 4'800);
    player->markSilence();
    const std::int64_t underruns = player->reading().counters.underruns;
    const std::int64_t end = player->reading().render->position + 4'800 * 3;
    ASSERT_TRUE(waitFor([&] { return player->reading().render->position >= end; }));
    EXPECT_EQ(player->reading().counters.underruns, underruns);
}

TEST_F(PulsePlayerIntegration, AStreamMovedToAnotherDeviceIsReportedAsReconfigured) {
    auto player = preparedPlayer();
    const auto tone = stereoTone(440, 48'000);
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
