/*
 * Checks the two decisions made before a sound packet is sent: whether a chunk is worth sending at
 * all, and whether it goes now or waits. The silence detector counts silent frames and turns a
 * long run into one mark; the backlog limits packets in flight and hands out a waiting one on each
 * completion. Both flag the first packet after a break in the sound.
 */
#include "computer/core/devices/SoundSendBacklog.h"
#include "computer/core/devices/SoundSilenceDetector.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::sound_sending_test {
namespace {

using SendDecision = SoundChunkDecision;

TEST(SoundSilenceDetectorTest, MarksLongSilenceOnceAndFlagsTheSoundAfterIt) {
    SoundSilenceDetector detector(SoundFormat::wire);
    // Silence is still sent until the count reaches 9,600 frames, 200 ms at 48 kHz. Nineteen
    // chunks make 9,120, so the twentieth brings the mark.
    for (int chunk = 1; chunk <= 19; ++chunk) {
        EXPECT_EQ(detector.chunk(480, true), SendDecision::send(false)) << chunk;
    }
    EXPECT_EQ(detector.chunk(480, true), SendDecision::markSilence());
    EXPECT_TRUE(detector.isMarked());
    EXPECT_EQ(detector.chunk(480, true), SendDecision::skip());
    // The flag goes with the first sound after a mark only; the next chunk is plain again.
    EXPECT_EQ(detector.chunk(480, false), SendDecision::send(true));
    EXPECT_EQ(detector.chunk(480, false), SendDecision::send(false));
}

TEST(SoundSilenceDetectorTest, SoundRestartsTheSilenceCount) {
    SoundSilenceDetector detector(SoundFormat::wire);
    for (int chunk = 0; chunk < 19; ++chunk) {
        detector.chunk(480, true);
    }
    EXPECT_EQ(detector.chunk(480, false), SendDecision::send(false));
    for (int chunk = 0; chunk < 19; ++chunk) {
        EXPECT_EQ(detector.chunk(480, true), SendDecision::send(false));
    }
    EXPECT_EQ(detector.chunk(-5, true), SendDecision::send(false)); // a negative count adds nothing
    // The count still stands at 9,120 after the negative chunk, so these 480 frames complete the
    // run.
    EXPECT_EQ(detector.chunk(480, true), SendDecision::markSilence());
}

TEST(SoundSilenceDetectorTest, StoppingMarksOnce) {
    SoundSilenceDetector detector(SoundFormat::wire);
    // Stopping sets the mark at once without waiting for a silent run. The false on the second
    // call tells the caller that no further mark is due.
    EXPECT_TRUE(detector.stop());
    EXPECT_FALSE(detector.stop());
    EXPECT_EQ(detector.chunk(480, true), SendDecision::skip());
    EXPECT_EQ(detector.chunk(480, false), SendDecision::send(true));
}

using StringSoundBacklog = SoundSendBacklog<std::string>;

TEST(SoundSendBacklogTest, FourInFlightThenPacketsWaitInOrder) {
    StringSoundBacklog backlog(8, SoundFormat::wire);
    for (const char* name : {"a", "b", "c", "d"}) {
        EXPECT_EQ(backlog.submit(name, 480), (SoundSend<std::string>{name, false}));
    }
    EXPECT_EQ(backlog.submit("e", 480), std::nullopt);
    EXPECT_EQ(backlog.submit("f", 480), std::nullopt);
    EXPECT_EQ(backlog.inFlightCount(), 4);
    EXPECT_EQ(backlog.pendingCount(), 2);
    // A completion frees a slot and the oldest waiting packet takes it in the same call, so the
    // count in flight stays at 4. Only the third completion finds nothing waiting and lowers it to
    // 3.
    EXPECT_EQ(backlog.completed(), (SoundSend<std::string>{"e", false}));
    EXPECT_EQ(backlog.completed(), (SoundSend<std::string>{"f", false}));
    EXPECT_EQ(backlog.completed(), std::nullopt);
    EXPECT_EQ(backlog.inFlightCount(), 3);
    // With room on the wire but nothing waiting, a new packet goes at once.
    EXPECT_EQ(backlog.submit("g", 480), (SoundSend<std::string>{"g", false}));
    for (int i = 0; i < 4; ++i) {
        backlog.completed();
    }
    // A completion with nothing in flight must not push the count below zero, or the backlog would
    // no longer equal a fresh one.
    EXPECT_EQ(backlog.completed(), std::nullopt);
    EXPECT_EQ(backlog, StringSoundBacklog(8, SoundFormat::wire));
}

TEST(SoundSendBacklogTest, DropsTheOldestWaitingPacketAndFlagsTheNextSend) {
    StringSoundBacklog backlog(0, SoundFormat::wire); // taken as 1
    EXPECT_EQ(backlog.pendingCapacity(), 1);
    EXPECT_EQ(backlog.makeRoom(480), std::nullopt); // nothing waits: nothing can be dropped
    for (const char* name : {"a", "b", "c", "d"}) {
        backlog.submit(name, 480);
    }
    EXPECT_EQ(backlog.makeRoom(100'000), std::nullopt); // packets in flight are never dropped
    backlog.submit("e", 480);
    // The single waiting place is taken, so the oldest waiting packet is returned as dropped. This
    // has to happen before the new packet is submitted.
    EXPECT_EQ(backlog.makeRoom(480), "e");
    EXPECT_EQ(backlog.submit("f", 480), std::nullopt);
    // The loss of e is flagged on the next packet sent, here f, and the flag is then used up, so g
    // goes out without it.
    EXPECT_EQ(backlog.completed(), (SoundSend<std::string>{"f", true}));
    backlog.submit("g", 480);
    EXPECT_EQ(backlog.completed(), (SoundSend<std::string>{"g", false}));
}

TEST(SoundSendBacklogTest, DropsByQueuedSoundBelowTheCapacity) {
    // 100 ms at 48 kHz is 4,800 frames; four 960-frame packets are in flight.
    const struct {
        // The packets in flight count too: 4 * 960 = 3,840 frames. With 900 waiting and 60 new the
        // sum is exactly 4,800 and nothing is dropped; one frame more drops the waiting packet.
        // Only one of four places is taken, so the number of packets is not the cause.
        int waitingFrames, newFrames;
        bool drops;
    } rows[]{{900, 60, false}, {900, 61, true}, {0, 960, false}, {0, 961, true}};
    for (const auto& row : rows) {
        StringSoundBacklog backlog(4, SoundFormat::wire);
        for (const char* name : {"a", "b", "c", "d"}) {
            backlog.submit(name, 960);
        }
        backlog.submit("w", row.waitingFrames);
        EXPECT_EQ(backlog.makeRoom(row.newFrames).has_value(), row.drops) << row.waitingFrames << "+" << row.newFrames;
    }
}

TEST(SoundSendBacklogTest, RemovingAWaitingPacketIsNoLoss) {
    StringSoundBacklog backlog(4, SoundFormat::wire);
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        backlog.submit(name, 480);
    }
    // The oldest waiting packet is taken out on request. Unlike a drop by makeRoom(), this leaves
    // no flag on the next send.
    EXPECT_EQ(backlog.removePending(), "e");
    EXPECT_EQ(backlog.completed(), (SoundSend<std::string>{"f", false}));
    EXPECT_EQ(backlog.removePending(), std::nullopt);
}

} // namespace
} // namespace ov::sound_sending_test
