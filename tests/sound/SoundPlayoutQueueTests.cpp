#include "sound/SoundPlayoutQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ov::sound {
namespace {

// Mono frames whose value is their stream position, so every rendered frame names where it came from.
std::vector<std::int16_t> framesFrom(std::int64_t position, std::int64_t frames) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(position + i);
    }
    return samples;
}

std::int64_t queueWrite(SoundPlayoutQueue& queue, std::int64_t at, std::int64_t frames) {
    const auto samples = framesFrom(at, frames);
    return queue.write({reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2}, frames, at);
}

std::vector<std::int16_t> queueRender(SoundPlayoutQueue& queue, std::int64_t frames, bool* underran = nullptr) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames), -1);
    const auto outcome = queue.render(out, frames);
    if (underran != nullptr) {
        *underran = outcome.underran;
    }
    return out;
}

TEST(SoundPlayoutQueue, RendersFramesInOrderAndTheTimelineMovesOnWhileDry) {
    SoundPlayoutQueue queue(1, 64);
    EXPECT_EQ(queue.renderPosition(), std::nullopt);
    EXPECT_EQ(queueWrite(queue, 100, 4), 4);
    EXPECT_EQ(queueWrite(queue, 104, 2), 2);
    EXPECT_EQ(queue.queuedFrames(), 6);
    bool underran = false;
    EXPECT_EQ(queueRender(queue, 4, &underran), (std::vector<std::int16_t>{100, 101, 102, 103}));
    EXPECT_FALSE(underran);
    EXPECT_EQ(queue.renderPosition(), 104);
    EXPECT_EQ(queueRender(queue, 4, &underran), (std::vector<std::int16_t>{104, 105, 0, 0}));
    EXPECT_TRUE(underran);
    EXPECT_EQ(queue.renderPosition(), 108);
    // A dry spell is one underrun, not one per pass.
    queueRender(queue, 4, &underran);
    EXPECT_FALSE(underran);
    EXPECT_EQ(queue.counters().underruns, 1);
    EXPECT_EQ(queue.renderPosition(), 112);
}

// A starting output renders from where the pipeline's timeline stood: the silence the pipeline
// left before its first frames is played, not skipped, and a restart after a dry spell does not
// find the next frames late.
TEST(SoundPlayoutQueue, AStartingOutputRendersFromWhereItsTimelineResumes) {
    SoundPlayoutQueue queue(1, 64);
    EXPECT_EQ(queue.writeEnd(), 0);
    queueWrite(queue, 6, 2);
    EXPECT_EQ(queue.writeEnd(), 8);
    queue.resumeAt(0);
    EXPECT_EQ(queue.renderPosition(), 0);
    bool underran = true;
    EXPECT_EQ(queueRender(queue, 8, &underran), (std::vector<std::int16_t>{0, 0, 0, 0, 0, 0, 6, 7}));
    EXPECT_FALSE(underran);
    // Rendering dry carries the position past the write end; the output then stops.
    queue.markSilence();
    queueRender(queue, 20);
    EXPECT_EQ(queue.renderPosition(), 28);
    const std::int64_t stoppedAt = queue.writeEnd();
    // Started again, it resumes at the write end, so frames placed just after it still play.
    queueWrite(queue, stoppedAt + 2, 2);
    queue.resumeAt(stoppedAt);
    EXPECT_EQ(queueRender(queue, 4), (std::vector<std::int16_t>{0, 0, 10, 11}));
    EXPECT_EQ(queue.counters().underruns, 0);
}

TEST(SoundPlayoutQueue, RunningDryAfterASilenceMarkIsNoUnderrunButLaterWritesAre) {
    SoundPlayoutQueue queue(1, 64);
    queueWrite(queue, 0, 4);
    queue.markSilence();
    queueRender(queue, 8);
    EXPECT_EQ(queue.counters().underruns, 0);
    queueWrite(queue, 8, 4);
    queueRender(queue, 8);
    EXPECT_EQ(queue.counters().underruns, 1);
}

