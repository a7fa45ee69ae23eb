/*
 * Pins down the display session's rules one at a time with short scripted event sequences. Each
 * test drives a state through reduce(event, now), then reads the stage, the timers or the returned
 * actions, whose order is part of the expectation. A connection has to be greeted, then have a
 * generation announced, then show that generation before the session streams; many tests stop at
 * one of these steps to see what a loss, lock or sleep does there. Instants are passed in, so
 * timeouts need no waiting.
 */
#include "DisplaySessionTranscript.h"

namespace ov::display_session_rules_test {
namespace {

using namespace ov::testing;
using T = DisplaySessionTimer;
namespace A = SessionActions;

const ConnectionID connA = connection(0xA);
const ConnectionID connB = connection(0xB);

/// A Mac display streaming connection A over `link` since t = 10 s.
DisplaySessionState streaming(LinkKind link = LinkKind::wifi, bool callsComputer = true) {
    auto state = macDisplay(callsComputer);
    state.reduce(ev::greeted(connA, link, link), secondsAt(10));
    // The announcement must come before the picture, because a picture of a generation that was
    // not announced is ignored and the stage would stay at handshaking.
    state.reduce(ev::announced(connA, 1), secondsAt(10));
    state.reduce(ev::shown(connA, 1), secondsAt(10));
    return state;
}

TEST(DisplaySessionRulesTest, GreetingSettlesTheWorseLinkAndJudgesVersions) {
    struct LinkCase {
        LinkKind view;
        LinkKind local;
        LinkKind settled;
    };
    const LinkCase links[] = {{LinkKind::thunderbolt, LinkKind::wifi, LinkKind::wifi},
                              {LinkKind::remote, LinkKind::ethernet, LinkKind::remote},
                              {LinkKind::unknown, LinkKind::thunderbolt, LinkKind::unknown},
                              {LinkKind::ethernet, LinkKind::unknown, LinkKind::unknown}};
    for (const auto& c : links) {
        // A fresh state per case, since a second greeting on a live connection is ignored and
        // would leave the first link in place.
        auto state = macDisplay();
        state.reduce(ev::greeted(connA, c.view, c.local), secondsAt(1));
        EXPECT_EQ(state.live->link, c.settled);
    }
    struct VersionCase {
        ProtocolVersionRange peer;
        DisplayStage stage;
    };
    // A peer at 1 still overlaps with this display. One that speaks nothing below 4 is ahead, so
    // this machine must update; one that stopped at 0 is behind, so the peer must.
    const VersionCase versions[] = {{range(1, 1), DisplayStage::handshaking()},
                                    {range(4, 4), DisplayStage::refused(UpdateRequirement::thisMachine)},
                                    {range(0, 0), DisplayStage::refused(UpdateRequirement::peer)}};
    for (const auto& c : versions) {
        auto state = macDisplay();
        state.reduce(ev::greeted(connA, LinkKind::wifi, LinkKind::wifi, computerPeer(1, c.peer)), secondsAt(1));
        EXPECT_EQ(state.stage, c.stage);
    }
    // A touch display refuses a computer that offers no touch input.
    DisplaySessionState tablet(BuildVersions{AppVersion{}, range(3, 1)}, DeviceKind::iPad, CableState::unknown(), false);
    tablet.reduce(ev::greeted(connA), secondsAt(1));
    EXPECT_EQ(tablet.stage, DisplayStage::refused(UpdateRequirement::peer));
    EXPECT_EQ(tablet.mobileStatus(), MobileStatus::of(MobileStatus::Kind::computerNeedsUpdate));
}

TEST(DisplaySessionRulesTest, IgnoredGreetingsStillCueTheWakeService) {
    auto state = macDisplay();
    state.reduce(ev::greeted(connA), secondsAt(1));
    const auto repeat = state.reduce(ev::greeted(connA), secondsAt(2));
    // Being greeted is still news for the wake service, but nothing else may happen: no timer is
    // armed again and no connection is closed.
    EXPECT_EQ(actions(repeat), std::vector<DisplaySessionAction>{act::cue(ComputerWakeCue::greeted())});
    const auto stranger = state.reduce(ev::greeted(connB, LinkKind::wifi, LinkKind::wifi, computerPeer(2)), secondsAt(3));
    EXPECT_EQ(actions(stranger), std::vector<DisplaySessionAction>{act::cue(ComputerWakeCue::greeted())});
    // Computer 2 on connection B replaces neither the known computer nor the live connection.
    EXPECT_EQ(state.computer->installationID, installation(1));
    EXPECT_EQ(state.liveConnection(), connA);
}

TEST(DisplaySessionRulesTest, LivenessEndsAfterMoreThanFiveSilentSeconds) {
    // The limit is exclusive: exactly 5 s of silence survives and one nanosecond more ends the
    // session.
    for (const auto& [silence, ends] : {std::pair{TimeSpan::seconds(5L), false}, std::pair{TimeSpan::seconds(5L) + TimeSpan(1), true}}) {
        auto state = macDisplay();
        const auto t0 = secondsAt(10);
        state.reduce(ev::greeted(connA), t0);
        // The check must carry the tag of the current arming, so it is read from the state rather
        // than made up.
        const auto tag = *state.timers.tag(T::livenessCheck);
        const auto effects = state.reduce(SessionEvents::LivenessCheckDue{tag, t0}, t0 + silence);
        EXPECT_EQ(state.isEnded(), ends) << silence.description();
        if (!ends) {
            // A surviving check sends a probe and arms itself again 2 s later: heard at 10 s,
            // checked at 15 s, next due at 17 s.
            EXPECT_EQ(actions(effects), (std::vector<DisplaySessionAction>{A::SendTimeProbe{connA},
                                                                          act::arm(T::livenessCheck, t0 + silence + secs(2))}));
        } else {
            EXPECT_EQ(state.lastEnd, DisplaySessionEndCause::linkLost);
        }
    }
    // A newer last-heard instant revives the connection before the test; an outdated tag does nothing.
    auto state = macDisplay();
    state.reduce(ev::greeted(connA), secondsAt(10));
    const auto tag = *state.timers.tag(T::livenessCheck);
    // 20 s of silence would end the session, but the tag's ID is off by 7, so the event has no
    // effect at all.
    EXPECT_TRUE(state.reduce(SessionEvents::LivenessCheckDue{EffectTag{EffectID{tag.id.value + 7}, tag.generation}, secondsAt(10)}, secondsAt(30)).empty());
    // The event says the peer was heard at 28 s, which makes the silence 2 s and not the 20 s
    // since the greeting.
    state.reduce(SessionEvents::LivenessCheckDue{tag, secondsAt(28)}, secondsAt(30));
    EXPECT_FALSE(state.isEnded());
}

TEST(DisplaySessionRulesTest, LossesLingerByCause) {
    // One loss and its whole course: the expected linger, the timers armed right after it, and how
    // and when the session finally ends. endAfter counts from the loss at 20 s, so 10 s means an
    // end at 30 s and the 180 s of a restarting computer an end at 200 s.
    struct Case {
        LinkKind link;
        ConnectionFailure failure;
        DisplayLinger linger;
        std::vector<T> armed;
        TimeSpan endAfter;
        DisplaySessionEndCause end;
        bool silentEnd;
    };
    // The same linkLost failure reads as a lost link over Wi-Fi but as an unplugged cable over
    // Thunderbolt. Where the linger's second field is true, lingerEnd is armed alone; where it is
    // false, lingerQuiet comes along. A computer that fell silent lingers like a lost link, yet
    // the end remembers the silence.
    const Case cases[] = {
        {LinkKind::wifi, ConnectionFailure::Kind::linkLost, {LossCause::linkLost, false, LinkKind::wifi, false, false},
         {T::lingerQuiet, T::lingerEnd}, secs(10), DisplaySessionEndCause::linkLost, false},
        {LinkKind::thunderbolt, ConnectionFailure::Kind::linkLost, {LossCause::cableUnplugged, true, LinkKind::thunderbolt, false, false},
         {T::lingerEnd}, secs(10), DisplaySessionEndCause::cableUnplugged, false},
        {LinkKind::wifi, ConnectionFailure::Kind::silence, {LossCause::linkLost, false, LinkKind::wifi, false, true},
         {T::lingerQuiet, T::lingerEnd}, secs(10), DisplaySessionEndCause::linkLost, true},
        {LinkKind::wifi, ConnectionFailure::closedByPeer(PeerFarewell::updating), {LossCause::computerQuit, true, LinkKind::wifi, true, false},
         {T::lingerEnd}, secs(10), DisplaySessionEndCause::computerQuit, false},
        {LinkKind::wifi, ConnectionFailure::closedByPeer(PeerFarewell::restarting),
         {LossCause::computerRestarting, false, LinkKind::wifi, false, false}, {T::lingerQuiet, T::lingerEnd}, secs(180),
         DisplaySessionEndCause::computerQuit, false},
    };
    for (const auto& c : cases) {
        auto state = streaming(c.link, false);
        // The session has been streaming since 10 s, so this is a loss that lingers; the same
        // failure during the handshake would end it at once.
        state.reduce(ev::ended(connA, c.failure), secondsAt(20));
        ASSERT_EQ(state.stage, DisplayStage::lingering(c.linger)) << toToken(c.linger.cause);
        EXPECT_EQ(state.isComputerUpdating(), c.linger.isComputerUpdating);
        // Compares the full list, so pictureLasted, armed since the first picture, must be gone as
        // well.
        EXPECT_EQ(state.timers.armedTimers(), c.armed) << "the liveness check went with the connection";
        // Fires with the ID of the current arming, as any other ID would be ignored and the stage
        // would stay at lingering.
        state.reduce(ev::fired(T::lingerEnd, state.timers.tag(T::lingerEnd)->id.value), secondsAt(20) + c.endAfter);
        EXPECT_EQ(state.stage, DisplayStage::ended(c.end));
        EXPECT_EQ(state.endedWithSilentComputer, c.silentEnd);
    }
}

TEST(DisplaySessionRulesTest, HandshakeEndsAtOnceAndCableGoneMeansUnplugged) {
    auto state = macDisplay(true, CableState::none());
    state.reduce(ev::greeted(connA, LinkKind::usbNetwork, LinkKind::usbNetwork), secondsAt(1));
    // No picture has been shown, so there is nothing to linger over. The failure itself says
    // unreachable; it is the missing cable together with a USB link that turns the cause into
    // cableUnplugged.
    state.reduce(ev::ended(connA, ConnectionFailure::Kind::unreachable), secondsAt(2));
    EXPECT_EQ(state.stage, DisplayStage::ended(DisplaySessionEndCause::cableUnplugged));
    EXPECT_FALSE(state.endedWithSilentComputer);

    // A cable gone while handshaking ends nothing; while streaming over the cable it is a loss.
    auto handshaking = macDisplay();
    handshaking.reduce(ev::greeted(connA, LinkKind::thunderbolt, LinkKind::thunderbolt), secondsAt(1));
    handshaking.reduce(SessionEvents::CableChanged{CableState::none()}, secondsAt(2));
    EXPECT_EQ(handshaking.stage, DisplayStage::handshaking());
    auto cabled = streaming(LinkKind::thunderbolt);
    cabled.reduce(SessionEvents::CableChanged{CableState::none()}, secondsAt(20));
    // The cable event alone is enough: the session lingers without waiting for the connection to
    // report its end.
    EXPECT_EQ(cabled.stage.linger->cause, LossCause::cableUnplugged);
}

TEST(DisplaySessionRulesTest, LockWaitsForANewerPicture) {
    auto state = streaming();
    EXPECT_EQ(actions(state.reduce(ev::lock(connA, true), secondsAt(11))),
              (std::vector<DisplaySessionAction>{A::RemovePicture{}}));
    EXPECT_EQ(state.stagePhase(), StagePhase::computerLocked());
    EXPECT_TRUE(state.reduce(ev::lock(connA, false), secondsAt(12)).empty()) << "no onStage cue while unlocking";
    // Unlocking remembers generation 1, the last one before the lock, so a late picture from it
    // cannot pass for a fresh one.
    EXPECT_EQ(state.live->screenLock, ComputerScreenLock::unlocking(CaptureGeneration(1)));
    state.reduce(ev::shown(connA, 1), secondsAt(13));
    EXPECT_EQ(state.live->screenLock.kind, ComputerScreenLock::Kind::unlocking) << "the same generation again";
    state.reduce(ev::announced(connA, 2), secondsAt(14));
    // Generation 2 is newer than the remembered 1, which completes the unlocking.
    state.reduce(ev::shown(connA, 2), secondsAt(14));
    EXPECT_EQ(state.live->screenLock, ComputerScreenLock::unlocked());
    EXPECT_EQ(state.stagePhase(), StagePhase::connected());

    // Locked before anything was announced, then unlocked: unlocking until the first picture.
    auto early = macDisplay();
    early.reduce(ev::greeted(connA), secondsAt(1));
    early.reduce(ev::lock(connA, true), secondsAt(1));
    early.reduce(ev::lock(connA, false), secondsAt(2));
    // With no generation to compare against, the first picture announced and shown will do, here
    // generation 1.
    EXPECT_EQ(early.live->screenLock, ComputerScreenLock::unlocking(std::nullopt));
    early.reduce(ev::announced(connA, 1), secondsAt(3));
    early.reduce(ev::shown(connA, 1), secondsAt(3));
    EXPECT_EQ(early.live->screenLock, ComputerScreenLock::unlocked());
}

TEST(DisplaySessionRulesTest, FirstFrameOnlyForTheAnnouncedGeneration) {
    auto state = macDisplay();
    state.reduce(ev::greeted(connA), secondsAt(1));
    // Nothing has been announced yet, so the picture is not even confirmed to the computer.
    EXPECT_EQ(actions(state.reduce(ev::shown(connA, 1), secondsAt(2))), std::vector<DisplaySessionAction>{});
    state.reduce(ev::announced(connA, 2), secondsAt(2));
    // With 2 announced, both the older 1 and the newer 3 are ignored: the match must be exact, not
    // merely at least as new.
    for (const std::uint64_t g : {1U, 3U}) {
        EXPECT_TRUE(state.reduce(ev::shown(connA, g), secondsAt(3)).empty()) << g;
    }
    EXPECT_EQ(state.stage, DisplayStage::handshaking());
}

TEST(DisplaySessionRulesTest, SleepBeforeAnyPictureWakesToHandshaking) {
    auto state = macDisplay(false);
    state.reduce(ev::greeted(connA), secondsAt(1));
    state.reduce(ev::slept(connA), secondsAt(2));
    // Waking discards the clock offset measured before the sleep and lights the panel. The stage
    // goes back to where the session stood, which is handshaking because no picture had been
    // shown.
    EXPECT_EQ(actions(state.reduce(ev::notice(connA, PeerNotice::awake()), secondsAt(3))),
              (std::vector<DisplaySessionAction>{A::ResetClockOffset{}, A::LightPanel{}}));
    EXPECT_EQ(state.stage, DisplayStage::handshaking());
    // A first frame while asleep is confirmed, then removed, and the stage stays asleep.
    state.reduce(ev::slept(connA), secondsAt(4));
    state.reduce(ev::announced(connA, 1), secondsAt(5));
    // The confirmation comes first, since the computer did deliver the announced generation, and
    // the computer is remembered as after any first picture. The final RemovePicture keeps the
    // panel dark.
    EXPECT_EQ(actions(state.reduce(ev::shown(connA, 1), secondsAt(5))),
              (std::vector<DisplaySessionAction>{A::ConfirmFrameAccepted{connA, CaptureGeneration(1)},
                                                 A::RememberComputer{computerPeer().remembered()}, A::RemovePicture{}}));
    EXPECT_EQ(state.stage, DisplayStage::computerAsleep());
    // hasStreamed records that a picture was accepted, so it can be true while the stage has not
    // been streaming.
    EXPECT_TRUE(state.hasStreamed);
}

TEST(DisplaySessionRulesTest, DisplaySleepAndQuitEndTheSession) {
    auto idle = macDisplay();
    // With no connection, picture or timer there is nothing to undo, and the session ends without
    // a single action.
    EXPECT_TRUE(actions(idle.reduce(SessionEvents::DisplayWillSleep{}, secondsAt(1))).empty());
    EXPECT_EQ(idle.stage, DisplayStage::ended(DisplaySessionEndCause::displayAsleep));

    auto state = streaming();
    // A second connection from the same computer is kept next to the live one while streaming, so
    // the quit below has two to close.
    state.reduce(ev::greeted(connB), secondsAt(11));
    // The goodbye has to go out before connection A is closed, or it could no longer be sent. B is
    // closed without one. The timers are cancelled next, and SessionEnded comes last, after all
    // cleanup.
    EXPECT_EQ(actions(state.reduce(SessionEvents::QuitRequested{}, secondsAt(12))),
              (std::vector<DisplaySessionAction>{A::SayGoodbye{connA, PeerFarewell::quitting}, act::close(connA),
                                                 act::close(connB), A::RemovePicture{}, act::cancel(T::livenessCheck),
                                                 act::cancel(T::pictureLasted),
                                                 A::SessionEnded{DisplaySessionEndCause::displayQuit}}));
}

TEST(DisplaySessionRulesTest, RefusalsAndTabletStatus) {
    auto state = streaming();
    // The computer's newest version is 1, no newer than the oldest this display speaks, and even
    // so this machine is the one told to update.
    state.reduce(ev::refused(connA, PeerRefusal::incompatible(range(1, 1))), secondsAt(11));
    EXPECT_EQ(state.stage, DisplayStage::refused(UpdateRequirement::thisMachine)) << "current equal to our oldest";
    auto declined = streaming();
    declined.reduce(ev::refused(connA, PeerRefusal::declined()), secondsAt(11));
    // Declining is a decision and not a version problem, so the session ends instead of showing an
    // update notice.
    EXPECT_EQ(declined.stage, DisplayStage::ended(DisplaySessionEndCause::computerDisconnected));

    DisplaySessionState tablet(BuildVersions{AppVersion{}, range(3, 1)}, DeviceKind::iPad, CableState::unknown(), false);
    // The last argument offers touch input, without which a tablet refuses the computer, as the
    // greeting test shows.
    tablet.reduce(ev::greeted(connA, LinkKind::deviceCable, LinkKind::deviceCable, computerPeer(), true), secondsAt(1));
    TouchSessionSettings settings;
    settings.level = QualityLevel::highest;
    settings.recommended = QualityLevel::high;
    tablet.reduce(SessionEvents::SessionSettingsReceived{connA, settings}, secondsAt(2));
    // The chosen level highest lies above the recommended high, which counts as a slow connection;
    // the status carries the recommended level.
    EXPECT_EQ(tablet.mobileStatus(), MobileStatus::slowConnection(QualityLevel::high));
    tablet.reduce(SessionEvents::PictureFailed{connA}, secondsAt(3));
    // A failed picture takes precedence over the slow connection, although the settings have not
    // changed.
    EXPECT_EQ(tablet.mobileStatus(), MobileStatus::of(MobileStatus::Kind::pictureFailed));
    tablet.reduce(ev::announced(connA, 1), secondsAt(4));
    tablet.reduce(ev::shown(connA, 1), secondsAt(4));
    // The picture shown just before matters: a loss while handshaking would end the session rather
    // than leave it reconnecting. Over a device cable, a lost link is reported as an unplugged
    // cable.
    tablet.reduce(ev::ended(connA, ConnectionFailure::Kind::linkLost), secondsAt(5));
    EXPECT_EQ(tablet.mobileStatus(), MobileStatus::of(MobileStatus::Kind::cableUnpluggedReconnecting));
    EXPECT_EQ(streaming().mobileStatus(), std::nullopt) << "a Mac shows no status lines";
}

} // namespace
} // namespace ov::display_session_rules_test
