#include "sound/integration/support/PulseTestServer.h"

#include "sound/PulseMicrophonePresence.h"
#include "sound/PulseMicrophoneSource.h"
#include "sound/PulseSoundServices.h"
#include "sound/PulseSoundPlayer.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace ov::sound {
namespace {

using testing::PulseTestServer;

class CollectingMicrophoneOutput final : public MicrophoneSourceOutput {
public:
    void microphoneSourceDidDrain(MicrophoneSource&, const SoundChunk& chunk) override {
        samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
        largestChunk = std::max(largestChunk, chunk.frames);
        firstFrameTimes.push_back(chunk.firstFrameTime);
    }
    void microphoneSourceDidFail(MicrophoneSource&, const MicrophoneSourceFailure&) override { ++failures; }

    std::vector<float> samples;
    std::int64_t largestChunk = 0;
    std::vector<MonotonicInstant> firstFrameTimes;
    int failures = 0;
};

class PulseMicrophoneIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.isRunning()) {
            GTEST_SKIP() << "pulseaudio could not be started here";
        }
    }

    PulseTestServer server;
    asio::io_context delivery;
    std::shared_ptr<CollectingMicrophoneOutput> output = std::make_shared<CollectingMicrophoneOutput>();
};

TEST_F(PulseMicrophoneIntegration, CapturesWhatTheMicrophoneHearsInChunksOfAtMostTheAskedFrames) {
    // The test server's microphone hears the first output.
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovmic"}), 0);
    PulseMicrophoneSource microphone(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
    microphone.prepare(delivery.get_executor(), output);
    EXPECT_EQ(microphone.drain(0), 0);

    PulseSoundPlayer player(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
    player.prepare(SoundFormat::wire, delivery.get_executor(), nullptr);
    std::vector<std::int16_t> tone(48'000 * 2);
    for (std::size_t i = 0; i < 48'000; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(16'000 * std::sin(2 * std::numbers::pi * 500 * static_cast<double>(i) / 48'000)));
        tone[i * 2] = value;
        tone[i * 2 + 1] = value;
    }
    player.write({reinterpret_cast<const std::uint8_t*>(tone.data()), tone.size() * 2}, 48'000, 0);
    player.markSilence();
    player.startOutput();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20); // safety net
    while (output->samples.size() < 72'000 && std::chrono::steady_clock::now() < deadline) {
        while (microphone.drain(240) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    microphone.stop();
    EXPECT_EQ(microphone.drain(240), 0);
    EXPECT_LE(output->largestChunk, 240);
    EXPECT_TRUE(std::is_sorted(output->firstFrameTimes.begin(), output->firstFrameTimes.end()));

    // The 500 Hz tone is there: the usual distance between rising zero crossings is one period. The
    // median ignores the stretches a loaded machine's player may have left silent.
    std::vector<std::int64_t> periods;
    std::int64_t previous = -1;
    for (std::size_t i = 1; i < output->samples.size(); ++i) {
        if (output->samples[i - 1] < 0 && output->samples[i] >= 0 && std::abs(output->samples[i] - output->samples[i - 1]) > 0.01F) {
            if (previous >= 0) {
                periods.push_back(static_cast<std::int64_t>(i) - previous);
            }
            previous = static_cast<std::int64_t>(i);
        }
    }
    ASSERT_GT(periods.size(), 400U);
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    EXPECT_NEAR(48'000.0 / static_cast<double>(periods[periods.size() / 2]), 500, 2);
}

TEST_F(PulseMicrophoneIntegration, AMonitorOfAnOutputIsNoMicrophone) {
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovfirst.monitor"}), 0);
    PulseMicrophoneSource microphone(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
    try {
        microphone.prepare(delivery.get_executor(), output);
        FAIL() << "prepare succeeded";
    } catch (const MicrophoneSourceFailure& failure) {
        EXPECT_EQ(failure.which, MicrophoneSourceFailure::Case::noInputDevice);
    }
    EXPECT_EQ(microphone.drain(240), 0);
}

// The answers of a presence stream, one at a time.
class PresenceAnswers {
public:
    PresenceAnswers(asio::io_context& delivery, AsyncQueue<bool> updates) : delivery_(delivery), updates_(std::move(updates)) {}
    /// The next answer; none when nothing came within the (generous) safety net.
    std::optional<bool> next() {
        std::optional<bool> received;
        bool done = false;
        updates_.next(asio::bind_executor(delivery_, [&](std::error_code, std::optional<bool> value) {
            received = value;
            done = true;
        }));
        delivery_.restart();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            delivery_.run_for(std::chrono::milliseconds(50));
        }
        return received;
    }

private:
    asio::io_context& delivery_;
    AsyncQueue<bool> updates_;
};

// The sound server restarted, as a desktop's is after a crash or an update: the presence reads no
// microphone while it is away and follows the new server once it answers under its address, as a
// capture does with the fresh source it opens. One that found no server at its start follows the
// server that comes later.
TEST_F(PulseMicrophoneIntegration, ThePresenceFollowsTheSoundServerWhenItRestarts) {
    auto services = makePulseSoundServices(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
    ASSERT_TRUE(services.has_value());
    ASSERT_NE(services->microphonePresence, nullptr);
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovmic"}), 0);
    PresenceAnswers answers(delivery, services->microphonePresence->presenceUpdates());
    EXPECT_EQ(answers.next(), std::optional(true));
    server.stop();
    EXPECT_EQ(answers.next(), std::optional(false)) << "the server went away";
    ASSERT_TRUE(server.start());
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovmic"}), 0);
    EXPECT_EQ(answers.next(), std::optional(true)) << "the restarted server's microphone is not followed";

    server.stop();
    PulseMicrophonePresence alone(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
    PresenceAnswers first(delivery, alone.presenceUpdates());
    EXPECT_EQ(first.next(), std::optional(false)) << "no server: no microphone to lend";
    ASSERT_TRUE(server.start());
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovmic"}), 0);
    EXPECT_EQ(first.next(), std::optional(true)) << "the server that came later is not followed";
}

TEST_F(PulseMicrophoneIntegration, ThePresenceFollowsWhetherTheServerHasAMicrophone) {
    auto services = makePulseSoundServices(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
    ASSERT_TRUE(services.has_value());
    ASSERT_NE(services->microphonePresence, nullptr);
    auto updates = services->microphonePresence->presenceUpdates();
    // The next answer; none when nothing came within the (generous) safety net.
    const auto next = [&] {
        std::optional<bool> received;
        bool done = false;
        updates.next(asio::bind_executor(delivery, [&](std::error_code, std::optional<bool> value) {
            received = value;
            done = true;
        }));
        delivery.restart();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            delivery.run_for(std::chrono::milliseconds(50));
        }
        return received;
    };
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovmic"}), 0);
    EXPECT_EQ(next(), std::optional(true));
    // Only the outputs' monitors left as the default: no microphone.
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovfirst.monitor"}), 0);
    EXPECT_EQ(next(), std::optional(false));
    ASSERT_EQ(server.run({"pactl", "set-default-source", "ovmic"}), 0);
    EXPECT_EQ(next(), std::optional(true));
    // The microphone taken away: the server falls back to a monitor.
    ASSERT_EQ(server.shell("pactl unload-module module-remap-source"), 0);
    EXPECT_EQ(next(), std::optional(false));
    // A new stream starts from the latest answer.
    auto later = services->microphonePresence->presenceUpdates();
    updates = std::move(later);
    EXPECT_EQ(next(), std::optional(false));
}

} // namespace
} // namespace ov::sound
