/*
 * Drives a session state machine on a hand-set clock and compares, event by event, the exact
 * ordered list of effects it returns as text. A driver holds the state between calls, so each
 * expectation depends on the events reduced before it. Effects that finish later are answered with
 * the tag looked up from their text, and timers are fired through the tag of their latest arming.
 * The scenarios start at second 100, which is why a five-second deadline reads as 105. An empty
 * list is an assertion too: the event was absorbed without any effect.
 */
#include "ComputerSessionDriver.h"

#include <gtest/gtest.h>

namespace ov::testing::computer_session_transcript_test {
namespace {

using T = ComputerSessionTimer;

TEST(ComputerSessionVocabularyTest, EventsActionsAndTimersInTheirOrder) {
    // These counts and the indices below pin the shape of both variants: adding, removing or
    // moving an alternative fails here until the numbers are updated on purpose.
    EXPECT_EQ(std::variant_size_v<ComputerSessionEvent>, 32u);
    EXPECT_EQ(std::variant_size_v<ComputerSessionAction>, 23u);
    const std::vector<std::string> timers{"search",      "dialDeadline",      "redial",         "greetingDeadline",
                                          "livenessCheck", "grace",           "withdrawal",     "coalescing",
                                          "migrationDeadline", "migrationRetry", "keptDisplay", "awayGrace",
                                          "callLapse"};
    std::vector<std::string> listed;
    // Walks the enum in declaration order, so a reordered timer fails as surely as a renamed one;
    // each token must also parse back to the timer it came from.
    for (const auto timer : allCases<T>()) {
        listed.emplace_back(toToken(timer));
        EXPECT_EQ(fromToken<T>(toToken(timer)), timer);
    }
    EXPECT_EQ(listed, timers);
    // An unknown token must give an empty result rather than fall back to some timer.
    EXPECT_EQ(fromToken<T>("lingerEnd"), std::nullopt);
    EXPECT_EQ(std::variant<CE::TimerFired>(CE::TimerFired{}).index(), 0u);
    EXPECT_EQ(ComputerSessionEvent(CE::TimerFired{}).index(), 23u);
    // Index 22 of 23 alternatives, so this one must stay last.
    EXPECT_EQ(ComputerSessionAction(CA::RememberDisplay{}).index(), 22u);
}

TEST(ComputerSessionTranscriptTest, FromConnectToStreamingEffectByEffect) {
    SessionDriver d;
    EXPECT_EQ(d.reduce(CE::ConnectRequested{ConnectOrigin::user()}),
              (Names{"setAutomaticConnection allowed", "dial connect", "armTimer dialDeadline 105"}));
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connecting(ConnectingStep::dialing));
    EXPECT_TRUE(d.state.status().showsProgress);

