/*
 * Plays whole display sessions as scripts and checks the exact effects of each event, then looks
 * at the state left behind. The scripts cover a lost link, sleep and wake, a waiting spare
 * connection and a computer with an incompatible version. Effect ids count up from 1 without gaps
 * in each test, so adding or removing one effect renumbers the rest of that script, including the
 * ids given to timer events.
 */
#include "DisplaySessionTranscript.h"

namespace ov::display_session_transcript_test {
namespace {

using namespace ov::testing;
using T = DisplaySessionTimer;
namespace A = SessionActions;

// The tests compare connections by these ids only, so the three stand for separate links even when
// the same computer greets on them.
const ConnectionID connA = connection(0xA);
const ConnectionID connB = connection(0xB);
const ConnectionID connC = connection(0xC);

// The first connection greets, announces generation 1 and shows its first picture, all at `t0`:
// the display then streams from it, with effects 1 to 7 spent.
std::vector<Step> streamingFromA(MonotonicInstant t0) {
    // Use this only on a fresh state, as the ids start at 1. A script played after it has to
    // expect 8 as its next id, and the liveness timer it leaves armed has id 1 and is due at t0 +
    // 2 s.
    return {
        {ev::greeted(connA), t0, {{1, act::arm(T::livenessCheck, t0 + secs(2))}, {2, act::cue(ComputerWakeCue::greeted())}}},
        {ev::announced(connA, 1), t0, {{3, A::ConfigureReceiver{connA, CaptureGeneration(1)}}}},
        {ev::shown(connA, 1),
         t0,
         {{4, A::ConfirmFrameAccepted{connA, CaptureGeneration(1)}},
          {5, A::RememberComputer{computerPeer().remembered()}},
          {6, act::arm(T::pictureLasted, t0 + secs(30))},
          {7, act::onStage()}}},
    };
}

TEST(DisplaySessionTranscriptTest, WholeSessionWalkThrough) {
    auto state = macDisplay();
    const auto t0 = secondsAt(100);
    const auto t2 = secondsAt(101);
    const auto t3 = secondsAt(110);
    // The liveness timer armed at 100 s with id 1 falls due at 102 s. The computer was last heard
    // at 101 s, so the display only probes and arms the next check for 104 s. The loss at 110 s
    // then starts two timers: a quiet period up to 112 s and the end of the wait at 120 s.
    play(state, {
        {ev::greeted(connA), t0, {{1, act::arm(T::livenessCheck, t0 + secs(2))}, {2, act::cue(ComputerWakeCue::greeted())}}},
        {ev::announced(connA, 1), secondsAt(100.5), {{3, A::ConfigureReceiver{connA, CaptureGeneration(1)}}}},
        {ev::shown(connA, 1),
         t2,
         {{4, A::ConfirmFrameAccepted{connA, CaptureGeneration(1)}},
          {5, A::RememberComputer{computerPeer().remembered()}},
          {6, act::arm(T::pictureLasted, t2 + secs(30))},
          {7, act::onStage()}}},
        {ev::livenessDue(1, t2),
         t0 + secs(2),
         {{8, A::SendTimeProbe{connA}}, {9, act::arm(T::livenessCheck, t0 + secs(4))}, {10, act::onStage()}}},
        {ev::ended(connA, ConnectionFailure::Kind::linkLost),
         t3,
         {{11, act::close(connA)},
          {12, act::cancel(T::livenessCheck)},
          {13, act::arm(T::lingerQuiet, t3 + secs(2))},
          {14, act::arm(T::lingerEnd, t3 + secs(10))},
          {15, act::cancel(T::pictureLasted)},
          {16, act::onStage()}}},
    });
    EXPECT_EQ(state.stagePhase(), StagePhase::connected()) << "the overlay waits for the quiet period";
    // The quiet timer, armed as effect 13, causes no effect of its own; it only lets the stage
    // phase turn from connected to lost.
    play(state, {{ev::fired(T::lingerQuiet, 13), t3 + secs(2), {}}});
    EXPECT_EQ(state.stagePhase(), StagePhase::lost(LossCause::linkLost));
    // Nobody came back within 10 s of the loss, so the picture, kept on screen until now, is
    // removed and the session ends.
    play(state, {{ev::fired(T::lingerEnd, 14), t3 + secs(10), {{17, A::RemovePicture{}}, {18, A::SessionEnded{DisplaySessionEndCause::linkLost}}}}});
    EXPECT_TRUE(state.isEnded());
    EXPECT_EQ(state.lastEnd, DisplaySessionEndCause::linkLost);
    // The end moves the generation on, so tags given out during the session no longer match the
    // current one.
    EXPECT_EQ(state.tags.generation, SessionStateGeneration(1));
    // An ended session stays ended: a late timer, a new greeting and a quit request must all leave
    // it without effects.
    play(state, {
        {ev::fired(T::livenessCheck, 9), t3 + secs(11), {}},
        {ev::greeted(connB), t3 + secs(12), {}},
        {SessionEvents::QuitRequested{}, t3 + secs(13), {}},
    });
}

TEST(DisplaySessionTranscriptTest, SleepAndWakeWhileStreaming) {
    auto state = macDisplay();
    const auto t0 = secondsAt(10);
    play(state, streamingFromA(t0));
    // Sleep cancels the lasting-picture timer, and waking at 72 s arms it afresh for 102 s. The
    // liveness check goes on throughout: at 71 s the last sign of life is 60 s old, yet the answer
    // is a probe and a new check at 73 s, not a loss.
    play(state, {
        {ev::slept(connA),
         secondsAt(11),
         {{8, A::ResetClockOffset{}}, {9, A::RemovePicture{}}, {10, act::cancel(T::pictureLasted)},
          {11, act::cue(ComputerWakeCue::screensSlept())}}},
        // Asleep for a minute: still probed, never judged silent.
        {ev::livenessDue(1, secondsAt(11)), secondsAt(71), {{12, A::SendTimeProbe{connA}}, {13, act::arm(T::livenessCheck, secondsAt(73))}}},
        {ev::notice(connA, PeerNotice::awake()),
         secondsAt(72),
         {{14, A::ResetClockOffset{}}, {15, A::LightPanel{}}, {16, A::RequestPicture{connA}},
          {17, act::arm(T::pictureLasted, secondsAt(102))}, {18, act::onStage()}}},
    });
    EXPECT_EQ(state.stage, DisplayStage::streaming());
    EXPECT_FALSE(state.hasPicture) << "no picture until the next first frame";
    // The next first frame must follow an announcement (or repeat the last announced generation).
    play(state, {{ev::shown(connA, 1), secondsAt(73), {{19, A::ConfirmFrameAccepted{connA, CaptureGeneration(1)}}, {20, act::onStage()}}}});
    EXPECT_TRUE(state.hasPicture);
}

TEST(DisplaySessionTranscriptTest, SpareConnectionIsHandedOverByAnnouncementOrLoss) {
    auto state = macDisplay();
    const auto t0 = secondsAt(10);
    play(state, streamingFromA(t0));
    // A spare gets no liveness timer while it waits. The timer is armed when the spare becomes
    // live: at 13 s for 15 s after the announcement, and at 16 s for 18 s after the loss. There is
    // room for one spare only, so a further greeting closes the one before.
    play(state, {
        // A second connection greets while streaming: it waits as the spare.
        {ev::greeted(connB), secondsAt(11), {{8, act::cue(ComputerWakeCue::greeted())}, {9, act::onStage()}}},
        // A third one replaces the spare.
        {ev::greeted(connC), secondsAt(12), {{10, act::close(connB)}, {11, act::cue(ComputerWakeCue::greeted())}, {12, act::onStage()}}},
        // The spare announces a stream: the old live connection closes and the spare takes over.
        {ev::announced(connC, 2),
         secondsAt(13),
         {{13, act::close(connA)}, {14, act::arm(T::livenessCheck, secondsAt(15))},
          {15, A::ConfigureReceiver{connC, CaptureGeneration(2)}}, {16, act::onStage()}}},
        // Its first picture re-arms the lasting-picture timer: the live connection changed.
        {ev::shown(connC, 2),
         secondsAt(14),
         {{17, A::ConfirmFrameAccepted{connC, CaptureGeneration(2)}}, {18, act::arm(T::pictureLasted, secondsAt(44))},
          {19, act::onStage()}}},
        // A new spare, then the live connection ends: the spare becomes live, the stage stays.
        {ev::greeted(connB), secondsAt(15), {{20, act::cue(ComputerWakeCue::greeted())}, {21, act::onStage()}}},
        {ev::ended(connC, ConnectionFailure::Kind::linkLost),
         secondsAt(16),
         {{22, act::close(connC)}, {23, act::cancel(T::livenessCheck)}, {24, act::arm(T::livenessCheck, secondsAt(18))},
          {25, act::onStage()}}},
    });
    EXPECT_EQ(state.stage, DisplayStage::streaming());
    EXPECT_EQ(state.liveConnection(), connB);
    EXPECT_FALSE(state.spare);
    // connB is live but has not shown a frame, so no connection counts as shown although the stage
    // is still streaming.
    EXPECT_EQ(state.shownConnection(), std::nullopt);
    EXPECT_EQ(state.timers.tag(T::pictureLasted)->id.value, 18U) << "kept: no new picture yet, none removed";
}

TEST(DisplaySessionTranscriptTest, IncompatibleGreetingWhileStreamingWithASpare) {
    auto state = macDisplay();
    const auto t0 = secondsAt(10);
    play(state, streamingFromA(t0));
    // The newcomer offers version 0 only, while this display goes down to 1, so it is the peer
    // that must update. Because it is the same computer, its refusal also ends the running
    // session: the old live connection and the spare are both closed.
    play(state, {
        {ev::greeted(connB), secondsAt(11), {{8, act::cue(ComputerWakeCue::greeted())}, {9, act::onStage()}}},
        // The same computer comes back on a third connection after a downgrade to version 0.
        {ev::greeted(connC, LinkKind::wifi, LinkKind::wifi, computerPeer(1, range(0, 0))),
         secondsAt(12),
         {{10, A::Refuse{connC}},
          {11, act::close(connA)},
          {12, act::arm(T::livenessCheck, secondsAt(14))},
          {13, act::close(connB)},
          {14, A::RemovePicture{}},
          {15, A::SessionEnded{DisplaySessionEndCause::incompatible}},
          {16, act::cancel(T::pictureLasted)},
          {17, act::cue(ComputerWakeCue::greeted())}}},
    });
    EXPECT_EQ(state.stage, DisplayStage::refused(UpdateRequirement::peer));
    EXPECT_EQ(state.stagePhase(), StagePhase::waiting());
    EXPECT_EQ(state.waitingNotice(), WaitingScreenNotice{WaitingScreenNotice::Incompatible{UpdateRequirement::peer}});
    // The refused connection stays live; when it closes the session ends as incompatible.
    play(state, {{ev::ended(connC, ConnectionFailure::Kind::closedWithoutNotice),
                  secondsAt(13),
                  {{18, act::close(connC)}, {19, act::cancel(T::livenessCheck)}}}});
    EXPECT_EQ(state.stage, DisplayStage::ended(DisplaySessionEndCause::incompatible));
    EXPECT_EQ(state.endedRefusal, UpdateRequirement::peer);
}

} // namespace
} // namespace ov::display_session_transcript_test
