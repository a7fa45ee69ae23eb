/*
 * Drives the state machine behind a remote connection through scripted inputs and checks the
 * effect and phase after each one. An attempt reads a key, dials, moves through stages to a shown
 * picture, and after a loss waits and tries again until a time window closes. The scripts send
 * inputs that arrive late, twice or in the wrong phase as well, since these must change nothing.
 * The last tests cover the values around it: equality, hashing, stored tokens and the order of
 * rules for secure screens.
 */
#include "core/common/StoredForm.h"
#include "core/session/RemoteConnectState.h"
#include "core/session/RemoteLinkFacts.h"
#include "core/session/RemoteScreenList.h"
#include "core/session/RemoteStatus.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ov::remote_connect_state_test {
namespace {

using State = RemoteConnectState;
using In = RemoteConnectState::Input;
using Out = RemoteConnectState::Effect;
using PhaseOf = RemoteConnectState::Phase;

MonotonicInstant remoteAt(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }

// One step of a scripted transcript: an input at an instant, the effect it must give and the phase
// it must leave.
struct RemoteStep {
    double at;
    In input;
    // Empty means the input must give no effect. An input gives at most one.
    std::optional<Out> effect;
    PhaseOf phase;
};

void playRemoteTranscript(State& state, const std::vector<RemoteStep>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        // reduce has to run before the phase is read, as the phase checked below is the one this
        // input leaves. Steps are numbered from 0 in the message.
        EXPECT_EQ(state.reduce(step.input, remoteAt(step.at)), step.effect) << "step " << i << " at " << step.at;
        EXPECT_EQ(state.phase, step.phase) << "step " << i << " at " << step.at;
    }
}

// With false the attempt goes straight to connecting; with true it first passes through the
// CheckingOwner phase. Both start by reading the key.
const In connectIn{In::Connect{false}};
const In keyRead{In::KeyRead{}};
const In pictureShown{In::PictureShown{}};
const In reconnectDue{In::ReconnectDue{}};
// A final failure is never retried, even after a picture has been shown.
In endedWith(RemoteFailure failure, bool isFinal = false) { return In{In::Ended{failure, isFinal}}; }
In reachedStage(RemoteConnectStage stage) { return In{In::Reached{stage}}; }
Out reconnectAt(double seconds) { return Out{Out::Reconnect{remoteAt(seconds)}}; }
const Out readKey{Out::ReadKey{}};
const Out dial{Out::Dial{}};
const Out hangUp{Out::HangUp{}};
PhaseOf connectingAt(RemoteConnectStage stage) { return PhaseOf{PhaseOf::Connecting{stage}}; }
// The phase holds the due instant itself, so a script has to name the same second here and in
// reconnectAt.
PhaseOf waitingUntil(double seconds) { return PhaseOf{PhaseOf::WaitingToReconnect{remoteAt(seconds)}}; }
const PhaseOf connectedPhase{PhaseOf::Connected{}};
const PhaseOf idlePhase{PhaseOf::Idle{}};
PhaseOf failedWith(RemoteFailure failure) { return PhaseOf{PhaseOf::Failed{failure}}; }

// Brings a fresh state up to a shown picture at `seconds`.
State connectedRemoteState(double seconds) {
    State state;
    state.reduce(connectIn, remoteAt(seconds));
    state.reduce(keyRead, remoteAt(seconds));
    state.reduce(pictureShown, remoteAt(seconds));
    return state;
}

TEST(RemoteConnectStateTest, FirstAttemptThroughItsStagesAndAFailureThatIsNotRetried) {
    State state;
    EXPECT_FALSE(state.isActive());
    // No picture is ever shown, so the failure at 4 s hangs up at once instead of retrying, and a
    // second end at 5 s does not replace the first failure. Stages only move forward: secure,
    // arriving after session, is ignored. CheckCancelled counts only while the key is being read,
    // so it does nothing at 1 s but ends the new attempt at 6 s.
    playRemoteTranscript(
        state, {
                   {0, In{In::Connect{true}}, readKey, PhaseOf{PhaseOf::CheckingOwner{}}},
                   {0, reachedStage(RemoteConnectStage::reach), std::nullopt, PhaseOf{PhaseOf::CheckingOwner{}}},
                   {1, keyRead, dial, connectingAt(RemoteConnectStage::configuration)},
                   {1, keyRead, std::nullopt, connectingAt(RemoteConnectStage::configuration)},
                   {1, In{In::CheckCancelled{}}, std::nullopt, connectingAt(RemoteConnectStage::configuration)},
                   {2, reachedStage(RemoteConnectStage::session), std::nullopt, connectingAt(RemoteConnectStage::session)},
                   {2, reachedStage(RemoteConnectStage::secure), std::nullopt, connectingAt(RemoteConnectStage::session)},
                   {3, connectIn, std::nullopt, connectingAt(RemoteConnectStage::session)},
                   {4, endedWith(RemoteFailure::cannotConnect), hangUp, failedWith(RemoteFailure::cannotConnect)},
                   {5, endedWith(RemoteFailure::computerOffline), std::nullopt, failedWith(RemoteFailure::cannotConnect)},
                   {6, connectIn, readKey, connectingAt(RemoteConnectStage::configuration)},
                   {6, In{In::CheckCancelled{}}, hangUp, idlePhase},
               });
    // Cancelling has to clear this flag as well, or a key arriving later could still start a dial.
    EXPECT_FALSE(state.isReadingKey);
}