    d.at(100.5);
    // The dial's answer swaps one deadline for another: at 100.5 the greeting gets five seconds
    // (105.5) and the first liveness check is due after two (102.5).
    EXPECT_EQ(d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::connected(A, LinkKind::thunderbolt)}),
              (Names{"cancelTimer dialDeadline", "armTimer greetingDeadline 105.5", "armTimer livenessCheck 102.5"}));
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connecting(ConnectingStep::exchangingGreetings));

    d.at(100.6);
    // The dial reported thunderbolt but the greeting says ethernet. The greeting wins, and the
    // later display and stream effects are named after ethernet.
    EXPECT_EQ(d.reduce(CE::DisplayGreeted{A, displayFacts(LinkKind::ethernet)}),
              (Names{"cancelTimer greetingDeadline", "measureLink A"}));
    EXPECT_EQ(d.state.attempt()->lastConnectedLink, LinkKind::ethernet);
    EXPECT_EQ(d.state.displayBuild(), testBuild().app);
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connecting(ConnectingStep::measuringLink));

    d.at(101);
    EXPECT_EQ(d.reduce(CE::LinkMeasured{d.tagOf("measureLink A"), LinkMeasurementOutcome::completed()}),
              (Names{"createVirtualDisplay ethernet"}));
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connecting(ConnectingStep::preparingDisplay));
    // Progress reports reuse the tag of the creation effect, so that tag must stay valid over
    // several events. Waiting changes the phase and nothing else; the stream is configured once
    // the display is created.
    EXPECT_EQ(d.reduce(CE::VirtualDisplayProgressed{d.tagOf("createVirtualDisplay ethernet"),
                                                    VirtualDisplayProgress::waitingForPreviousSession()}),
              Names{});
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connecting(ConnectingStep::waitingForPreviousSession));
    EXPECT_EQ(d.reduce(CE::VirtualDisplayProgressed{d.tagOf("createVirtualDisplay ethernet"),
                                                    VirtualDisplayProgress::created()}),
              (Names{"configureStream A ethernet r0"}));
    EXPECT_TRUE(d.state.held().isStreamStarting);
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connecting(ConnectingStep::startingPicture));

    // Generation 4 becomes the threshold for frames. A running stream is not yet a connected
    // session: the phase changes with the first frame that reaches this generation.
    EXPECT_EQ(d.configure(A, LinkKind::ethernet, 4), Names{});
    EXPECT_TRUE(d.state.isStreamRunning());
    EXPECT_EQ(d.reduce(CE::FrameAccepted{A, CaptureGeneration(3)}), Names{}); // an older picture
    EXPECT_EQ(d.reduce(CE::FrameAccepted{A, CaptureGeneration(4)}), (Names{"rememberDisplay"}));
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connected(detailsOver(LinkKind::ethernet)));
    EXPECT_EQ(d.reduce(CE::FrameAccepted{A, CaptureGeneration(4)}), Names{}); // remembered once

    // Health beats every 2 s while the display is heard.
    d.at(102.5);
    EXPECT_EQ(d.reduce(CE::LivenessCheckDue{d.scheduledTag(T::livenessCheck), secondsAt(102.4)}),
              (Names{"sendHealthBeat A", "armTimer livenessCheck 104.5"}));
}

TEST(ComputerSessionTranscriptTest, SearchEndsNotFoundAtExactlyFiveSeconds) {
    SessionDriver d(DisplayPresence::absent());
    EXPECT_EQ(d.reduce(CE::ConnectRequested{ConnectOrigin::user()}),
              (Names{"setAutomaticConnection allowed", "armTimer search 105"}));
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::of(ComputerSessionPhase::Kind::searching));
    EXPECT_EQ(d.fire(T::search), Names{});
    EXPECT_EQ(d.state.idleReason(), IdleReason::notFound());
    EXPECT_EQ(d.state.attempt(), std::nullopt);
    // Ending the attempt leaves the generation at 2, although the search produced no connection.
    EXPECT_EQ(d.state.tags().generation.value(), 2u);
}

TEST(ComputerSessionTranscriptTest, DeniedLocalNetworkFailsAtExactlyTenSeconds) {
    auto denied = DisplayPresence::absent();
    denied.isLocalNetworkDenied = true;
    SessionDriver d(denied);
    // A denied local network gets ten seconds instead of five, and the failure names the denial
    // rather than reporting that nothing was found.
    EXPECT_EQ(d.reduce(CE::ConnectRequested{ConnectOrigin::user()}),
              (Names{"setAutomaticConnection allowed", "armTimer search 110"}));
    EXPECT_EQ(d.fire(T::search), Names{});
    EXPECT_EQ(d.state.idleReason(), IdleReason::startFailed(SessionFailure::localNetworkDenied));

    // A flip of the denial during a search reviews it at once.
    SessionDriver flip(DisplayPresence::absent());
    flip.reduce(CE::ConnectRequested{ConnectOrigin::user()});
    flip.at(103);
    // The new deadline counts from the start of the search, not from the flip: 100 + 10 gives 110,
    // not 113. Repeating the same presence must not arm the timer again.
    EXPECT_EQ(flip.reduce(CE::PresenceChanged{denied}), (Names{"armTimer search 110"}));
    EXPECT_EQ(flip.reduce(CE::PresenceChanged{denied}), Names{});
}

