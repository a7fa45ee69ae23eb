/*
 * Pins down single edge cases of the session reducer as tables of rows. For each row a scene
 * builds a driver in a known state, one event is reduced, and the effect names must match in
 * content and order; an optional check then looks at the state itself. The scenes fresh,
 * greetedOnly and streaming stand for no attempt, a connection waiting for its greeting, and a
 * running stream. The clock starts at 100 and streaming sets it to 200, so an expected instant is
 * one of these, or the time a row sets, plus a delay.
 */
#include "ComputerSessionDriver.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov::testing::computer_session_rules_test {
namespace {

using T = ComputerSessionTimer;

/// One edge case: a script that sets the scene, then the event under test and its effects.
struct Rule {
    std::string name;
    std::function<SessionDriver()> scene;
    // Returns the effects of the event under test alone; whatever the scene caused is not
    // compared.
    std::function<Names(SessionDriver&)> act;
    Names expected;
    // May stay empty when the effects say enough. Rows that expect no effects often use it to show
    // what was stored instead.
    std::function<void(const SessionDriver&)> check = nullptr;
};

void run(const std::vector<Rule>& rules) {
    for (const auto& rule : rules) {
        // Puts the row's name on any failure below it, including those raised inside the scene's
        // own helpers.
        SCOPED_TRACE(rule.name);
        // Each row gets a driver of its own, so rows do not influence one another and can be
        // reordered.
        auto d = rule.scene();
        EXPECT_EQ(rule.act(d), rule.expected);
        if (rule.check) {
            rule.check(d);
        }
    }
}

SessionDriver fresh(DisplayPresence presence = DisplayPresence::dialable(LinkKind::thunderbolt)) {
    return SessionDriver(presence);
}
SessionDriver streaming(LinkKind link = LinkKind::thunderbolt) {
    SessionDriver d{DisplayPresence::dialable(link)};
    d.stream(link);
    // The stream itself was set up at 100, so the connection was last heard at 100 and its
    // liveness check is still pending. That is why rows that close A expect livenessCheck to be
    // cancelled.
    d.at(200);
    return d;
}
// Ends one step short of the greeting: A is connected and greetingDeadline is armed, but no
// DisplayGreeted has been reduced. Rows send the greeting they want to test, or show what happens
// without one.
SessionDriver greetedOnly() {
    SessionDriver d;
    d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
    d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::connected(A, LinkKind::thunderbolt)});
    return d;
}

TEST(ComputerSessionRulesTest, RoutingOfTheReducer) {
    run({
        {"a block present only stores it",
         [] {
             SessionDriver d(DisplayPresence::dialable(LinkKind::thunderbolt), SessionBlock{ScreenRecordingProblem::notGranted});
             // With a block in place the request starts an attempt that waits for access and dials
             // nothing. Replacing the block by another must leave it waiting.
             d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::AccessChanged{SessionBlock{ScreenRecordingProblem::revoked}}); },
         {},
         [](const SessionDriver& d) {
             EXPECT_EQ(d.state.attempt()->reach.kind, ReachActivity::Kind::waitingForAccess);
             EXPECT_EQ(d.state.block(), SessionBlock{ScreenRecordingProblem::revoked});
         }},
        {"lifting the block dials",
         [] {
             SessionDriver d(DisplayPresence::dialable(LinkKind::thunderbolt), SessionBlock{ScreenRecordingProblem::notGranted});
             d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::AccessChanged{std::nullopt}); },
         {"dial connect", "armTimer dialDeadline 105"}},
        {"lifting the block while asleep searches instead of dialling",
         [] {
             SessionDriver d(DisplayPresence::dialable(LinkKind::thunderbolt), SessionBlock{ScreenRecordingProblem::notGranted});
             d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
             // Sleep comes while the attempt still waits for access. Lifting the block must not
             // dial from a sleeping computer, so the attempt turns into a search that begins at
             // the current instant, 100.
             d.reduce(CE::ComputerWillSleep{});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::AccessChanged{std::nullopt}); },
         {},
         [](const SessionDriver& d) {
             EXPECT_EQ(d.state.attempt()->reach, ReachActivity::searching(PeerSearch{secondsAt(100)}));
         }},
        {"an unanswered dial over Thunderbolt counts nothing",
         [] {
             auto d = fresh();
             d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
             return d;
         },
         [](SessionDriver& d) {
             return d.reduce(CE::DialUnanswered{d.tagOf("dial connect"), NotAnsweringDetails{LinkKind::thunderbolt, NeighborReply::silent}});
         },
         {},
         [](const SessionDriver& d) {
             // The report does not finish the dial. Its tag stays, so a later DialFinished can
             // still be matched, and the count of unanswered dials remains 0 on this link.
             EXPECT_EQ(d.state.attempt()->unansweredDials, 0);
             EXPECT_TRUE(d.state.attempt()->lastDialTag.has_value());
         }},
        {"facts changed before the greeting changes nothing", greetedOnly,
         [](SessionDriver& d) { return d.reduce(CE::DisplayFactsChanged{A, usablePanel(), PeerCapabilities{}}); }, {},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.attempt()->connection->facts, std::nullopt); }},
        {"a notice for another connection changes nothing", [] { return streaming(); },
         [](SessionDriver& d) { return d.reduce(CE::NoticeReceived{B, PeerNotice::of(PeerFarewell::quitting)}); }, {}},
        {"screens slept while asleep", [] {
             auto d = streaming();
             // The computer already counts as asleep, so the screens going dark afterwards adds
             // nothing to announce.
             d.reduce(CE::ComputerWillSleep{});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ComputerScreensSlept{}); }, {}},
        {"a fresh state follows presence quietly", [] { return fresh(DisplayPresence::absent()); },
         [](SessionDriver& d) { return d.reduce(CE::PresenceChanged{DisplayPresence::dialable(LinkKind::usbNetwork)}); }, {},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.presence(), DisplayPresence::dialable(LinkKind::usbNetwork)); }},
    });
}

