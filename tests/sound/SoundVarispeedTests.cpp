#include "sound/SoundVarispeed.h"

#include "sound/SoundPlayoutQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace ov::sound {
namespace {

constexpr int varispeedRate = 48'000;
constexpr double varispeedTone = 1'000;
// The server asks for 10 ms at a time; the pipeline changes the rate once a 250 ms tick.
constexpr std::int64_t requestFrames = 480;
constexpr std::int64_t tickFrames = 12'000;

/// A queue holding `seconds` of a stereo tone from position 0.
std::unique_ptr<SoundPlayoutQueue> queuedTone(int seconds) {
    const auto frames = std::int64_t{varispeedRate} * seconds;
    auto queue = std::make_unique<SoundPlayoutQueue>(2, static_cast<std::size_t>(frames));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(
            16'000 * std::sin(2 * std::numbers::pi * varispeedTone * static_cast<double>(i) / varispeedRate)));
        samples[static_cast<std::size_t>(i) * 2] = value;
        samples[static_cast<std::size_t>(i) * 2 + 1] = value;
    }
    queue->write({reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2}, frames, 0);
    return queue;
}

/// Rising zero crossings of the left channel, between samples by linear interpolation.
std::vector<double> risingCrossings(const std::vector<std::int16_t>& stereo, std::int64_t from, std::int64_t to) {
    std::vector<double> crossings;
    for (std::int64_t i = from + 1; i < to; ++i) {
        const double before = stereo[static_cast<std::size_t>(i - 1) * 2];
        const double now = stereo[static_cast<std::size_t>(i) * 2];
        if (before < 0 && now >= 0) {
            crossings.push_back(static_cast<double>(i - 1) + (-before) / (now - before));
        }
    }
    return crossings;
}

struct RateSchedule {
    std::string name;
    /// Parts per million, each held for one tick.
    std::vector<double> ticks;
};

std::vector<RateSchedule> rateSchedules() {
    std::vector<RateSchedule> schedules{
        {"none", {0, 0, 0}},
        {"the largest both ways", {1'300, -1'300, 1'300, 0, -1'300}},
        // Corrections whose ratios over a million share no factor with it (999,901 / 1,000,000, ...),
        // one after another, as the drift loop answers them.
        {"odd steps", {237, 100, -99, 1'300, -1'300, 17, -1, 650.5, 0, 1'299.9, -3}},
    };
    RateSchedule walk{"a random walk", {}};
    std::mt19937 random(48);
    std::uniform_real_distribution<double> step(-400, 400);
    double ppm = 0;
    for (int tick = 0; tick < 24; ++tick) {
        ppm = std::clamp(ppm + step(random), -1'300.0, 1'300.0);
        walk.ticks.push_back(ppm);
    }
    schedules.push_back(walk);
    return schedules;
}

// Whatever the correction and however often it changes, the queue's sound comes out at the tone's
// pitch moved by exactly the correction, with every period whole (no frame skipped, repeated or
// lost at a change), and the frames taken from the queue are those played plus those held.
TEST(SoundVarispeed, PlaysTheQueueAtTheCorrectedRateThroughEveryChange) {
    for (const RateSchedule& schedule : rateSchedules()) {
        SCOPED_TRACE(schedule.name);
        const auto tone = queuedTone(8);
        SoundPlayoutQueue& queue = *tone;
        SoundVarispeed varispeed(2, varispeedRate);
        const auto ticks = static_cast<std::int64_t>(schedule.ticks.size());
        std::vector<std::int16_t> played(static_cast<std::size_t>(ticks * tickFrames) * 2);
        double expectedTaken = 0;
        for (std::int64_t tick = 0; tick < ticks; ++tick) {
            const double ppm = schedule.ticks[static_cast<std::size_t>(tick)];
            for (std::int64_t done = 0; done < tickFrames; done += requestFrames) {
                const std::int64_t at = tick * tickFrames + done;
                varispeed.render(queue, std::span(played).subspan(static_cast<std::size_t>(at) * 2, requestFrames * 2),
                                 requestFrames, ppm);
            }
            expectedTaken += static_cast<double>(tickFrames) * (1 + ppm / 1e6);
            const double taken = static_cast<double>(*queue.renderPosition() - varispeed.heldFrames());
            EXPECT_NEAR(taken, expectedTaken, 2) << "after tick " << tick;
        }
        const std::vector<double> crossings = risingCrossings(played, 0, ticks * tickFrames);
        ASSERT_GT(crossings.size(), 10U);
        // Each period is the tone's, shortened or lengthened by at most the largest correction;
        // only the period in which the rate returns to none (1/1, where the resampler keeps no
        // fraction of a frame) may move by part of a frame.
        const auto returnsToNone = [&](double crossing) {
            const auto tick = static_cast<std::size_t>((crossing + 48) / tickFrames);
            return tick > 0 && tick < schedule.ticks.size() && std::abs(schedule.ticks[tick]) < 7.6 &&
                   std::abs(schedule.ticks[tick - 1]) >= 7.6 &&
                   std::abs(crossing - static_cast<double>(tick * tickFrames)) < 48;
        };
        std::vector<double> brokenAt;
        for (std::size_t k = 1; k < crossings.size(); ++k) {
            const double slip = std::abs(crossings[k] - crossings[k - 1] - varispeedRate / varispeedTone);
            if (slip > (returnsToNone(crossings[k - 1]) ? 1.0 : 0.08)) {
                brokenAt.push_back(crossings[k - 1]);
            }
        }
        EXPECT_TRUE(brokenAt.empty()) << brokenAt.size() << " broken periods, the first at frame " << brokenAt.front();
        // Each tick (past its first 10 ms) plays at the tone's frequency times the correction.
        for (std::int64_t tick = 0; tick < ticks; ++tick) {
            const double ppm = schedule.ticks[static_cast<std::size_t>(tick)];
            const auto inTick = risingCrossings(played, tick * tickFrames + requestFrames, (tick + 1) * tickFrames);
            const double frequency =
                varispeedRate * static_cast<double>(inTick.size() - 1) / (inTick.back() - inTick.front());
            EXPECT_NEAR(frequency, varispeedTone * (1 + ppm / 1e6), 0.03) << "in tick " << tick << " at " << ppm << " ppm";
        }
    }
}

// A starting output, or one whose queue was flushed, holds nothing from before: what it takes
// from the queue from then on is what it plays plus what it holds.
TEST(SoundVarispeed, HoldsNothingFromBeforeAReset) {
    const auto tone = queuedTone(2);
    SoundPlayoutQueue& queue = *tone;
    SoundVarispeed varispeed(2, varispeedRate);
    std::vector<std::int16_t> played(static_cast<std::size_t>(requestFrames) * 2);
    for (int request = 0; request < 20; ++request) {
        varispeed.render(queue, played, requestFrames, 800);
    }
    EXPECT_GT(varispeed.heldFrames(), 0);
    varispeed.reset();
    EXPECT_EQ(varispeed.heldFrames(), 0);
    const std::int64_t restart = *queue.renderPosition();
    for (int request = 0; request < 20; ++request) {
        varispeed.render(queue, played, requestFrames, 0);
    }
    EXPECT_EQ(*queue.renderPosition() - varispeed.heldFrames() - restart, 20 * requestFrames);
}

} // namespace
} // namespace ov::sound
