/*
 * Feeds wire messages from a computer into DisplayHandshake::receive() and compares the message
 * that comes out, then in places passes that result to sessionEvent() to see what the session is
 * told. The outcome depends on the handshake's state: which features both sides offered, whether
 * the connection is sealed, and what was greeted and stated before. A message that does not apply
 * becomes Ignored, while a broken greeting becomes ProtocolViolation. Most tests therefore start
 * from agreedEverything() and change one condition at a time.
 */
#include "application/handshake/DisplayHandshake.h"
#include "application/handshake/HandshakeFixtures.h"

#include <gtest/gtest.h>

namespace ov::message_translation_test {
namespace {

using namespace handshake_test;
namespace M = FromComputer;

// One fixed arrival time for all messages; it shows up in the result of a time reply, as the last
// instant of the clock sample.
const MonotonicInstant translationArrival(5'000'000'000);

// Looks at which alternative came out and not at its values. It really delivers the message, so h
// may change as a side effect.
template <class Case>
bool translatesTo(DisplayHandshake& h, const wire::ControlMessage& message) {
    return std::holds_alternative<Case>(h.receive(message, translationArrival));
}

/// A handshake that greeted with every feature, on a sealed connection.
DisplayHandshake agreedEverything() {
    DisplayHandshake h = offeringEverything();
    h.offersRemote = false;  // a display that shows remote screens ignores lock states
    h.isSealed = true;
    // The greeting is agreed last because it is weighed against what the display offers at that
    // moment; the flags above must already be set.
    h.agree(computerGreeting(everyComputerFeature()));
    return h;
}

// Runs each message twice, before any greeting and after a full agreement, so the difference can
// come from the agreement alone.
TEST(MessageTranslation, FeatureGatedMessagesNeedTheirAgreement) {
    // Mostly default or minimal messages: the test is about the gate, not the content.
    // PowerRequest does need its cause here, since one without a cause is ignored even when power
    // is agreed.
    const std::vector<wire::ControlMessage> gated{
        wire::SoundVolumeRequest{500'000, false},
        wire::CameraFormatRequest{{1280, 720, 30}},
        wire::PowerRequest{wire::WirePowerCause::sleep},
        wire::StagePresentationRequest{},
        wire::DesktopControlRequest{true},
        wire::DesktopInput{},
        wire::KeyboardMouseState{wire::WireKeyboardMouseState::ready},
        wire::ComputerWakeAddresses{},
        wire::MicrophonePermissionRequest{},
        wire::CameraPermissionRequest{},
        wire::CameraPictureRequest{},
        wire::MicrophonePermissionWithdrawal{},
        wire::CameraPermissionWithdrawal{},
        wire::AppCloseRequest{},
    };
    for (const auto& message : gated) {
        // Both handshakes are built anew for each message so that no earlier message can influence
        // the result. This one is sealed as well, so a missing seal cannot be the reason for
        // Ignored.
        DisplayHandshake ungreeted = offeringEverything();
        ungreeted.isSealed = true;
        EXPECT_TRUE(translatesTo<M::Ignored>(ungreeted, message)) << static_cast<int>(message.kind());
        DisplayHandshake agreed = agreedEverything();
        EXPECT_FALSE(translatesTo<M::Ignored>(agreed, message)) << static_cast<int>(message.kind());
    }
    // Touch is never agreed on this display.
    DisplayHandshake h = agreedEverything();
    // The computer did name touch in its greeting, but this display does not offer it. An
    // agreement takes both sides, so the messages that depend on touch are dropped.
    EXPECT_TRUE(translatesTo<M::Ignored>(h, wire::SessionSettings{}));
    EXPECT_TRUE(translatesTo<M::Ignored>(h, wire::TextFocus{}));
}

// The two kinds of desktop message are treated differently without a seal: the request for control
// still reaches the session, while the input itself is dropped.
TEST(MessageTranslation, DesktopInputNeedsASealedConnectionAndEveryControlRequestIsPassedOn) {
    DisplayHandshake plain = agreedEverything();
    plain.isSealed = false;
    // The session answers it (with `off`, and why): a computer is never left waiting.
    EXPECT_TRUE(translatesTo<M::DesktopControlRequested>(plain, wire::DesktopControlRequest{true}));
    wire::DesktopInput input;
    // Key usage 4 with the command modifier; both must come through unchanged as KeyUsage(4) and
    // KeyModifiers::command below.
    input.samples.push_back(wire::WireDesktopSample{wire::WireDesktopSample::KeyDown{4, {wire::WireKeyModifier::command}}});
    EXPECT_TRUE(translatesTo<M::Ignored>(plain, input));

    // Same input and same features as before; the seal is the one difference, so it alone decides
    // whether the events get through.
    DisplayHandshake sealed = agreedEverything();
    const auto translated = sealed.receive(input, translationArrival);
    // The pointer refers into translated, which therefore has to be a named variable that outlives
    // the checks.
    const auto* events = std::get_if<M::DesktopInput>(&translated);
    ASSERT_NE(events, nullptr);
    const std::vector<DesktopInputEvent> expected{DesktopInputEvent::KeyDown{KeyUsage(4), KeyModifiers::command}};
    EXPECT_EQ(events->events, expected);
}

TEST(MessageTranslation, MessagesNeverExpectedFromAComputerAreIgnored) {
    // Many of these are statements the display itself sends, such as the lock, brightness and
    // sound states. Coming from a computer they carry no meaning, even when the features behind
    // them are agreed.
    const std::vector<wire::ControlMessage> never{
        wire::PanelChanged{}, wire::SurfaceChanged{}, wire::LockState{}, wire::BrightnessState{}, wire::SoundState{},
        wire::SoundVolumeState{}, wire::MicrophoneState{}, wire::CameraState(wire::WireCameraAvailability::ready),
        wire::KeyboardState{}, wire::WakeAddresses{}, wire::StagePresentationState{}, wire::DesktopControlState{},
        wire::FilesSharingState{}, wire::WakeRequest{}, wire::SpeedTestReport{}};
    DisplayHandshake h = agreedEverything();
    for (const auto& message : never) {
        EXPECT_TRUE(translatesTo<M::Ignored>(h, message)) << static_cast<int>(message.kind());
    }
}

// Wire figures count in millionths, with 1'000'000 as the full value. Larger requests are capped
// and not refused.
TEST(MessageTranslation, UnitsAndCaps) {
    DisplayHandshake h = agreedEverything();
    // 1'500'000 becomes 1'000'000. The same request on an ungreeted handshake gives the same
    // result, because brightness does not depend on an agreed feature.
    EXPECT_EQ(h.receive(wire::BrightnessRequest{1'500'000}, translationArrival),
              MessageFromComputer(M::BrightnessRequested{PanelBrightness(1'000'000)}));
    DisplayHandshake ungreeted = offeringEverything();
    EXPECT_EQ(ungreeted.receive(wire::BrightnessRequest{1'500'000}, translationArrival),
              MessageFromComputer(M::BrightnessRequested{PanelBrightness(1'000'000)}));
    // The volume is capped from 2'000'000 to 1'000'000 and the flag beside it passes through
    // untouched.
    EXPECT_EQ(h.receive(wire::SoundVolumeRequest{2'000'000, true}, translationArrival),
              MessageFromComputer(M::SoundVolumeRequested{SoundVolume(1'000'000, true)}));

    // The leading 3 does not appear in the sample. The instants 100, 250 and 300 keep their order,
    // and the local arrival time completes the four that a clock offset calculation needs.
    const wire::TimeReply reply{3, 100, 250, 300};
    EXPECT_EQ(h.receive(reply, translationArrival),
              MessageFromComputer(M::ClockSampled{ClockSample{MonotonicInstant(100), MonotonicInstant(250),
                                                              MonotonicInstant(300), translationArrival}}));

    wire::CursorPosition position;
    position.sequence = 9;
    // Positions are scaled to fractions: 250'000 becomes 0.25 and 1'000'000 becomes 1.0, the far
    // edge, which is still a valid position. Sequence 9 and sample time 77 are kept as they are.
    position.placement = wire::CursorPlacement::visible(250'000, 1'000'000);
    position.sampled = 77;
    EXPECT_EQ(h.receive(position, translationArrival),
              MessageFromComputer(M::CursorPositioned{9, CursorPresence::visible({0.25, 1.0}), MonotonicInstant(77)}));

    EXPECT_TRUE(translatesTo<M::Ignored>(h, wire::PowerRequest{}) ) << "a power request without a cause";
    // The wire cause is mapped to the display's own sleep cause, so shutDown arrives as
    // computerShutDown.
    EXPECT_EQ(h.receive(wire::PowerRequest{wire::WirePowerCause::shutDown}, translationArrival),
              MessageFromComputer(M::PowerRequested{DisplaySleepCause::computerShutDown}));
}

// One and the same lock state gives three results: not locked for the display when secure screen
// is agreed, locked when it is not, and Ignored on a display that offers remote screens.
TEST(MessageTranslation, LockStatesFollowSecureScreenAndRemote) {
    const wire::ComputerLockState lockedButStreaming{true, true};
    DisplayHandshake secure = agreedEverything();
    EXPECT_EQ(secure.receive(lockedButStreaming, translationArrival), MessageFromComputer(M::ComputerLocked{false}));

    DisplayHandshake withoutSecure = offeringEverything();
    withoutSecure.offersRemote = false;
    // The computer names sound alone, so secure screen is not agreed although agreement was
    // reached on something.
    withoutSecure.agree(computerGreeting({"sound"}));
    EXPECT_EQ(withoutSecure.receive(lockedButStreaming, translationArrival), MessageFromComputer(M::ComputerLocked{true}));

    // offersRemote keeps the true that offeringEverything() gave it. That setting wins over secure
    // screen, which is agreed here too.
    DisplayHandshake remote = offeringEverything();
    remote.agree(computerGreeting(everyComputerFeature()));
    EXPECT_TRUE(translatesTo<M::Ignored>(remote, lockedButStreaming));
}

TEST(MessageTranslation, SleepReasonDecidesTheEvent) {
    DisplayHandshake h = agreedEverything();
    // Display sleep means that the computer's screens slept while the computer itself stays up, so
    // the session gets an event of its own and not a farewell.
    auto sleeping = h.receive(wire::SleepNotice{wire::WireSleepReason::displaySleep}, translationArrival);
    EXPECT_EQ(h.sessionEvent(sleeping), DisplaySessionEvent(SessionEvents::ComputerScreensSlept{h.connection}));

    // The remaining reasons, and a notice without one, share the ordinary sleeping farewell. A
    // missing reason is thus read as sleep and not as a mistake.
    for (const auto reason : {std::optional(wire::WireSleepReason::systemSleep), std::optional(wire::WireSleepReason::away),
                              std::optional<wire::WireSleepReason>()}) {
        sleeping = h.receive(wire::SleepNotice{reason}, translationArrival);
        EXPECT_EQ(h.sessionEvent(sleeping),
                  DisplaySessionEvent(SessionEvents::NoticeReceived{h.connection, PeerNotice::of(PeerFarewell::sleeping)}));
    }
    // Puts the handshake back to sleep with a known reason, so that the wake notice has something
    // to clear; a reason left behind would outlast the sleep it describes.
    h.receive(wire::SleepNotice{wire::WireSleepReason::displaySleep}, translationArrival);
    EXPECT_EQ(h.receive(wire::WakeNotice{}, translationArrival), MessageFromComputer(M::Notice{PeerNotice::awake()}));
    EXPECT_FALSE(h.computerSleepReason);
}

TEST(MessageTranslation, GoodbyeReasons) {
    using G = wire::WireGoodbyeReason;
    // Eight reasons and the missing one. Two have no farewell of their own: roleChange and a
    // notice without a reason are both told as quitting.
    const std::pair<std::optional<G>, PeerFarewell> cases[] = {
        {G::quit, PeerFarewell::quitting},           {G::disconnect, PeerFarewell::disconnecting},
        {G::roleChange, PeerFarewell::quitting},     {G::update, PeerFarewell::updating},
        {G::stoppedSharing, PeerFarewell::stoppedSharing}, {G::signingIn, PeerFarewell::signingIn},
        {G::signingOut, PeerFarewell::signingOut},   {G::restarting, PeerFarewell::restarting},
        {std::nullopt, PeerFarewell::quitting}};
    DisplayHandshake h = agreedEverything();
    for (const auto& [reason, farewell] : cases) {
        EXPECT_EQ(h.receive(wire::GoodbyeNotice{reason}, translationArrival),
                  MessageFromComputer(M::Notice{PeerNotice::of(farewell)}));
    }
}

TEST(MessageTranslation, StreamAnnouncementsAreJudgedAndRemembered) {
    // Judging needs both halves of the statement: the 2560 by 1440 panel bounds the size and the
    // HEVC offer bounds the format.
    DisplayHandshake h = statedHandshake();
    wire::StreamAnnouncement announcement;
    announcement.generation = 12;
    announcement.codec = wire::WireCodec::hevc;
    announcement.layout = wire::WirePixelLayout::nv12VideoRange;
    announcement.width = 2560;
    announcement.height = 1440;
    const auto accepted = h.receive(announcement, translationArrival);
    ASSERT_TRUE(std::holds_alternative<M::StreamAnnounced>(accepted));
    EXPECT_EQ(h.sessionEvent(accepted), DisplaySessionEvent(SessionEvents::StreamAnnounced{h.connection, CaptureGeneration(12)}));

    announcement.generation = 13;
    // 3840 by 2160 is exactly the maximum of hevcOffer(), so the offer alone would allow it; the
    // panel is what makes it unsupported.
    announcement.width = 3840;
    announcement.height = 2160;  // larger than every stated panel
    EXPECT_TRUE(std::holds_alternative<M::UnsupportedStream>(h.receive(announcement, translationArrival)));
    EXPECT_EQ(h.lastAnnounced, CaptureGeneration(13)) << "remembered even when refused";
    announcement.codec = wire::WireCodec::raw;
    // 1920 by 1080 fits the panel, which leaves the format as the sole ground for refusal.
    announcement.width = 1920;
    announcement.height = 1080;
    EXPECT_TRUE(std::holds_alternative<M::UnsupportedStream>(h.receive(announcement, translationArrival)))
        << "raw was not offered";
}

TEST(MessageTranslation, GreetingEventsAndViolations) {
    DisplayHandshake h = offeringEverything();
    // Encryption is required but the handshake is not sealed. This combination is what caps the
    // version told to the session.
    h.requiresEncryption = true;
    const auto greeted = h.receive(computerGreeting({"sound"}), translationArrival);
    const auto event = h.sessionEvent(greeted);
    const auto* computerGreeted = std::get_if<SessionEvents::ComputerGreeted>(&*event);
    ASSERT_NE(computerGreeted, nullptr);
    // The greeting said version 3 and the event says 1. The cap applies to the facts handed out;
    // the stored greeting keeps 3, as checked further down.
    EXPECT_EQ(computerGreeted->facts.peer.protocolVersions.current(), ProtocolVersion{1}) << "capped on a plain link";
    EXPECT_EQ(computerGreeted->localLink, LinkKind::thunderbolt);

    // Current 2 is below oldest 3, which is not a range. The greeting is refused whole and leaves
    // the stored one as it was.
    EXPECT_EQ(h.receive(computerGreeting({}, 2, 3), translationArrival), MessageFromComputer(M::ProtocolViolation{}));
    const DisplaySessionEvent ended =
        SessionEvents::ConnectionEnded{h.connection, ConnectionFailure(ConnectionFailure::Kind::protocolViolation)};
    // sessionEvent() is given a violation directly, showing that it ends the connection with a
    // failure of that kind whichever message caused it.
    EXPECT_EQ(h.sessionEvent(M::ProtocolViolation{}), ended);
    EXPECT_EQ(h.computer->peer.protocolVersions.current(), ProtocolVersion{3}) << "the earlier greeting stays";

    DisplayHandshake remote = agreedEverything();
    // Both flags are set after the agreement, so this handshake offers and shares remote screens
    // at once. A list of remote screens from the computer is then a violation and not something to
    // ignore.
    remote.offersRemote = true;
    remote.sharesRemote = true;
    EXPECT_EQ(remote.receive(wire::WireRemoteScreens{}, translationArrival), MessageFromComputer(M::ProtocolViolation{}));
    // A time probe has no meaning for the session, so the result is empty.
    EXPECT_FALSE(remote.sessionEvent(M::TimeProbe{}));
}

TEST(MessageTranslation, WakeAddressesDropWhatDoesNotParse) {
    DisplayHandshake h = agreedEverything();
    wire::ComputerWakeAddresses addresses;
    // The unreadable address sits in the middle to show that the rest of the list survives it. The
    // third entry moves up to index 1, and the order of the others is kept.
    addresses.wake.addresses = {"00:1c:42:01:02:03", "not-an-address", "02:00:00:00:00:07"};
    addresses.wake.wakePort = 9;
    addresses.hosts = {"192.0.2.4", "nonsense"};
    const auto translated = h.receive(addresses, translationArrival);
    const auto* wake = std::get_if<M::ComputerWakeAddresses>(&translated);
    ASSERT_NE(wake, nullptr);
    EXPECT_EQ(wake->addresses.size(), 2u);
    EXPECT_EQ(wake->addresses[1].text(), HardwareAddress({2, 0, 0, 0, 0, 7}).text());
    EXPECT_EQ(wake->wakePort, 9);
    // Hosts are filtered in the same way and separately from the hardware addresses: one of two
    // remains, and neither list makes the other fail.
    EXPECT_EQ(wake->hosts.size(), 1u);
}

} // namespace
} // namespace ov::message_translation_test