// Covers how attempts begin, wait and end. Ordering matters in the stopping rows: the goodbye
// precedes closeConnection because it needs the connection. A stop before the first picture has no
// stream to stop and no session end to report, so those effects are missing there.
TEST(ComputerSessionRulesTest, AttemptsAndDialling) {
    run({
        {"a user request cuts the redial delay short",
         [] {
             auto d = fresh();
             d.reduce(CE::ConnectRequested{ConnectOrigin::automatic(AutomaticConnectionReason::launchWindow)});
             // The refusal leaves a redial armed. A user's request cancels that timer and dials at
             // once, with the usual 5 s deadline, 100 + 5 = 105, and takes over as the origin of
             // the attempt.
             d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::failed(ConnectionFailure::Kind::refused)});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ConnectRequested{ConnectOrigin::user()}); },
         {"setAutomaticConnection allowed", "cancelTimer redial", "dial connect", "armTimer dialDeadline 105"},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.attempt()->origin, ConnectOrigin::user()); }},
        {"an automatic request during an attempt", [] {
             auto d = fresh();
             d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
             return d;
         },
         [](SessionDriver& d) {
             // An attempt is already under way for the user, so an automatic reason neither
             // restarts it nor adds a second dial.
             return d.reduce(CE::ConnectRequested{ConnectOrigin::automatic(AutomaticConnectionReason::appearedOnUSB)});
         },
         {}},
        {"a user request while refused starts over",
         [] {
             auto d = greetedOnly();
             // Versions of 0 make the display too old and leave the attempt refused, with A still
             // open. The new request therefore has to close A and cancel its liveness check before
             // it dials again.
             d.reduce(CE::DisplayGreeted{A, displayFacts(LinkKind::thunderbolt, true, testDisplay(), false, 0, 0)});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ConnectRequested{ConnectOrigin::user()}); },
         {"setAutomaticConnection allowed", "closeConnection A", "cancelTimer livenessCheck", "dial connect",
          "armTimer dialDeadline 105"},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.tags().generation.value(), 3u); }},
        {"a dial past its deadline is closed when it connects late",
         [] {
             auto d = fresh();
             d.reduce(CE::ConnectRequested{ConnectOrigin::user()});
             // The deadline gives the dial up, yet its answer can still arrive. No attempt step
             // owns the late connection by then, so it has to be closed or it would stay open
             // unused.
             d.fire(T::dialDeadline);
             return d;
         },
         [](SessionDriver& d) {
             return d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::connected(A, LinkKind::thunderbolt)});
         },
         {"closeConnection A"}},
        {"a refusal at a new address starts a new run",
         [] {
             auto d = streaming();
             d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::closedWithoutNotice});
             // Two refusals come first, and the third dial is refused at an address not tried
             // before. The count then stands at 1 and not 3, since refusals at the old address say
             // nothing about the new one.
             for (int refusal = 0; refusal < 2; ++refusal) {
                 d.fire(T::redial);
                 d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::failed(ConnectionFailure::Kind::refused)});
             }
             d.fire(T::redial);
             return d;
         },
         [](SessionDriver& d) {
             return d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::refusedAtNewAddress()});
         },
         {"cancelTimer dialDeadline", "armTimer redial 204"},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.attempt()->refusalsInARow, 1); }},
        {"silence after the display asked for sleep waits for its wake",
         [] {
             auto d = streaming();
             // The display has announced its sleep, so silence is expected and no grace is given:
             // the stream stops and the virtual display is released at once. A redial is still
             // armed for 201 to find the display when it is back.
             d.reduce(CE::DisplayAskedToSleep{A});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::silence}); },
         {"closeConnection A", "cancelTimer livenessCheck", "stopStream",
          "releaseVirtualDisplay (createVirtualDisplay thunderbolt)", "sessionEnded displayAsleep", "armTimer redial 201"}},
        {"silence after a screens-only announcement is a plain loss",
         [] {
             auto d = streaming();
             d.reduce(CE::DisplayAskedToSleep{A});
             // The computer's own screens went dark after the display's announcement, so silence
             // no longer counts as the display sleeping. The loss gets the ordinary 10 s of grace,
             // and the stream is not stopped.
             d.reduce(CE::ComputerScreensSlept{});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::silence}); },
         {"closeConnection A", "armTimer grace 210", "armTimer redial 201"}},
        {"a withdrawn display is given up 3 s after its advertisement went",
         [] {
             auto d = streaming();
             // The advertisement goes at 200 and the connection at 201. The withdrawal counts from
             // the former, 200 + 3 = 203, while grace and redial count from the loss, 201 + 10 =
             // 211 and 201 + 1 = 202.
             d.reduce(CE::PresenceChanged{DisplayPresence::absent()});
             d.at(201);
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::closedWithoutNotice}); },
         {"closeConnection A", "cancelTimer livenessCheck", "armTimer grace 211", "armTimer redial 202", "armTimer withdrawal 203"}},
        {"a call while awake only arms its lapse", [] { return streaming(); },
         [](SessionDriver& d) { return d.reduce(CE::CalledByDisplay{secondsAt(230)}); }, {"armTimer callLapse 230"}},
        {"a lapsed call ends its quiet attempt and puts the computer back to rest",
         [] {
             auto d = fresh(DisplayPresence::absent());
             // A computer running dark would not search by itself; the display's call is what
             // keeps this attempt going, until 104. When the call lapses the search is cancelled,
             // and asleep and dark must both be in force again.
             d.reduce(CE::ComputerRunsDark{});
             d.reduce(CE::ConnectRequested{ConnectOrigin::automatic(AutomaticConnectionReason::calledByDisplay)});
             d.reduce(CE::CalledByDisplay{secondsAt(104)});
             return d;
         },
         [](SessionDriver& d) { return d.fire(T::callLapse); },
         {"cancelTimer search"}, [](const SessionDriver& d) {
             EXPECT_EQ(d.state.idleReason(), IdleReason::notStarted());
             EXPECT_TRUE(d.state.isAsleep());
             EXPECT_TRUE(d.state.runsDark());
         }},
        {"a stop without an attempt releases the kept display",
         [] {
             auto d = streaming();
             d.reduce(CE::PresenceChanged{DisplayPresence::absent()});
             // The farewell ends the session but leaves the virtual display in place under the
             // keptDisplay timer. No attempt exists any more when the stop arrives, and the stop
             // must still release that display without waiting for the timer.
             d.reduce(CE::ConnectionEnded{A, ConnectionFailure::closedByPeer(PeerFarewell::quitting)});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::StopRequested{SessionEndCause::disconnectedByUser}); },
         {"cancelTimer keptDisplay", "releaseVirtualDisplay (createVirtualDisplay thunderbolt)", "setAutomaticConnection forbidden"}},
        {"a stop of a streaming session says goodbye first", [] { return streaming(); },
         [](SessionDriver& d) { return d.reduce(CE::StopRequested{SessionEndCause::disconnectedByUser}); },
         {"sayGoodbye A disconnecting", "closeConnection A", "stopStream", "cancelTimer livenessCheck",
          "releaseVirtualDisplay (createVirtualDisplay thunderbolt)", "setAutomaticConnection forbidden",
          "sessionEnded disconnectedByUser"}},
        {"a stop before any picture ends without a session end", greetedOnly,
         [](SessionDriver& d) { return d.reduce(CE::StopRequested{SessionEndCause::appQuit}); },
         {"sayGoodbye A quitting", "closeConnection A", "cancelTimer greetingDeadline", "cancelTimer livenessCheck"}},
    });
}

