/*
 * Tests the gatekeeper between capture, encoder and connection, which decides for each frame
 * whether it is encoded now, kept for a replay or dropped. A captured frame yields a ticket or an
 * armed replay delay; the ticket comes back through encodeFinished, which says whether the result
 * may be sent, and sendFinished then frees the slot. Generation stamps on tickets and captures let
 * it turn away work begun before a restart or replacement. Tiles share the encode and send
 * capacity with video, and the tally records what became of the frames.
 */
#include "computer/core/stream/CompressedFrameAdmission.h"

#include <gtest/gtest.h>

namespace ov::compressed_frame_admission_test {
namespace {

using Admission = CompressedFrameAdmission<int>;
using Decision = Admission::Decision;

// Takes a double so that tests can reach just past a limit, as in 5300.001. The offset of one
// second keeps instants away from zero.
MonotonicInstant admissionAt(double milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(1000 + milliseconds); }
TimeSpan ms(std::int64_t milliseconds) { return TimeSpan::milliseconds(milliseconds); }

Admission make(std::int64_t encodeLimit = 1, std::int64_t sendLimit = 3, std::int64_t rate = 60) {
    // The constructor takes the send limit before the encode limit, the reverse of this helper's
    // parameters.
    return Admission(FrameLimiter(FrameRate(rate), RefreshRate(60)), sendLimit, encodeLimit, PipelineGenerations{});
}

/// An open admission whose stand-alone frame (frame 0) was encoded and sent.
Admission openAndStarted(std::int64_t encodeLimit = 1, std::int64_t sendLimit = 3) {
    Admission admission = make(encodeLimit, sendLimit);
    admission.captured(0, admission.generations().capture, admissionAt(0), false);
    // At 100 the frame is long past its replay delay, so opening the gate hands out the ticket
    // directly instead of arming a timer.
    const auto first = admission.gateOpened(admissionAt(100));
    const auto ticket = first.ticket();
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(ticket && ticket->standsAlone);
    EXPECT_TRUE(admission.encodeFinished(*ticket, true, admissionAt(105)).sends());
    // Without this the first frame would keep holding a send slot, and the limits in the tests
    // would be reached one frame early.
    admission.sendFinished(admission.generations().connection);
    return admission;
}

TEST(CompressedFrameAdmissionTest, BeforeTheGateOnlyTheLastFrameIsKept) {
    Admission admission = make();
    const auto capture = admission.generations().capture;
    EXPECT_TRUE(admission.captured(7, capture, admissionAt(0), false).isIdle());
    EXPECT_EQ(admission.tally().captured, 1);

    // Opening the gate soon after the capture waits one replay delay; later it replays at once.
    Admission soon = admission;
    // The delay is one frame at 60 per second, 16.7 ms rounded up to 17, counted from the opening
    // at 5, so the timer is due at 22.
    EXPECT_EQ(soon.gateOpened(admissionAt(5)), Decision::armReplay(ms(17)));
    const auto replay = soon.replayTimerFired(admissionAt(22));
    ASSERT_TRUE(replay.ticket());
    EXPECT_EQ(*replay.frame(), 7);
    EXPECT_TRUE(replay.ticket()->standsAlone);
    EXPECT_TRUE(replay.ticket()->isReplay);

    // soon was a copy, so this admission's gate is still closed. At 40 the kept frame is older
    // than one delay and is replayed without a timer.
    const auto direct = admission.gateOpened(admissionAt(40));
    ASSERT_TRUE(direct.ticket());
    EXPECT_TRUE(direct.ticket()->standsAlone);
    // A frame kept before the gate counts as a replay when it is finally admitted, even without a
    // timer.
    EXPECT_EQ(admission.tally().admittedReplays, 1);
}

TEST(CompressedFrameAdmissionTest, SkipsByReasonAndWhatTheyCount) {
    struct Case {
        const char* name;
        std::int64_t encodeLimit;
        std::int64_t sendLimit;
        int videoEncodes;
        int videoSends;
        int tileEncodes;
        SkipReason reason;
        // A pointer to member lets each case name the one tally field its skip must raise.
        std::int64_t FrameTally::*counter;
        bool hasSlot;
    };
    // The last two cases give the same reason, linkBusy, but differ in counter and slot. Two slots
    // held by one video and one tile encode count as held by encodes; two held by frames encoded
    // but not yet sent count against the link, and only then is a slot recorded.
    const Case cases[] = {
        {"encoder busy", 1, 3, 1, 0, 0, SkipReason::encoderBusy, &FrameTally::encoderBusySkips, false},
        {"slots taken by encodes", 2, 2, 1, 0, 1, SkipReason::linkBusy, &FrameTally::encodeHeldSkips, false},
        {"slots taken by sends", 2, 2, 0, 2, 0, SkipReason::linkBusy, &FrameTally::linkBusySkips, true},
    };
    for (const auto& c : cases) {
        Admission admission = openAndStarted(c.encodeLimit, c.sendLimit);
        const auto capture = admission.generations().capture;
        int frame = 1;
        double when = 200;
        for (int i = 0; i < c.videoEncodes + c.videoSends; ++i) {
            const auto decision = admission.captured(frame++, capture, admissionAt(when), false);
            // Frames are 17 ms apart, just over one interval at 60 per second, so the rate limiter
            // lets them through and only the limits under test can cause the skip.
            when += 17;
            ASSERT_TRUE(decision.ticket()) << c.name;
            // The first videoSends frames finish encoding but never report sendFinished, so they
            // go on holding their send slots.
            if (i < c.videoSends) {
                ASSERT_TRUE(admission.encodeFinished(*decision.ticket(), true, admissionAt(when)).sends()) << c.name;
            }
        }
        for (int i = 0; i < c.tileEncodes; ++i) {
            ASSERT_TRUE(admission.tileEncodeStarted(0)) << c.name;
        }
        const auto decision = admission.captured(frame, capture, admissionAt(when), false);
        EXPECT_EQ(decision, Decision::armReplay(ms(17))) << c.name;
        ASSERT_TRUE(admission.pendingSkip()) << c.name;
        EXPECT_EQ(admission.pendingSkip()->reason, c.reason) << c.name;
        EXPECT_EQ(admission.pendingSkip()->slotBehindLink.has_value(), c.hasSlot) << c.name;
        EXPECT_EQ(admission.tally().*c.counter, 1) << c.name;
        // A skipped frame may still go out as a replay, so it counts as lost only when a newer
        // frame takes its place.
        admission.captured(frame + 1, capture, admissionAt(when + 17), false);
        EXPECT_EQ(admission.tally().lost, 1) << c.name << ": the superseded skip is lost";
    }
}

TEST(CompressedFrameAdmissionTest, RateLimitedSkipsAreNotLost) {
    // At 30 frames per second the interval is 33.3 ms, which gives the armed delay of 34 below.
    Admission admission(FrameLimiter(FrameRate(30), RefreshRate(60)), 3, 1, PipelineGenerations{});
    const auto capture = admission.generations().capture;
    admission.captured(0, capture, admissionAt(0), false);
    const auto first = admission.gateOpened(admissionAt(100));
    admission.encodeFinished(*first.ticket(), true, admissionAt(102));
    ASSERT_TRUE(admission.captured(1, capture, admissionAt(134), false).ticket());
    // The ticket of the capture at 134 was only checked and not kept, so a matching one is built
    // by hand to free the encoder. Otherwise the next skip would be for a busy encoder and not for
    // the rate.
    admission.encodeFinished(EncodeTicket{admission.generations().stamp(), 0, false, false, 1, admissionAt(134)}, true, admissionAt(140));
    // Only 16 ms have passed since the frame admitted at 134. The next capture, at 167.5, is 33.5
    // ms after it and gets through.
    EXPECT_EQ(admission.captured(2, capture, admissionAt(150), false), Decision::armReplay(ms(34)));
    EXPECT_EQ(admission.pendingSkip()->reason, SkipReason::rateLimited);
    EXPECT_EQ(admission.tally().rateLimitSkips, 1);
    EXPECT_TRUE(admission.captured(3, capture, admissionAt(167.5), false).ticket());
    // Frame 2 was replaced by frame 3, yet it is not lost: dropping it is what the chosen rate
    // asks for.
    EXPECT_EQ(admission.tally().lost, 0);
}

TEST(CompressedFrameAdmissionTest, StaleAndLateEncodesAreDiscarded) {
    Admission admission = openAndStarted(2, 3);
    const auto capture = admission.generations().capture;
    const auto a = admission.captured(1, capture, admissionAt(200), false).ticket();
    ASSERT_TRUE(a);
    // Replacing the encoder sets the encodes in flight to 0 at once, so the late result of the old
    // one must not lower the count again.
    admission.encoderReplaced();
    EXPECT_EQ(admission.encodesInFlight(), 0);
    const auto afterReplace = admission.encodeFinished(*a, true, admissionAt(210));
    EXPECT_FALSE(afterReplace.sends()) << "an encode of a replaced encoder is discarded";
    EXPECT_EQ(admission.encodesInFlight(), 0) << "and not subtracted again";
    EXPECT_EQ(admission.tally().discardedEncodes, 1);

    // A failed stand-alone encode makes every started encode unsendable unless it stands alone.
    const auto standAlone = admission.captured(2, capture, admissionAt(220), false).ticket();
    // A new encoder has no earlier picture to build on, so its first frame must stand alone, and
    // the frame after it may depend on that one.
    ASSERT_TRUE(standAlone && standAlone->standsAlone);
    const auto follower = admission.captured(3, capture, admissionAt(237), false).ticket();
    ASSERT_TRUE(follower && !follower->standsAlone);
    const auto failed = admission.encodeFinished(*standAlone, false, admissionAt(240));
    EXPECT_EQ(failed, EncodedFrameDisposition::discard(ms(17))) << "a replay of the last frame is armed";
    EXPECT_TRUE(admission.needsStandAloneFrame());
    EXPECT_EQ(admission.encodeFinished(*follower, true, admissionAt(245)), EncodedFrameDisposition::discard(ms(17)))
        << "below the first sendable ticket; the replay is armed again";
    // The failure at 240 armed the replay for 257, but the discard at 245 moved it to 245 + 17 =
    // 262. A timer firing at the old time is told to wait the remaining 5 ms.
    EXPECT_EQ(admission.replayTimerFired(admissionAt(257)), Decision::armReplay(ms(5)));
    const auto replay = admission.replayTimerFired(admissionAt(262));
    ASSERT_TRUE(replay.ticket());
    EXPECT_TRUE(replay.ticket()->standsAlone);
    EXPECT_TRUE(admission.encodeFinished(*replay.ticket(), true, admissionAt(260)).sends());
}

TEST(CompressedFrameAdmissionTest, StaleCapturesAndConnections) {
    Admission admission = openAndStarted();
    const auto old = admission.generations().capture;
    const auto ticket = admission.captured(1, old, admissionAt(200), false).ticket();
    admission.captureRestarted();
    // A frame that carries the old capture generation is dropped and counted as stale, not as a
    // skip.
    EXPECT_TRUE(admission.captured(2, old, admissionAt(210), false).isIdle());
    EXPECT_EQ(admission.tally().staleDiscards, 1);
    // The encode began before the restart, so its result is turned away although it succeeded.
    EXPECT_FALSE(admission.encodeFinished(*ticket, true, admissionAt(215)).sends());

    admission.connectionReplaced();
    EXPECT_FALSE(admission.isGateOpen());
    // A completion that does not belong to the new connection must not push the count below zero.
    admission.sendFinished(ConnectionGeneration{});
    EXPECT_EQ(admission.sendsInFlight(), 0);
}

TEST(CompressedFrameAdmissionTest, TilesWaitForTheStandAloneFrame) {
    Admission admission = make(1, 3);
    const auto capture = admission.generations().capture;
    admission.captured(0, capture, admissionAt(0), false);
    const auto first = admission.gateOpened(admissionAt(100));
    EXPECT_FALSE(admission.tileEncodeStarted(0)) << "no tile work before the stand-alone frame went out";
    admission.encodeFinished(*first.ticket(), true, admissionAt(104));
    admission.sendFinished(admission.generations().connection);

    // The last argument marks a frame whose changes may go out as tiles, so it is held back with a
    // reason of its own although encoder and link are free.
    const auto skipped = admission.captured(1, capture, admissionAt(200), true);
    EXPECT_EQ(skipped, Decision::armReplay(ms(17)));
    EXPECT_EQ(admission.pendingSkip()->reason, SkipReason::awaitingTiles);
    // The admission stores frames without knowing their sequence numbers, so the caller supplies
    // the function that reads them.
    const auto facts = admission.tileFacts([](int frame) { return FrameSequenceNumber(static_cast<std::uint64_t>(frame)); });
    EXPECT_EQ(facts.waitingVideo, FrameSequenceNumber(1));
    EXPECT_TRUE(facts.standAloneHanded);
    // Once tiles have delivered the frame it no longer waits: it counts as delivered, raises none
    // of the skip counters and leaves no replay due.
    EXPECT_TRUE(admission.skipWaitingFrameAsTiles());
    EXPECT_EQ(admission.tally().deliveredAsTiles, 1);
    EXPECT_EQ(admission.tally().encoderBusySkips + admission.tally().linkBusySkips + admission.tally().encodeHeldSkips +
                  admission.tally().rateLimitSkips,
              0);
    EXPECT_FALSE(admission.replayDue());

    // Leases: one video encode, a held last frame and two tile leases leave room for two more, not three.
    ASSERT_TRUE(admission.tileEncodeStarted(2));
    // Finishing the encode with 0 frees the encoder but keeps both leases, which the sum below
    // relies on.
    admission.tileEncodeFinished(0, false);
    ASSERT_TRUE(admission.captured(2, capture, admissionAt(234), false).ticket());
    // The total may reach 6 but not pass it: 1 + 1 + 2 + 3 = 7 is refused, while asking for two
    // gives exactly 6.
    EXPECT_FALSE(admission.canTakeTileLeases(3));
    EXPECT_FALSE(admission.tileEncodeStarted(3)) << "1 + 1 + 2 + 3 is more than 6";
    EXPECT_TRUE(admission.tileEncodeStarted(2));

    // The receipt of a tile chunk.
    admission.chunkSent(FrameSequenceNumber(5), admissionAt(300));
    // A receipt for chunk 4 does not answer chunk 5, so the wait goes on. It becomes overdue only
    // after more than 5000 ms: not at 5300, but at 5300.001.
    EXPECT_FALSE(admission.tilesReceived(capture, FrameSequenceNumber(4)));
    EXPECT_FALSE(admission.tileReceiptOverdue(admissionAt(5300)));
    EXPECT_TRUE(admission.tileReceiptOverdue(admissionAt(5300.001)));
    EXPECT_TRUE(admission.tilesReceived(capture, FrameSequenceNumber(5)));
    EXPECT_TRUE(admission.tiles().receipt.isAvailable());
}

TEST(CompressedFrameAdmissionTest, ReattachedCaptureReplaysTheLastFrameAtOnce) {
    Admission admission = openAndStarted();
    admission.captured(4, admission.generations().capture, admissionAt(200), false);
    admission.encodeFinished(EncodeTicket{admission.generations().stamp(), 0, false, false, 1, admissionAt(200)}, true,
                             admissionAt(205));
    admission.sendFinished(admission.generations().connection);
    // Reattaching keeps the last frame, so a requested picture can be served before the new
    // capture delivers anything.
    admission.captureReattached();
    const auto replay = admission.pictureRequested(admissionAt(400));
    ASSERT_TRUE(replay.ticket());
    EXPECT_EQ(*replay.frame(), 4);
    // The replay is stamped with the current capture generation; with that of the capture which
    // first delivered frame 4, its encode would be discarded as stale.
    EXPECT_EQ(replay.ticket()->generations.capture, admission.generations().capture);
    EXPECT_TRUE(admission.encodeFinished(*replay.ticket(), true, admissionAt(410)).sends());
}

TEST(CompressedFrameAdmissionTest, HoldAndStillFrames) {
    Admission admission = openAndStarted();
    EXPECT_EQ(admission.stillFrameReadiness(), StillFrameReadiness::ready);
    const auto still = admission.encodeStillFrame(admissionAt(300));
    ASSERT_TRUE(still.ticket());
    EXPECT_EQ(admission.stillFrameReadiness(), StillFrameReadiness::busy);
    // Only one still frame is encoded at a time, and a second request is dropped rather than
    // queued.
    EXPECT_TRUE(admission.encodeStillFrame(admissionAt(301)).isIdle());
    // Holding also affects work already under way: the still frame finishes encoding but is not
    // sent.
    admission.hold();
    EXPECT_EQ(admission.stillFrameReadiness(), StillFrameReadiness::unavailable);
    EXPECT_FALSE(admission.encodeFinished(*still.ticket(), true, admissionAt(310)).sends()) << "a held stream sends nothing";
    const auto resumed = admission.released(admissionAt(400));
    ASSERT_TRUE(resumed.ticket());
    // The frame encoded during the hold never reached the display, so the stream resumes with one
    // that needs no predecessor.
    EXPECT_TRUE(resumed.ticket()->standsAlone);
}

} // namespace
} // namespace ov::compressed_frame_admission_test