TEST(ComputerSessionTranscriptTest, LossRedialsThenEndsWhenTheGraceRunsOut) {
    SessionDriver d;
    d.stream();
    d.at(110);
    // Two clocks start at 110: the grace limits the whole loss to ten seconds, while redials
    // follow one second after each failure. The virtual display is kept meanwhile.
    EXPECT_EQ(d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::closedWithoutNotice}),
              (Names{"closeConnection A", "cancelTimer livenessCheck", "armTimer grace 120", "armTimer redial 111"}));
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::of(ComputerSessionPhase::Kind::reconnecting));
    EXPECT_TRUE(d.state.holdsVirtualDisplay());
    // Firing moves the clock to the timer's due time, here 111, hence the dial deadline of 116.
    EXPECT_EQ(d.fire(T::redial), (Names{"dial connect", "armTimer dialDeadline 116"}));
    d.at(112);
    EXPECT_EQ(d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::failed(ConnectionFailure::Kind::refused)}),
              (Names{"cancelTimer dialDeadline", "armTimer redial 113"}));
    EXPECT_EQ(d.fire(T::redial), (Names{"dial connect", "armTimer dialDeadline 118"}));
    // A dial that runs out of time is expired and retried at 118 + 1, whereas the dial still open
    // when the grace ends is cancelled.
    EXPECT_EQ(d.fire(T::dialDeadline),
              (Names{"expireDial (dial connect)", "armTimer redial 119"}));
    EXPECT_EQ(d.fire(T::redial), (Names{"dial connect", "armTimer dialDeadline 124"}));
    // The grace ends at 120, before the open dial's deadline of 124, so that dial and its timer
    // have to be cleared along with the stream and the display.
    EXPECT_EQ(d.fire(T::grace), (Names{"cancel (dial connect)", "stopStream", "cancelTimer dialDeadline",
                                      "releaseVirtualDisplay (createVirtualDisplay thunderbolt)",
                                      "sessionEnded connectionLost"}));
    EXPECT_EQ(d.state.idleReason(), IdleReason::ended(SessionEndCause::connectionLost));
    EXPECT_TRUE(d.state.cableSightingLingers());
}

TEST(ComputerSessionTranscriptTest, ReconnectionDuringALossOnlyConfirmsTheLink) {
    SessionDriver d;
    d.stream();
    d.at(110);
    d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::silence});
    d.fire(T::redial);
    EXPECT_EQ(d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::connected(B, LinkKind::thunderbolt)}),
              (Names{"cancelTimer dialDeadline", "armTimer greetingDeadline 116", "armTimer livenessCheck 113"}));
    // With a loss under way the greeting leads to a confirmation of the link instead of a full
    // measurement.
    EXPECT_EQ(d.reduce(CE::DisplayGreeted{B, displayFacts()}), (Names{"cancelTimer greetingDeadline", "confirmLink B"}));
    // The held virtual display is reused: no new one is made.
    EXPECT_EQ(d.reduce(CE::LinkMeasured{d.tagOf("confirmLink B"), LinkMeasurementOutcome::failed(SpeedTestFailure::interrupted)}),
              (Names{"configureStream B thunderbolt r0"}));
    // The interrupted confirmation did not stop the stream from being configured.
    d.configure(B, LinkKind::thunderbolt, 2);
    // The grace keeps running through dial, greeting and configuration; the first current frame is
    // what cancels it and clears the start of the loss.
    EXPECT_EQ(d.reduce(CE::FrameAccepted{B, CaptureGeneration(2)}), (Names{"cancelTimer grace"}));
    EXPECT_EQ(d.state.attempt()->lossStartedAt, std::nullopt);
}

