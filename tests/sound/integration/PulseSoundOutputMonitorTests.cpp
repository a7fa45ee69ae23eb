/*
 * Checks the sound output monitor and volume control against a private PulseAudio server, and
 * checks that no services come back when the server address has no socket behind it. The fixture
 * turns the asynchronous update queue into blocking calls by running its own io_context on the
 * test thread until an update arrives. The main test is one chain: each step waits for the update
 * that the step before it causes.
 */
#include "sound/integration/support/PulseTestServer.h"

#include "sound/PulseSoundServices.h"

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>

namespace ov::sound {
namespace {

using testing::PulseTestServer;

class PulseMonitorIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so a machine without a usable server
        // reports a skip instead of a failure.
        if (!server.isRunning()) {
            GTEST_SKIP() << "pulseaudio could not be started here";
        }
    }

    // The next update of the stream; none when nothing came within the (generous) safety net.
    std::optional<SoundOutput> nextUpdate(AsyncQueue<SoundOutput>& updates) {
        std::optional<SoundOutput> received;
        bool done = false;
        updates.next(asio::bind_executor(io, [&](std::error_code, std::optional<SoundOutput> value) {
            received = std::move(value);
            done = true;
        }));
        // A context that ran out of work in an earlier call stays stopped, and run_for would then
        // return at once without delivering anything.
        io.restart();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            io.run_for(std::chrono::milliseconds(50));
        }
        return received;
    }

    // Skips updates until one satisfies `wanted`.
    template <class Wanted>
    std::optional<SoundOutput> updateWhere(AsyncQueue<SoundOutput>& updates, Wanted wanted) {
        // Bounds the search on a stream that keeps sending other updates. A missing update ends it
        // at once, so callers read an empty result as "not seen".
        for (int i = 0; i < 20; ++i) {
            auto update = nextUpdate(updates);
            if (!update || wanted(*update)) {
                return update;
            }
        }
        return std::nullopt;
    }

    PulseTestServer server;
    asio::io_context io;
};

TEST_F(PulseMonitorIntegration, FollowsTheDefaultOutputAndSetsItsVolume) {
    auto services = makePulseSoundServices(PulseSoundSettings{server.address(), "Orvane tests", nullptr});
    ASSERT_TRUE(services.has_value());
    auto updates = services->outputMonitor->outputUpdates();
    const auto first = nextUpdate(updates);
    ASSERT_TRUE(first && first->facts());
    EXPECT_EQ(first->facts()->identity.deviceUID, "ovfirst");
    EXPECT_TRUE(first->facts()->canSetLevel);

    ASSERT_EQ(server.run({"pactl", "set-default-sink", "ovsecond"}), 0);
    const auto moved = updateWhere(updates, [](const SoundOutput& o) { return o.facts()->identity.deviceUID == "ovsecond"; });
    ASSERT_TRUE(moved.has_value());

    // Level and mute travel in one call: 500'000 must come back as a slider level of 0.5, and the
    // mute flag marks the update to look for.
    services->outputVolume->setVolume(SoundVolume(500'000, true));
    const auto changed = updateWhere(updates, [](const SoundOutput& o) { return o.facts()->isMuted; });
    ASSERT_TRUE(changed.has_value());
    EXPECT_NEAR(changed->facts()->sliderLevel.value_or(0), 0.5, 0.01);
    EXPECT_EQ(changed->facts()->identity.deviceUID, "ovsecond");

    // A later stream starts with the latest facts.
    auto later = services->outputMonitor->outputUpdates();
    EXPECT_EQ(nextUpdate(later), changed);
}

TEST_F(PulseMonitorIntegration, NoServicesWithoutAReachableServer) {
    EXPECT_FALSE(makePulseSoundServices(PulseSoundSettings{"unix:/nonexistent/socket", "Orvane tests", nullptr}));
}

} // namespace
} // namespace ov::sound