// Follows a connection from its greeting to the first picture. The virtual display is created
// after the measurement, and the session counts as connected when the configured generation and
// the accepted picture agree, whichever of the two arrives first.
TEST(ComputerSessionRulesTest, GreetingAndSetUp) {
    run({
        {"a provisional greeting waits for the facts",
         [] {
             auto d = greetedOnly();
             // Provisional facts leave greetingDeadline armed and measure nothing. The change of
             // facts that follows completes the greeting and has the same effects a final greeting
             // would have.
             d.reduce(CE::DisplayGreeted{A, displayFacts(LinkKind::thunderbolt, false)});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::DisplayFactsChanged{A, usablePanel(), PeerCapabilities{}}); },
         {"cancelTimer greetingDeadline", "measureLink A"}},
        {"a display too old is refused", greetedOnly,
         [](SessionDriver& d) {
             // A refusal does not close A. Its liveness check is cancelled and armed anew for 100
             // + 2 = 102, so the connection stays watched while the phase already reads idle and
             // incompatible.
             return d.reduce(CE::DisplayGreeted{A, displayFacts(LinkKind::thunderbolt, true, testDisplay(), false, 0, 0)});
         },
         {"refuse A", "cancelTimer greetingDeadline", "cancelTimer livenessCheck", "armTimer livenessCheck 102"},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.phase(), ComputerSessionPhase::idle(IdleReason::incompatible(UpdateRequirement::peer))); }},
        {"this Mac too old is refused", greetedOnly,
         [](SessionDriver& d) {
             return d.reduce(CE::DisplayGreeted{A, displayFacts(LinkKind::thunderbolt, true, testDisplay(), false, 5, 4)});
         },
         {"refuse A", "cancelTimer greetingDeadline", "cancelTimer livenessCheck", "armTimer livenessCheck 102"}},
        {"a refusal naming a version this build understands means this Mac is old", greetedOnly,
         [](SessionDriver& d) {
             // This time the display does the refusing, so no refuse effect goes back. The range 3
             // to 3 lies within what this build understands, which leaves this Mac as the side to
             // update. make returns an optional, and the dereference relies on 3 to 3 being a
             // valid range.
             return d.reduce(CE::RefusedByDisplay{A, PeerRefusal::incompatible(*ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{3}))});
         },
         {"cancelTimer greetingDeadline", "cancelTimer livenessCheck", "armTimer livenessCheck 102"},
         [](const SessionDriver& d) {
             EXPECT_EQ(d.state.attempt()->connection->setup, SetupStep::refused(UpdateRequirement::thisMachine));
         }},
        {"an automatic attempt meeting a development build ends quietly",
         [] {
             auto d = fresh();
             // The automatic origin matters: nobody asked for this connection, so meeting a
             // development build ends in the plain notStarted state, with a goodbye and no
             // incompatibility to show.
             d.reduce(CE::ConnectRequested{ConnectOrigin::automatic(AutomaticConnectionReason::appearedOnThunderbolt)});
             d.reduce(CE::DialFinished{d.tagOf("dial connect"), DialResult::connected(A, LinkKind::thunderbolt)});
             return d;
         },
         [](SessionDriver& d) {
             return d.reduce(CE::DisplayGreeted{A, displayFacts(LinkKind::thunderbolt, true, testDisplay(), true)});
         },
         {"sayGoodbye A disconnecting", "closeConnection A", "cancelTimer greetingDeadline", "cancelTimer livenessCheck"},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.idleReason(), IdleReason::notStarted()); }},
        {"a held picture parks the first set-up",
         [] {
             auto d = greetedOnly();
             // The hold is set before the greeting. Measuring still runs to its end, but the next
             // step is kept back, and releasing the hold creates the virtual display at once
             // without measuring again.
             d.reduce(CE::PictureHeld{true});
             d.reduce(CE::DisplayGreeted{A, displayFacts()});
             d.reduce(CE::LinkMeasured{d.tagOf("measureLink A"), LinkMeasurementOutcome::completed()});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::PictureHeld{false}); }, {"createVirtualDisplay thunderbolt"}},
        {"a display created for a superseded set-up is released", [] { return streaming(); },
         [](SessionDriver& d) {
             // Id 999 belongs to no creation this session waits for. The display nevertheless
             // exists and nobody would use it, so it is released under the tag it was reported
             // with; the driver knows no name for that tag and prints #999.
             return d.reduce(CE::VirtualDisplayProgressed{EffectTag{EffectID{999}, {}}, VirtualDisplayProgress::created()});
         },
         {"releaseVirtualDisplay (#999)"}},
        {"a picture remembered before its configuration answers",
         [] {
             auto d = greetedOnly();
             d.reduce(CE::DisplayGreeted{A, displayFacts()});
             d.reduce(CE::LinkMeasured{d.tagOf("measureLink A"), LinkMeasurementOutcome::completed()});
             d.reduce(CE::VirtualDisplayProgressed{d.tagOf("createVirtualDisplay thunderbolt"), VirtualDisplayProgress::created()});
             // The picture of generation 7 arrives while the configuration is unanswered and is
             // remembered. When the answer names 7 as well, the first picture counts as accepted
             // at once, and rememberDisplay follows in the same reduction.
             d.reduce(CE::FrameAccepted{A, CaptureGeneration(7)});
             return d;
         },
         [](SessionDriver& d) { return d.configure(A, LinkKind::thunderbolt, 7); }, {"rememberDisplay"}},
        {"an older remembered picture is dropped",
         [] {
             auto d = greetedOnly();
             d.reduce(CE::DisplayGreeted{A, displayFacts()});
             d.reduce(CE::LinkMeasured{d.tagOf("measureLink A"), LinkMeasurementOutcome::completed()});
             d.reduce(CE::VirtualDisplayProgressed{d.tagOf("createVirtualDisplay thunderbolt"), VirtualDisplayProgress::created()});
             // Generation 6 is older than the 7 the configuration answers with, so it proves
             // nothing about the new stream. It is forgotten, no rememberDisplay follows, and the
             // session goes on waiting for a picture.
             d.reduce(CE::FrameAccepted{A, CaptureGeneration(6)});
             return d;
         },
         [](SessionDriver& d) { return d.configure(A, LinkKind::thunderbolt, 7); }, {},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.attempt()->earlyAcceptance, std::nullopt); }},
        {"a failed reconfiguration that kept the stream goes on",
         [] {
             auto d = streaming();
             // One settings change raises the revision, which is why the effect looked up below
             // ends in r1 where a first configuration has r0. The closing true says the old stream
             // still runs, so the failure leaves the session connected.
             d.reduce(CE::StreamSettingsChanged{});
             d.fire(T::coalescing);
             return d;
         },
         [](SessionDriver& d) {
             return d.reduce(CE::StreamConfigured{d.tagOf("configureStream A thunderbolt r1"),
                                                  StreamConfigurationOutcome::failed(SessionFailure::encoderUnavailable, true)});
         },
         {}, [](const SessionDriver& d) { EXPECT_TRUE(d.state.phase().isConnected()); }},
        {"a stream failure with no stream does nothing", greetedOnly,
         [](SessionDriver& d) { return d.reduce(CE::StreamFailed{StreamFailure::captureUnrecoverable}); }, {}},
        {"a refused session that had streamed reports its end",
         [] { return streaming(); },
         [](SessionDriver& d) {
             // Versions of 0 to 0 refuse a session that has already shown a picture, so its stream
             // and virtual display go and an end is reported. A itself is not closed: a new
             // liveness check for 200 + 2 = 202 keeps watching it.
             return d.reduce(CE::RefusedByDisplay{A, PeerRefusal::incompatible(*ProtocolVersionRange::make(ProtocolVersion{0}, ProtocolVersion{0}))});
         },
         {"stopStream", "cancelTimer livenessCheck", "releaseVirtualDisplay (createVirtualDisplay thunderbolt)",
          "sessionEnded connectionLost", "armTimer livenessCheck 202"}},
    });
}