TEST(ComputerSessionTranscriptTest, SleepAndWakeWithThePatienceTheDisplayAskedFor) {
    SessionDriver d;
    d.stream();
    d.at(110);
    // The request has no effect of its own but is remembered: it decides how the silence at the
    // end of this test is judged.
    EXPECT_EQ(d.reduce(CE::DisplayAskedToSleep{A}), Names{});
    EXPECT_EQ(d.reduce(CE::ComputerWillSleep{}), (Names{"announceSleep A", "cancelTimer livenessCheck"}));
    EXPECT_TRUE(d.state.isLiveConnectionAskedThisSleep());
    // A repeated sleep notice must not announce the sleep twice.
    EXPECT_EQ(d.reduce(CE::ComputerWillSleep{}), Names{});

    d.at(500);
    // The connection survives the sleep. Waking at 500 gives the display 60 seconds of patience
    // (560), and unplugging is readable from 510.
    EXPECT_EQ(d.reduce(CE::ComputerDidWake{}),
              (Names{"announceWake A", "armTimer livenessCheck 502"}));
    EXPECT_EQ(d.state.unplugReadableFrom(), secondsAt(510));
    ASSERT_TRUE(d.state.attempt()->connection);
    EXPECT_EQ(d.state.attempt()->connection->liveness.patientUntil, secondsAt(560));
    // Silent, but within the patience: the beats go on.
    EXPECT_EQ(d.fire(T::livenessCheck), (Names{"sendHealthBeat A", "armTimer livenessCheck 504"}));
    // One second past the patience. The check was due at 504, but firing it does not turn the
    // clock back, so the redial lands at 561 + 1.
    d.at(561);
    // Silence after the display asked this computer to sleep: it sleeps, and the session waits for it.
    EXPECT_EQ(d.fire(T::livenessCheck),
              (Names{"closeConnection A", "stopStream", "releaseVirtualDisplay (createVirtualDisplay thunderbolt)",
                     "sessionEnded displayAsleep", "armTimer redial 562"}));
    EXPECT_TRUE(d.state.attempt()->isWaitingForWake);
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::of(ComputerSessionPhase::Kind::waitingForWake));
}

TEST(ComputerSessionTranscriptTest, TwoSettingsChangesGiveOneConfigurationAfterTheQuiet) {
    SessionDriver d;
    d.stream();
    d.at(200);
    EXPECT_EQ(d.reduce(CE::StreamSettingsChanged{}), (Names{"armTimer coalescing 200.3"}));
    d.at(200.1);
    // Each change pushes the quiet period out to 0.3 seconds after itself, so the second one
    // replaces 200.3 with 200.4.
    EXPECT_EQ(d.reduce(CE::StreamSettingsChanged{}), (Names{"armTimer coalescing 200.4"}));
    d.at(200.3);
    // Sends the replaced arming's tag by hand, since firing by name would use the newer one. A
    // stale tag must not configure the stream early.
    EXPECT_EQ(d.reduce(CE::TimerFired{T::coalescing, d.tagOf("armTimer coalescing 200.3")}), Names{});
    // Both changes raised the revision, so the single configuration carries r2, up from r0.
    EXPECT_EQ(d.fire(T::coalescing), (Names{"configureStream A thunderbolt r2"}));
    EXPECT_EQ(d.state.settingsRevision(), 2u);
}

TEST(ComputerSessionTranscriptTest, StaleAndRearmedTimers) {
    SessionDriver d;
    d.stream();
    // Kept before the beat re-arms the timer, so that it can be replayed afterwards as a stale
    // tag.
    const EffectTag first = d.scheduledTag(T::livenessCheck);
    d.at(101);
    // Re-arming through a beat: one armTimer, no cancelTimer.
    EXPECT_EQ(d.reduce(CE::LivenessCheckDue{first, secondsAt(100.9)}),
              (Names{"sendHealthBeat A", "armTimer livenessCheck 103"}));
    // The first use consumed the tag. Replaying it through either event must neither send a second
    // beat nor disturb the check now armed for 103.
    EXPECT_EQ(d.reduce(CE::LivenessCheckDue{first, secondsAt(100.9)}), Names{});
    EXPECT_EQ(d.reduce(CE::TimerFired{T::livenessCheck, first}), Names{});
    EXPECT_TRUE(d.state.timers().isArmed(T::livenessCheck));
    EXPECT_EQ(d.reduce(CE::TimerFired{T::grace, first}), Names{}); // never armed
}

} // namespace
} // namespace ov::testing::computer_session_transcript_test