TEST(SoundPlayoutQueue, PlacesWritesOnTheTimeline) {
    struct Case {
        const char* name;
        std::int64_t secondAt;
        std::vector<std::int16_t> rendered;
    };
    const std::vector<Case> cases{
        {"contiguous", 2, {0, 1, 2, 3, 0, 0}},
        {"ahead: silence until due", 4, {0, 1, 0, 0, 4, 5}},
        {"behind: late frames skipped", 1, {0, 1, 2, 0, 0, 0}},
        {"wholly late", -5, {0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundPlayoutQueue queue(1, 64);
        queueWrite(queue, 0, 2);
        queueWrite(queue, c.secondAt, 2);
        EXPECT_EQ(queueRender(queue, 6), c.rendered);
        EXPECT_EQ(queue.renderPosition(), 6);
        EXPECT_EQ(queue.queuedFrames(), 0);
    }
}

TEST(SoundPlayoutQueue, FlushDropsWhatWasWrittenKeepsThePositionAndIsNoUnderrun) {
    SoundPlayoutQueue queue(1, 64);
    queueWrite(queue, 0, 8);
    queueRender(queue, 2);
    queue.flush();
    EXPECT_EQ(queueRender(queue, 2), (std::vector<std::int16_t>{0, 0}));
    EXPECT_EQ(queue.renderPosition(), 4);
    EXPECT_EQ(queue.queuedFrames(), 0);
    EXPECT_EQ(queue.counters().underruns, 0);
    queueWrite(queue, 4, 2);
    EXPECT_EQ(queueRender(queue, 2), (std::vector<std::int16_t>{4, 5}));
}

TEST(SoundPlayoutQueue, TrimsSkipPositionsAndInsertsHoldThem) {
    SoundPlayoutQueue queue(1, 64);
    queueWrite(queue, 0, 10);
    queue.adjust(SoundTimelineAdjustment::trim(3));
    EXPECT_EQ(queueRender(queue, 2), (std::vector<std::int16_t>{3, 4}));
    EXPECT_EQ(queue.renderPosition(), 5);
    queue.adjust(SoundTimelineAdjustment::insert(2));
    EXPECT_EQ(queueRender(queue, 4), (std::vector<std::int16_t>{0, 0, 5, 6}));
    EXPECT_EQ(queue.renderPosition(), 7);
    // A trim longer than what is queued drops only what is there.
    queue.adjust(SoundTimelineAdjustment::trim(100));
    EXPECT_EQ(queueRender(queue, 1), (std::vector<std::int16_t>{0}));
    EXPECT_EQ(queue.renderPosition(), 11);
    EXPECT_EQ(queue.counters().trims, 2);
    EXPECT_EQ(queue.counters().inserts, 1);
}

TEST(SoundPlayoutQueue, AcceptsWhatFitsAndRefusesShortOrEmptyWrites) {
    SoundPlayoutQueue queue(2, 8, 2);
    const std::vector<std::int16_t> samples(2 * 12, 7);
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2};
    EXPECT_EQ(queue.write(bytes, 12, 0), 8);
    EXPECT_EQ(queue.write(bytes, 1, 8), 0); // full
    queueRender(queue, 2);
    EXPECT_EQ(queue.write(bytes.first(3), 1, 8), 0); // fewer bytes than one frame
    EXPECT_EQ(queue.write(bytes, 0, 8), 0);
    EXPECT_EQ(queue.write(bytes, 1, 8), 1);
    EXPECT_EQ(queue.write(bytes, 1, 9), 0); // no room to note another write
}

TEST(SoundPlayoutQueue, KeepsEveryFrameAcrossTheRingsEndWithWriterAndRendererOnTwoThreads) {
    SoundPlayoutQueue queue(1, 256, 64);
    constexpr std::int64_t total = 200'000;
    std::jthread writer([&] {
        std::int64_t at = 0;
        while (at < total) {
            const std::int64_t chunk = std::min<std::int64_t>(37, total - at);
            const auto samples = framesFrom(at, chunk);
            at += queue.write({reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2}, chunk, at);
            std::this_thread::yield();
        }
    });
    std::vector<std::int16_t> out(53);
    std::int64_t next = 0;
    std::int64_t mismatches = 0;
    while (next < total) {
        // Rendering only what is queued keeps the timeline from running ahead of the writer.
        const std::int64_t want = std::min<std::int64_t>(53, total - next);
        if (queue.queuedFrames() < want) {
            std::this_thread::yield();
            continue;
        }
        queue.render(out, want);
        for (std::int64_t i = 0; i < want; ++i) {
            mismatches += out[static_cast<std::size_t>(i)] != static_cast<std::int16_t>(next + i) ? 1 : 0;
        }
        next += want;
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace ov::sound