// Covers presence, cables, sleep and wake. Many rows expect no effects, because a repeated or
// unrelated report must not restart a timer, announce something twice or disturb a running stream.
TEST(ComputerSessionRulesTest, PresenceSleepAndWake) {
    run({
        {"the same advertisement loss keeps its first instant",
         [] {
             auto d = fresh();
             d.reduce(CE::PresenceChanged{DisplayPresence::absent()});
             // The second report comes 50 s later and must not move the instant from 100 to 150.
             // The withdrawal of a display is counted from it, so repeated reports would otherwise
             // keep putting that off.
             d.at(150);
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::PresenceChanged{DisplayPresence::absent()}); }, {},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.advertisementGoneSince(), secondsAt(100)); }},
        {"an armed redial is not overtaken by a presence change",
         [] {
             auto d = streaming();
             // The loss has armed a redial. A report that the display is dialable does not dial
             // ahead of that timer, so there is no second dial beside the planned one.
             d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::closedWithoutNotice});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::PresenceChanged{DisplayPresence::dialable(LinkKind::thunderbolt)}); }, {}},
        {"cable states other than none are only stored", [] { return streaming(); },
         [](SessionDriver& d) { return d.reduce(CE::CableChanged{CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort)}); }, {}},
        {"an unplug over a USB network ends the session and keeps the display",
         [] {
             SessionDriver d(DisplayPresence::dialable(LinkKind::usbNetwork));
             d.stream(LinkKind::usbNetwork);
             // The unplugged cable carried this session, so it ends at once instead of entering a
             // grace. The virtual display is kept for 10 s, 200 + 10 = 210, which is why no
             // release appears among the effects.
             d.at(200);
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::CableChanged{CableState::none()}); },
         {"closeConnection A", "stopStream", "cancelTimer livenessCheck", "armTimer keptDisplay 210", "sessionEnded cableUnplugged"}},
        {"a lost device cable with the network at hand redials",
         [] {
             auto both = DisplayPresence::dialable(LinkKind::deviceCable);
             // The network flag makes the difference: with a second way to the display, the lost
             // cable leads to a redial after 1 s within 10 s of grace, and the stream is not
             // stopped.
             both.isReachableOverNetwork = true;
             SessionDriver d(both);
             d.stream(LinkKind::deviceCable);
             d.at(200);
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::linkLost}); },
         {"closeConnection A", "cancelTimer livenessCheck", "armTimer grace 210", "armTimer redial 201"}},
        {"the Thunderbolt cable says nothing about a device-cable session",
         [] {
             SessionDriver d(DisplayPresence::dialable(LinkKind::deviceCable));
             // CableChanged none ended the session over a USB network above, but it must leave
             // this one alone, since a device cable is not the cable the event reports on.
             d.stream(LinkKind::deviceCable);
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::CableChanged{CableState::none()}); }, {}},
        {"the display going away twice arms one grace",
         [] {
             auto d = streaming();
             // The first report arms the grace from 200. Arming it again on the second would push
             // the end further away each time the display repeats itself.
             d.reduce(CE::DisplayWentAway{A});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::DisplayWentAway{A}); }, {}},
        {"dark running then sleep is told once",
         [] {
             auto d = streaming();
             // Running dark has already been announced to the display, so the sleep that follows
             // sends nothing, and the dark state stays set.
             d.reduce(CE::ComputerRunsDark{});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ComputerWillSleep{}); }, {},
         [](const SessionDriver& d) { EXPECT_TRUE(d.state.runsDark()); }},
        {"screens slept then sleep is told in full",
         [] {
             auto d = streaming();
             // Dark screens alone are a lesser announcement than sleep, so here the sleep that
             // follows still has to be sent.
             d.reduce(CE::ComputerScreensSlept{});
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ComputerWillSleep{}); }, {"announceSleep A"}},
        {"a wake when awake does nothing", [] { return streaming(); },
         [](SessionDriver& d) { return d.reduce(CE::ComputerDidWake{}); }, {}},
        {"a wake after the display was away for 40 s ends it at the next firing",
         [] {
             auto d = streaming();
             d.reduce(CE::DisplayWentAway{A});
             // The grace of 30 s ran out at 230 while the computer slept. The wake at 240 does not
             // end the session itself: it arms awayGrace for the present instant, and the firing
             // of that timer does.
             d.reduce(CE::ComputerWillSleep{});
             d.at(240);
             return d;
         },
         [](SessionDriver& d) { return d.reduce(CE::ComputerDidWake{}); },
         {"announceWake A", "armTimer awayGrace 240"}},
        {"a late liveness report does not move the last hearing back", [] { return streaming(); },
         [](SessionDriver& d) {
             // The clock is put back to 101, shortly after the stream began at 100. The report
             // claims a last hearing at 50, which is older than the stored 100, so 100 stays. A
             // health beat goes out and the next check is due at 101 + 2 = 103.
             d.at(101);
             return d.reduce(CE::LivenessCheckDue{d.scheduledTag(T::livenessCheck), secondsAt(50)});
         },
         {"sendHealthBeat A", "armTimer livenessCheck 103"},
         [](const SessionDriver& d) { EXPECT_EQ(d.state.attempt()->connection->liveness.lastHeard, secondsAt(100)); }},
    });
}

} // namespace
} // namespace ov::testing::computer_session_rules_test