TEST(RemoteConnectStateTest, RetriesALostLinkWithGrowingDelaysInsideTheWindow) {
    State state = connectedRemoteState(90);
    EXPECT_TRUE(state.isActive());
    const auto lost = endedWith(RemoteFailure::computerLocked);
    // The waits are 1, 2, 4 and 8 s, then stay at 8: losses at 100, 101, 103, 107 and 115 s give
    // attempts due at 101, 103, 107, 115 and 123 s. While waiting, a new connect or a second loss
    // is ignored, and so is a reconnect signal at 100.5 s, before its due time.
    playRemoteTranscript(state, {
                                    {100, lost, reconnectAt(101), waitingUntil(101)},
                                    {100, connectIn, std::nullopt, waitingUntil(101)},
                                    {100, lost, std::nullopt, waitingUntil(101)},
                                    {100.5, reconnectDue, std::nullopt, waitingUntil(101)},
                                    {101, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {101, lost, reconnectAt(103), waitingUntil(103)},
                                    {103, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {103, lost, reconnectAt(107), waitingUntil(107)},
                                    {107, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {107, lost, reconnectAt(115), waitingUntil(115)},
                                    {115, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {115, lost, reconnectAt(123), waitingUntil(123)},
                                });
    // The window counts from the first loss, not the latest. Five losses have been seen but only
    // four reconnects started, which is the number kept.
    EXPECT_EQ(state.lostAt, remoteAt(100));
    EXPECT_EQ(state.retries, 4);
    // Every later attempt waits 8 s until the due time would pass 100 s + 120 s.
    double now = 123;
    while (true) {
        ASSERT_EQ(state.reduce(reconnectDue, remoteAt(now)), readKey);
        const auto effect = state.reduce(endedWith(RemoteFailure::noScreen), remoteAt(now));
        // It is the due time that must fit in the window. From 123 s the steps of 8 s reach 211,
        // whose next attempt at 219 s still fits; from 219 it would be 227, past 220, so the
        // machine gives up.
        if (now + 8 > 220) {
            EXPECT_EQ(effect, hangUp);
            break;
        }
        EXPECT_EQ(effect, reconnectAt(now + 8)) << now;
        now += 8;
    }
    EXPECT_EQ(now, 219);
    // The failure shown is that of the last attempt, not computerLocked, which began the loss.
    EXPECT_EQ(state.phase, failedWith(RemoteFailure::noScreen));
    // Giving up clears the record, so a later connection starts with a full window and the
    // shortest wait.
    EXPECT_EQ(state.lostAt, std::nullopt);
    EXPECT_EQ(state.retries, 0);
}

TEST(RemoteConnectStateTest, AHandOverRetriesQuicklyThenSlowlyAndEndsAsOffline) {
    State state = connectedRemoteState(10);
    const auto lost = endedWith(RemoteFailure::cannotConnect);
    // The hand-over shown at 50 s is dated 48 s. Soon after it the wait is 2 s, as at 60 s, and
    // later it is 8 s, as at 90 s. The window is longer than the ordinary one, which would have
    // closed at 180 s: an attempt due at 228 s, 180 s after 48, is still allowed, but one due at
    // 236 s is not. The machine then reports the computer as offline, whatever the last failure
    // was.
    playRemoteTranscript(state, {
                                    {50, In{In::HandOverShown{}}, std::nullopt, connectedPhase},
                                    {60, lost, reconnectAt(62), waitingUntil(62)},
                                    {62, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {62, keyRead, dial, connectingAt(RemoteConnectStage::configuration)},
                                    {90, lost, reconnectAt(98), waitingUntil(98)},
                                    {98, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {220, lost, reconnectAt(228), waitingUntil(228)},
                                    {228, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {228, lost, hangUp, failedWith(RemoteFailure::computerOffline)},
                                });
    EXPECT_EQ(state.handOverSince, std::nullopt);
}

TEST(RemoteConnectStateTest, AShownPictureResetsTheLossRecordAndAStaleHandOverIsForgotten) {
    State state = connectedRemoteState(0);
    // A hand-over is dated 2 s before it is shown. At 1 s that would fall below zero, so it stops
    // at 0; at 50 s it gives 48.
    state.reduce(In{In::HandOverShown{}}, remoteAt(1));
    EXPECT_EQ(state.handOverSince, remoteAt(0)) << "dated back no further than the clock's origin";
    state.reduce(In{In::HandOverShown{}}, remoteAt(50));
    EXPECT_EQ(state.handOverSince, remoteAt(48)) << "a later hand-over replaces the earlier";
    state.reduce(endedWith(RemoteFailure::cannotConnect), remoteAt(60));
    state.reduce(reconnectDue, remoteAt(62));
    state.reduce(keyRead, remoteAt(62));
    // Reaching the picture stage does the same as the PictureShown input: the phase becomes
    // connected and the whole loss record is cleared.
    state.reduce(reachedStage(RemoteConnectStage::picture), remoteAt(63));
    EXPECT_EQ(state.phase, connectedPhase);
    EXPECT_EQ(state.lostAt, std::nullopt);
    EXPECT_EQ(state.handOverSince, std::nullopt);
    EXPECT_EQ(state.retries, 0);

    // A hand-over older than its window no longer shapes the retry: the ordinary rule applies.
    state.reduce(In{In::HandOverShown{}}, remoteAt(100));
    // The hand-over is dated 98 s, so at 300 s it is 202 s old and out of its window. The wait is
    // therefore the ordinary first one of 1 s, not 2 or 8, and the old mark is dropped.
    EXPECT_EQ(state.reduce(endedWith(RemoteFailure::cannotConnect), remoteAt(300)), reconnectAt(301));
    EXPECT_EQ(state.handOverSince, std::nullopt);
}

TEST(RemoteConnectStateTest, EndsWithoutFailureFinalFailuresSuspendResumeAndCancel) {
    State state = connectedRemoteState(0);
    // An end that carries no failure is not a loss: even during a retry it hangs up and goes idle
    // without planning another attempt.
    playRemoteTranscript(state, {
                                    {10, endedWith(RemoteFailure::noScreen), reconnectAt(11), waitingUntil(11)},
                                    {11, reconnectDue, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {11, keyRead, dial, connectingAt(RemoteConnectStage::configuration)},
                                    {12, In{In::Ended{std::nullopt, false}}, hangUp, idlePhase},
                                });
    EXPECT_EQ(state.lostAt, remoteAt(10)) << "an end without failure keeps the loss record";

    state = connectedRemoteState(0);
    // Once failed for good, only cancel changes the phase here. It gives no second HangUp, since
    // the failure already gave one.
    playRemoteTranscript(
        state, {
                   {5, endedWith(RemoteFailure::deviceRemoved, true), hangUp, failedWith(RemoteFailure::deviceRemoved)},
                   {6, In{In::HandOverShown{}}, std::nullopt, failedWith(RemoteFailure::deviceRemoved)},
                   {6, In{In::Suspend{}}, std::nullopt, failedWith(RemoteFailure::deviceRemoved)},
                   {6, In{In::Resume{}}, std::nullopt, failedWith(RemoteFailure::deviceRemoved)},
                   {7, In{In::Cancel{}}, std::nullopt, idlePhase},
               });

    state = connectedRemoteState(0);
    // Suspending drops the planned retry and hangs up once. Late ends and reconnect signals are
    // then ignored until the resume. The first loss at 20 s would have closed the window at 140 s,
    // so the retry at 501 s, with a wait of only 1 s, shows that resuming starts a new record.
    playRemoteTranscript(state, {
                                    {20, endedWith(RemoteFailure::noScreen), reconnectAt(21), waitingUntil(21)},
                                    {20, In{In::Suspend{}}, hangUp, PhaseOf{PhaseOf::Suspended{}}},
                                    {20, In{In::Suspend{}}, std::nullopt, PhaseOf{PhaseOf::Suspended{}}},
                                    {20, endedWith(RemoteFailure::noScreen), std::nullopt, PhaseOf{PhaseOf::Suspended{}}},
                                    {20, reconnectDue, std::nullopt, PhaseOf{PhaseOf::Suspended{}}},
                                    {500, In{In::Resume{}}, readKey, connectingAt(RemoteConnectStage::configuration)},
                                    {500, keyRead, dial, connectingAt(RemoteConnectStage::configuration)},
                                    // The window counts from the resume, so the resumed link is retried.
                                    {501, endedWith(RemoteFailure::noScreen), reconnectAt(502), waitingUntil(502)},
                                    {501, In{In::Cancel{}}, hangUp, idlePhase},
                                });
    // Unlike an end without failure, cancel leaves nothing behind: all fields are back at their
    // defaults.
    EXPECT_EQ(state, State{});
}

TEST(RemoteConnectStateTest, ValuesHashLikeTheyCompare) {
    const State a = connectedRemoteState(3);
    const State b = connectedRemoteState(3);
    EXPECT_EQ(a, b);
    // Equal states must hash alike, or a hashed container would fail to find them.
    EXPECT_EQ(std::hash<State>{}(a), std::hash<State>{}(b));
    // The two phases differ only in their stage, so this fails if the hash leaves the stage out.
    EXPECT_NE(std::hash<PhaseOf>{}(connectingAt(RemoteConnectStage::reach)),
              std::hash<PhaseOf>{}(connectingAt(RemoteConnectStage::path)));
    // The order of the stages is what lets the machine ignore a stage that arrives late.
    EXPECT_LT(RemoteConnectStage::secure, RemoteConnectStage::path);
    EXPECT_EQ(nlohmann::json(RemoteConnectStage::picture).dump(), "\"picture\"");
    EXPECT_EQ(stored::read<RemoteConnectStage>(nlohmann::json("session")), RemoteConnectStage::session);
}

TEST(RemoteStatusValuesTest, SecureScreensTakeTheFirstRuleThatHolds) {
    struct Case {
        bool approval, grants, otherAccount, pending, feature;
        RemoteSecureScreens expected;
    };
    // Each row clears one more flag from the left and keeps those after it set, except in the last
    // row. Several rules therefore hold at once in the early rows, and a changed order of checks
    // gives a different result.
    const Case cases[] = {
        {true, true, true, true, true, RemoteSecureScreens::needsApproval},
        {false, true, true, true, true, RemoteSecureScreens::needsSetup},
        {false, false, true, true, true, RemoteSecureScreens::heldByAnotherAccount},
        {false, false, false, true, true, RemoteSecureScreens::pendingChange},
        {false, false, false, false, true, RemoteSecureScreens::available},
        {false, false, false, false, false, RemoteSecureScreens::unavailable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remoteSecureScreens(c.approval, c.grants, c.otherAccount, c.pending, c.feature), c.expected)
            << toToken(c.expected);
    }
}

TEST(RemoteStatusValuesTest, StoredTokensAndHashes) {
    // Adding or removing a failure changes this count, so the change has to be made here too.
    EXPECT_EQ(allCases<RemoteFailure>().size(), 15U);
    for (const auto failure : allCases<RemoteFailure>()) {
        const nlohmann::json stored = failure;
        EXPECT_EQ(stored::read<RemoteFailure>(stored), failure);
    }
    // These texts are the stored form. Renaming one would make values written earlier unreadable.
    EXPECT_EQ(nlohmann::json(RemoteFailure::cannotConnectFromThisNetwork).dump(), "\"cannotConnectFromThisNetwork\"");
    EXPECT_EQ(nlohmann::json(RemoteAccessState::needsScreenRecording).dump(), "\"needsScreenRecording\"");
    EXPECT_EQ(nlohmann::json(RemoteScreenKind::builtIn).dump(), "\"builtIn\"");
    EXPECT_EQ(nlohmann::json(RemoteScreenCause::removed).dump(), "\"removed\"");
    // An unknown token must be rejected rather than read as some default failure.
    EXPECT_ANY_THROW(stored::read<RemoteFailure>(nlohmann::json("offline")));

    const RemoteStatus failed{RemoteStatus::Failed{RemoteFailure::noScreen}};
    EXPECT_EQ(failed, (RemoteStatus{RemoteStatus::Failed{RemoteFailure::noScreen}}));
    // Both are the Failed alternative, so the comparison has to look at the failure inside and not
    // only at the kind of status.
    EXPECT_NE(failed, (RemoteStatus{RemoteStatus::Failed{RemoteFailure::computerLocked}}));
    EXPECT_NE(std::hash<RemoteStatus>{}(failed), std::hash<RemoteStatus>{}(RemoteStatus{RemoteStatus::Connecting{}}));
    const RemoteScreenChoice next{RemoteScreenChoice::Next{}};
    EXPECT_NE(next, (RemoteScreenChoice{RemoteScreenChoice::Previous{}}));
    // The flag inside the choice has to take part in the hash as well.
    EXPECT_NE(std::hash<RemoteScreenChoice>{}(RemoteScreenChoice{RemoteScreenChoice::FollowsPointer{true}}),
              std::hash<RemoteScreenChoice>{}(RemoteScreenChoice{RemoteScreenChoice::FollowsPointer{false}}));

    RemoteLinkFacts positive;
    positive.retransmittedShare = 0.0;
    RemoteLinkFacts negative = positive;
    // 0.0 and -0.0 compare equal although their bits differ. A hash made from the raw bits would
    // give equal facts different hashes, so the zero has to be brought to one form first.
    negative.retransmittedShare = -0.0;
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<RemoteLinkFacts>{}(positive), std::hash<RemoteLinkFacts>{}(negative));
}

} // namespace
} // namespace ov::remote_connect_state_test
