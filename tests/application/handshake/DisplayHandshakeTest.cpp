/*
 * Exercises the display's side of the opening exchange, from its greeting to the later notices of
 * change. `agree` reads the computer's greeting and works out what both sides share; the first
 * `statement` after it is the display's full greeting, and only then do the feature statements
 * yield messages. Each statement is remembered, so the same facts give nothing the second time.
 * The handshake can be copied and compared whole, which the tests use to show that refused input
 * changed nothing and to go back after a failed send.
 */
#include "application/handshake/DisplayHandshake.h"
#include "application/handshake/HandshakeFixtures.h"
#include "application/handshake/WireMapping.h"

#include <gtest/gtest.h>

namespace ov::display_handshake_test {
namespace {

using namespace handshake_test;

// The reference points into `message`. A caller that passes a temporary must copy what it needs in
// the same expression, as the tests below do.
const wire::DisplayGreeting& greetingBody(const wire::ControlMessage& message) {
    const auto* body = message.as<wire::DisplayGreeting>();
    EXPECT_NE(body, nullptr);
    return *body;
}

// ---- The greeting's feature offers -------------------------------------------------------------

TEST(DisplayGreetingFeatures, EverythingOfferedComesInTheFixedOrder) {
    DisplayHandshake h = offeringEverything();
    h.requiresEncryption = true;
    h.device = DeviceKind::iPad;
    const auto greeting = greetingBody(h.greeting(std::nullopt, std::nullopt, std::nullopt));
    // The whole list is compared, so a feature in the wrong place fails just as a missing one
    // does. Of these sixteen names, "touch" hangs on the iPad and "encryption.required" on the
    // flag set above; without both, the next test finds fourteen.
    const std::vector<std::string> expected{
        "sound",          "microphone",    "camera", "touch",  "power",     "files",     "encryption.required",
        "pictureInPicture", "desktopControl", "keyboardMouse", "secureScreen", "remote", "clipboard",
        "opusSound",      "computerWake",  "closeApp"};
    EXPECT_EQ(greeting.offeredFeatures, expected);
    EXPECT_EQ(greeting.deviceKind, wire::WireDeviceKind::iPad);
}

TEST(DisplayGreetingFeatures, EachOfferAppearsOnlyUnderItsCondition) {
    // A Mac display offering everything it can: no "touch", and "secureScreen" 11th of 15 when
    // encryption is required and touch offered, 9th of 14 here.
    DisplayHandshake h = offeringEverything();
    auto features = greetingBody(h.greeting(std::nullopt, std::nullopt, std::nullopt)).offeredFeatures;
    EXPECT_EQ(features.size(), 14u);
    EXPECT_EQ(std::count(features.begin(), features.end(), "touch"), 0);
    // Index 8 is the ninth place: the eleventh of the full list, less the two names before it that
    // are not offered here.
    EXPECT_EQ(features[8], "secureScreen");

    DisplayHandshake bare(h.connection, h.local, std::nullopt, LinkKind::wifi);
    // "secureScreen" hangs on no offer of the display, so even a bare handshake names it.
    EXPECT_EQ(greetingBody(bare.greeting(std::nullopt, std::nullopt, std::nullopt)).offeredFeatures,
              std::vector<std::string>{"secureScreen"});

    DisplayHandshake soundOnly = bare;
    soundOnly.offersSound = true;  // no decoder factory: no Opus
    EXPECT_EQ(greetingBody(soundOnly.greeting(std::nullopt, std::nullopt, std::nullopt)).offeredFeatures,
              (std::vector<std::string>{"sound", "secureScreen"}));
}

TEST(DisplayGreeting, ProvisionalUnlessPanelAndOffersAreBothGiven) {
    DisplayHandshake h = offeringEverything();
    BC7Offer bc7{PixelSize{2560, 1440}, 64, TileCompression::lz4, true, true, BitRate(800'000'000)};
    // A panel and a BC7 offer are given but no format offers, and then neither of the two is sent:
    // the greeting is either full or provisional, never half filled.
    const auto withoutOffers = greetingBody(h.greeting(landscapePanel(), std::nullopt, bc7));
    EXPECT_TRUE(withoutOffers.isProvisional());
    EXPECT_FALSE(withoutOffers.panel);
    EXPECT_FALSE(withoutOffers.bc7);

    const auto full = greetingBody(h.greeting(landscapePanel(), std::vector<FormatOffer>{hevcOffer()}, bc7));
    EXPECT_FALSE(full.isProvisional());
    EXPECT_EQ(full.panel->scaleThousandths, 2000u);
    EXPECT_EQ(full.formats->size(), 1u);
    ASSERT_TRUE(full.bc7);
    // The offer counts bits and the message bytes: 800'000'000 / 8 = 100'000'000.
    EXPECT_EQ(full.bc7->composeRate, 100'000'000u);
    // Facts that this test has not set stay absent from the message instead of going out as a
    // default value; `app` appears below once it is set.
    EXPECT_FALSE(full.maximumStripes);
    EXPECT_FALSE(full.deviceKind);
    EXPECT_FALSE(full.app);
    EXPECT_EQ(full.identity.name, "Studio");
    EXPECT_EQ(full.identity.systemVersion, "14.2.1");
    EXPECT_EQ(full.linkClass, wire::WireLinkClass::thunderbolt);

    DisplayPanel unstatable = landscapePanel();
    unstatable.scale = BackingScale{0.2};
    // A scale of 0.2 can't be stated, and that makes the whole greeting provisional although the
    // format offers are good.
    EXPECT_TRUE(greetingBody(h.greeting(unstatable, std::vector<FormatOffer>{hevcOffer()}, bc7)).isProvisional());

    h.app = DisplayApp::connect;
    EXPECT_EQ(greetingBody(h.greeting(std::nullopt, std::nullopt, std::nullopt)).app, wire::WireDisplayApp::connect);
}

// ---- Agreement -----------------------------------------------------------------------------------

TEST(FeatureAgreement, AgreesOnlyWhatBothSidesName) {
    DisplayHandshake h = offeringEverything();
    auto greeting = computerGreeting(everyComputerFeature());
    greeting.inSetup = true;
    // Naming "files" is not enough for `computerFilesKey`: it also needs an identity key in the
    // same greeting. The next test leaves the key out.
    greeting.identityKey = wire::SecurityPublicKey{};
    ASSERT_TRUE(h.agree(greeting));
    EXPECT_TRUE(h.sharesSound && h.sharesMicrophone && h.sharesCamera && h.sharesPower && h.sharesPictureInPicture);
    EXPECT_TRUE(h.sharesDesktopControl && h.sharesKeyboardMouse && h.sharesSecureScreen && h.sharesRemote);
    EXPECT_TRUE(h.sharesClipboard && h.sharesComputerWake && h.sharesCloseApp && h.computerTakesCapsLockKey);
    EXPECT_TRUE(h.computerFilesKey.has_value());
    EXPECT_EQ(h.soundCoding, SoundCoding::opus);
    EXPECT_TRUE(h.isComputerInSetup);
    // Never agreed on a Mac display, whatever the computer offers.
    EXPECT_FALSE(h.sharesTouch);
    // `computer` keeps what the computer said, the `shares` flags what was agreed, so an offer can
    // stand here while its flag is false.
    EXPECT_TRUE(h.computer->offersTouch);
    EXPECT_EQ(h.computer->linkView, LinkKind::thunderbolt);
}

TEST(FeatureAgreement, LaterGreetingRecomputesAndEdgeCasesHold) {
    DisplayHandshake h = offeringEverything();
    h.offersOpusSound = false;
    h.agree(computerGreeting(everyComputerFeature()));
    EXPECT_EQ(h.soundCoding, SoundCoding::pcm16) << "no decoder: PCM whatever the computer offers";
    EXPECT_FALSE(h.computerFilesKey) << "files named without an identity key";

    h.offersOpusSound = true;
    h.agree(computerGreeting({"sound", "opusSound", "capsLockKey"}));
    EXPECT_EQ(h.soundCoding, SoundCoding::opus);
    EXPECT_FALSE(h.computerTakesCapsLockKey) << "Caps Lock needs keyboard and mouse";

    // Opus is offered by both sides, but without "sound" there is nothing to code. The coding
    // falls back to PCM, and `sharesSound` from the greeting before doesn't linger.
    h.agree(computerGreeting({"opusSound"}));
    EXPECT_FALSE(h.sharesSound);
    EXPECT_EQ(h.soundCoding, SoundCoding::pcm16);
    // The display offers the secure screen on its own, yet it is shared only if the computer names
    // it too.
    EXPECT_FALSE(h.sharesSecureScreen);

    // The identity key the computer names is kept whatever it shares, and forgotten with a later
    // greeting that names none.
    auto named = computerGreeting({"sound"});
    named.identityKey = wire::SecurityPublicKey{};
    h.agree(named);
    // The stated key is kept, but "files" was not named, so it doesn't become the files key.
    EXPECT_FALSE(h.computerFilesKey);
    ASSERT_TRUE(h.computerStatedKey);
    EXPECT_EQ(h.computerStatedKey->bytes.size(), PeerIdentityKey::byteCount);
    h.agree(computerGreeting({"sound"}));
    EXPECT_FALSE(h.computerStatedKey);
}

TEST(FeatureAgreement, InvalidRangeLeavesTheHandshakeAlone) {
    DisplayHandshake h = offeringEverything();
    h.agree(computerGreeting({"sound"}));
    const DisplayHandshake before = h;
    // Current 1 with oldest 2 is no range, so `agree` fails before it takes over anything: the
    // camera is not shared and the sound agreed earlier stays.
    EXPECT_FALSE(h.agree(computerGreeting({"camera"}, 1, 2)));
    EXPECT_EQ(h, before);
}

// ---- Version matrix ------------------------------------------------------------------------------

struct VersionCase {
    bool requiresEncryption;
    bool sealed;
    std::uint16_t current;
    std::uint16_t oldest;
    bool accepted;
    // True where the computer would be accepted if encryption were not required. A sealed 1/1
    // counts too, since only the requirement asks for version 2; 5/4 doesn't, being refused either
    // way.
    bool onlyForBeingPlain;
};

TEST(VersionAcceptance, Matrix) {
    const VersionCase cases[] = {
        // Encryption required: a plain link is never accepted; a sealed one from version 2 on.
        {true, false, 3, 1, false, true},
        {true, false, 2, 2, false, true},
        {true, false, 1, 1, false, true},
        {true, true, 3, 1, true, false},
        {true, true, 2, 2, true, false},
        {true, true, 1, 1, false, true},
        {true, true, 5, 3, true, false},
        {true, true, 5, 4, false, false},
        // Not required: current at least 1 and oldest at most 3.
        {false, false, 1, 1, true, false},
        {false, false, 3, 1, true, false},
        {false, true, 9, 3, true, false},
        {false, false, 9, 4, false, false},
    };
    // Each row gets a fresh handshake, so no agreement of one row reaches the next.
    for (const auto& c : cases) {
        DisplayHandshake h = offeringEverything();
        h.requiresEncryption = c.requiresEncryption;
        h.isSealed = c.sealed;
        // Before any greeting has been agreed there is no computer to accept, whatever the link.
        EXPECT_FALSE(h.isComputerAccepted());
        ASSERT_TRUE(h.agree(computerGreeting({}, c.current, c.oldest)));
        SCOPED_TRACE(::testing::Message() << "required " << c.requiresEncryption << " sealed " << c.sealed << " range "
                                        << c.current << "/" << c.oldest);
        EXPECT_EQ(h.isComputerAccepted(), c.accepted);
        EXPECT_EQ(h.refusesOnlyForBeingPlain(), c.onlyForBeingPlain);
    }
}

TEST(VersionAcceptance, CappedFactsAndRefusalsCarryTheRightRanges) {
    DisplayHandshake h = offeringEverything();
    h.requiresEncryption = true;
    h.agree(computerGreeting({}, 3, 1));
    // With encryption required, the computer's 3/1 is capped to 1/1, which lies below the oldest
    // version 2 that the refusal further down states. The cap is a view only: `computer` keeps the
    // range as it was stated.
    EXPECT_EQ(h.cappedComputer()->peer.protocolVersions,
              *ProtocolVersionRange::make(ProtocolVersion{1}, ProtocolVersion{1}));
    EXPECT_EQ(h.computer->peer.protocolVersions, *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1}));

    // This refusal raises the oldest version to 2, the lowest accepted under encryption. The
    // refusal of a stream has nothing to do with versions and states the display's plain 3/1.
    EXPECT_EQ(h.incompatibilityRefusal(),
              wire::ControlMessage(wire::Refusal{wire::WireRefusalReason::incompatibleVersion, {3, 2}}));
    EXPECT_EQ(h.unsupportedStreamRefusal(),
              wire::ControlMessage(wire::Refusal{wire::WireRefusalReason::unsupportedStream, {3, 1}}));

    DisplayHandshake wide = offeringEverything();
    wide.local = displayDescription(70000, 0);
    // The message's version numbers are kept within 1 to 65535, so 70000 comes down and 0 goes up
    // instead of being cut to other numbers.
    EXPECT_EQ(wide.ownVersions(), (wire::ProtocolVersions{65535, 1}));
}

TEST(PeerRefusalReading, Table) {
    using R = wire::WireRefusalReason;
    const wire::ProtocolVersions own{3, 1};
    const auto range = [](std::int64_t c, std::int64_t o) {
        // `make` returns an optional that is read unchecked here, so pass only valid ranges; the
        // invalid ones in the table are plain wire values.
        return *ProtocolVersionRange::make(ProtocolVersion{c}, ProtocolVersion{o});
    };
    // The stated versions can outweigh the reason. With own versions 3/1, "in use" from a peer at
    // 5/4 reads as incompatible, because its oldest 4 is above our 3. An invalid range such as 1/2
    // is no evidence of that, so the peer has merely declined; `unsupportedStream` holds even with
    // 0/0, while `incompatibleVersion` needs a readable range and otherwise becomes declined.
    const struct {
        std::optional<R> reason;
        wire::ProtocolVersions theirs;
        PeerRefusal expected;
    } cases[] = {
        {R::inUse, {3, 1}, PeerRefusal::declined()},
        {R::notTrusted, {2, 1}, PeerRefusal::declined()},
        {std::nullopt, {3, 1}, PeerRefusal::declined()},
        {R::unsupportedStream, {3, 1}, PeerRefusal::unsupportedStream()},
        {R::incompatibleVersion, {3, 1}, PeerRefusal::incompatible(range(3, 1))},
        {R::inUse, {5, 4}, PeerRefusal::incompatible(range(5, 4))},
        {R::inUse, {1, 2}, PeerRefusal::declined()},
        {R::unsupportedStream, {0, 0}, PeerRefusal::unsupportedStream()},
        {R::incompatibleVersion, {1, 0}, PeerRefusal::declined()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapping::peerRefusal(wire::Refusal{c.reason, c.theirs}, own), c.expected)
            << c.theirs.current << "/" << c.theirs.oldestUnderstood;
    }
    // The way back to the wire: the peer's range is not echoed as it is but brought within the
    // field's limits.
    EXPECT_EQ(mapping::refusal(PeerRefusal::incompatible(range(70000, 0)), own),
              (wire::Refusal{R::incompatibleVersion, {65535, 1}}));
    // Declined has no reason of its own on the wire, so none is sent, only our own versions.
    EXPECT_EQ(mapping::refusal(PeerRefusal::declined(), own), (wire::Refusal{std::nullopt, own}));
}

TEST(Notices, EveryFarewellHasItsMessage) {
    const DisplayHandshake h = offeringEverything();
    using G = wire::WireGoodbyeReason;
    // Only these seven farewells are goodbyes. Sleeping and incompatible have messages of their
    // own and are checked below.
    const std::pair<PeerFarewell, G> goodbyes[] = {
        {PeerFarewell::quitting, G::quit},           {PeerFarewell::updating, G::update},
        {PeerFarewell::disconnecting, G::disconnect}, {PeerFarewell::stoppedSharing, G::stoppedSharing},
        {PeerFarewell::signingIn, G::signingIn},      {PeerFarewell::signingOut, G::signingOut},
        {PeerFarewell::restarting, G::restarting}};
    for (const auto& [farewell, reason] : goodbyes) {
        EXPECT_EQ(h.notice(PeerNotice::of(farewell)), wire::ControlMessage(wire::GoodbyeNotice{reason}));
    }
    EXPECT_EQ(h.notice(PeerNotice::of(PeerFarewell::sleeping)), wire::ControlMessage(wire::SleepNotice{}));
    EXPECT_EQ(h.notice(PeerNotice::awake()), wire::ControlMessage(wire::WakeNotice{}));
    // The oldest version is 1 here because this handshake doesn't require encryption; with the
    // requirement it would be 2, as in the refusal test above.
    EXPECT_EQ(h.notice(PeerNotice::of(PeerFarewell::incompatible)),
              wire::ControlMessage(wire::Refusal{wire::WireRefusalReason::incompatibleVersion, {3, 1}}));
}

// ---- Panel statements ----------------------------------------------------------------------------

TEST(PanelStatement, GreetingOnceThenSurfaceOrPanelChanges) {
    DisplayHandshake h = offeringEverything();
    EXPECT_FALSE(h.statement(landscapePanel(), {hevcOffer()}, std::nullopt)) << "not greeted yet";
    h.agree(computerGreeting({"sound"}));

    // The first statement after an agreement is always the full greeting, never a change, as the
    // computer has nothing yet that could change.
    const auto first = h.statement(landscapePanel(), {hevcOffer()}, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), wire::MessageKind::displayGreeting);
    EXPECT_TRUE(h.hasStatedGreeting());
    EXPECT_FALSE(h.statement(landscapePanel(), {hevcOffer()}, std::nullopt)) << "nothing new";

    DisplayPanel smallerSurface = landscapePanel();
    smallerSurface.surfacePixelSize = {1280, 720};
    smallerSurface.surfaceSize = {640, 360};
    // Only the surface differs from what was last stated, so the short surface message does.
    const auto surface = h.statement(smallerSurface, {hevcOffer()}, std::nullopt);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->kind(), wire::MessageKind::surfaceChanged);

    // A change in the offers takes the full panel message, and it carries both formats, not just
    // the added one.
    const auto offers = h.statement(smallerSurface, {hevcOffer(), rawOffer(PixelLayout::bgra)}, std::nullopt);
    ASSERT_TRUE(offers);
    EXPECT_EQ(offers->kind(), wire::MessageKind::panelChanged);
    EXPECT_EQ(offers->as<wire::PanelChanged>()->formats.size(), 2u);

    const BC7Offer bc7{PixelSize{2560, 1440}, 64, TileCompression::lz4, true, false, BitRate(0)};
    ASSERT_TRUE(h.statement(smallerSurface, {hevcOffer()}, bc7));
    // An offer that goes away is news as well: the message without `bc7` is what tells the
    // computer of it.
    const auto dropped = h.statement(smallerSurface, {hevcOffer()}, std::nullopt);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind(), wire::MessageKind::panelChanged);
    EXPECT_FALSE(dropped->as<wire::PanelChanged>()->bc7);
    // The limits still hold the 2560 by 1440 of the offer withdrawn just above.
    EXPECT_EQ(h.offers.tileLimits, (wire::WireTileLimits{2560, 1440})) << "tile limits never shrink";
}

TEST(PanelStatement, UnstatablePanelKeepsThePreviousStatement) {
    DisplayHandshake h = statedHandshake();
    const DisplayHandshake before = h;
    DisplayPanel huge = landscapePanel({20000, 10000});
    EXPECT_FALSE(h.statement(huge, {hevcOffer()}, std::nullopt));
    EXPECT_FALSE(h.statement(std::nullopt, {hevcOffer()}, std::nullopt));
    // Nothing may be remembered from a statement that was not made. Otherwise the next good panel
    // would be compared with one the computer never received, and a needed message could be left
    // out.
    EXPECT_EQ(h, before);
}

TEST(PanelStatement, PortraitSurfaceTurnsLandscapeOffers) {
    DisplayHandshake h = offeringEverything();
    h.agree(computerGreeting({}));
    DisplayPanel portrait(PixelSize{1440, 2560}, PixelSize{1440, 2560}, PointSize{720, 1280}, BackingScale{2.0}, true,
                          RefreshRate(60));
    const auto greeting = h.statement(portrait, {hevcOffer({3840, 2160})}, std::nullopt);
    const auto& formats = *greetingBody(*greeting).formats;
    // The surface is upright, so the offered 3840 by 2160 goes out as 2160 by 3840.
    EXPECT_EQ(formats[0].maximumWidth, 2160u);
    EXPECT_EQ(formats[0].maximumHeight, 3840u);
    // The turned offer makes no claim of hardware decoding at its largest size.
    EXPECT_FALSE(formats[0].hardwareDecodeAtMaximumSize);
}

TEST(PanelStatement, AnnouncementsForAShrunkPanelStayAdmittedUntilCovered) {
    DisplayHandshake h = statedHandshake();
    // Generation 4 is the newest stream announced when the panel shrinks, which makes it the mark
    // for the sizes stated earlier.
    h.lastAnnounced = CaptureGeneration(4);
    h.statement(landscapePanel({2560, 1600}), {hevcOffer()}, std::nullopt);
    h.statement(landscapePanel({1920, 1080}), {hevcOffer()}, std::nullopt);
    // The computer may have announced a stream for the larger panel before it heard of the smaller
    // one, so the old size is still let in beside the current 1920 by 1080.
    EXPECT_TRUE(h.glass.admits({2560, 1600}));
    EXPECT_EQ(h.glass.earlierAfter, CaptureGeneration(4));
    // This size was never stated, so the grace for earlier panels doesn't reach it.
    EXPECT_FALSE(h.glass.admits({3000, 2000}));
    h.statement(landscapePanel({2560, 1600}), {hevcOffer()}, std::nullopt);
    // The panel is back at 2560 by 1600 and covers the earlier size by itself, so no exception
    // needs to be kept.
    EXPECT_TRUE(h.glass.earlier.empty());
}

// ---- Feature statements --------------------------------------------------------------------------

TEST(FeatureStatements, NothingBeforeTheGreetingOrWithoutTheFeature) {
    DisplayHandshake h = offeringEverything();
    h.agree(computerGreeting(everyComputerFeature()));
    EXPECT_FALSE(h.soundStatement(DisplaySoundState{})) << "greeting not stated";
    h.statement(landscapePanel(), {hevcOffer()}, std::nullopt);
    EXPECT_TRUE(h.soundStatement(DisplaySoundState{}));
    EXPECT_FALSE(h.filesStatement(true)) << "files offered without a 32-byte key";

    // Here the greeting has been stated but no feature agreed, so each refusal below comes from
    // the missing feature alone.
    DisplayHandshake none = offeringEverything();
    none.agree(computerGreeting({}));
    none.statement(landscapePanel(), {hevcOffer()}, std::nullopt);
    EXPECT_FALSE(none.soundStatement(DisplaySoundState{}));
    EXPECT_FALSE(none.volumeStatement(DisplayVolumeReport::noOutput()));
    EXPECT_FALSE(none.microphoneStatement(DisplayMicrophoneAvailability::ready, false));
    EXPECT_FALSE(none.cameraStatement(DisplayCameraAvailability::of(DisplayCameraAvailability::Kind::noCamera), false));
    EXPECT_FALSE(none.placementStatement(StagePlacement::fullScreen));
    EXPECT_FALSE(none.wakeAddressesStatement({HardwareAddress({1, 2, 3, 4, 5, 6})}, 9));
}

TEST(FeatureStatements, EachIsSentOnlyWhenItChanges) {
    DisplayHandshake h = statedHandshake();
    const SoundVolume half(500'000, false);
    const DisplayVolumeReport output{DisplayOutputVolume{half, true, false}};
    ASSERT_TRUE(h.volumeStatement(output));
    EXPECT_FALSE(h.volumeStatement(output));
    // Volume and the second value stay the same; the third alone differs, and that is enough for a
    // new message.
    const auto muted = h.volumeStatement(DisplayVolumeReport{DisplayOutputVolume{half, true, true}});
    ASSERT_TRUE(muted);
    EXPECT_TRUE(muted->as<wire::SoundVolumeState>()->muteSettable);
    const auto gone = h.volumeStatement(DisplayVolumeReport::noOutput());
    ASSERT_TRUE(gone);
    // Without an output the message equals a default-made state, with nothing left over from the
    // volume stated before.
    EXPECT_EQ(*gone->as<wire::SoundVolumeState>(), wire::SoundVolumeState{});
    EXPECT_FALSE(h.volumeStatement(DisplayVolumeReport::noOutput()));

    const auto camera = DisplayCameraAvailability::ready(CameraFormat{PixelSize{1281, 721}, FrameRate(500)});
    const auto first = h.cameraStatement(camera, false);
    ASSERT_TRUE(first);
    // The size is brought down to even numbers, 1281 by 721 to 1280 by 720, and the rate of 500 to
    // the cap of 240.
    EXPECT_EQ(first->as<wire::CameraState>()->largest(), (wire::WireCameraFormat{1280, 720, 240}));
    EXPECT_FALSE(h.cameraStatement(camera, false));
    EXPECT_TRUE(h.cameraStatement(camera, true)) << "only the hold changed";

    EXPECT_TRUE(h.microphoneStatement(DisplayMicrophoneAvailability::denied, false));
    // The availability is still `denied`; only the second argument has changed, and it counts as
    // news as it does for the camera.
    EXPECT_TRUE(h.microphoneStatement(DisplayMicrophoneAvailability::denied, true));

    const auto placement = h.placementStatement(StagePlacement::fullScreen);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->as<wire::StagePresentationState>()->presentation, wire::WireStagePresentation::fullScreen);
    EXPECT_FALSE(h.placementStatement(StagePlacement::fullScreen));

    // Files are shared in this handshake, so switching them off is stated once; the repeat below
    // gives nothing.
    EXPECT_EQ(h.filesStatement(false), wire::ControlMessage(wire::FilesSharingState{wire::WireFilesSharing::off}));
    EXPECT_FALSE(h.filesStatement(false));
}

TEST(FeatureStatements, WakeAddressesFollowTheListAndThePort) {
    DisplayHandshake h = statedHandshake();
    const std::vector<HardwareAddress> addresses{HardwareAddress({0x00, 0x1c, 0x42, 0x01, 0x02, 0x03})};
    // An empty list is not sent and not remembered either, so the first real list still counts as
    // new.
    EXPECT_FALSE(h.wakeAddressesStatement({}, 9));
    EXPECT_TRUE(h.statedAddresses.empty());
    const auto sent = h.wakeAddressesStatement(addresses, 9);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->as<wire::WakeAddresses>()->addresses, std::vector<std::string>{addresses[0].text()});
    EXPECT_EQ(sent->as<wire::WakeAddresses>()->wakePort, 9);
    EXPECT_FALSE(h.wakeAddressesStatement(addresses, 9));
    // A new wake port alone is news: the computer would otherwise call on a closed port.
    const auto moved = h.wakeAddressesStatement(addresses, 4009);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->as<wire::WakeAddresses>()->wakePort, 4009);

    std::vector<HardwareAddress> many;
    for (std::uint8_t i = 0; i < 20; ++i) {
        many.push_back(HardwareAddress({0x02, 0, 0, 0, 0, i}));
    }
    // Twenty addresses are given and the message carries no more than sixteen.
    EXPECT_EQ(h.wakeAddressesStatement(many, 4009)->as<wire::WakeAddresses>()->addresses.size(), 16u);
}

TEST(FeatureStatements, AFailedSendIsNotCountedAsStated) {
    DisplayHandshake h = statedHandshake();
    // The copy has to be taken before the statement is made, because making it already records it
    // as stated; after a failed send only this copy knows the earlier state.
    const DisplayHandshake before = h;
    const auto sound = h.soundStatement(DisplaySoundState{});
    ASSERT_TRUE(sound);
    // The message's kind tells which statement to take back from the copy. Without this step the
    // display would take the sound state as known, and the computer would never hear of it.
    h.restoreStatement(sound->kind(), before);
    EXPECT_EQ(h.soundStatement(DisplaySoundState{}), sound) << "stated again after the failed send";

    const auto snapshot = h;
    const auto wake = h.wakeAddressesStatement({HardwareAddress({2, 0, 0, 0, 0, 1})}, 9);
    h.restoreStatement(wake->kind(), snapshot);
    EXPECT_EQ(h.statedAddresses, snapshot.statedAddresses);
    EXPECT_TRUE(h.wakeAddressesStatement({HardwareAddress({2, 0, 0, 0, 0, 1})}, 9));

    // A failed panel statement is made again, as the same message.
    DisplayHandshake greeted = offeringEverything();
    greeted.agree(computerGreeting({}));
    // Taken after `agree` and before the first statement: going back to it undoes the greeting but
    // keeps the agreement, without which no statement could be made.
    const DisplayHandshake unstated = greeted;
    const auto greeting = greeted.statement(landscapePanel(), {hevcOffer()}, std::nullopt);
    greeted.restoreStatement(greeting->kind(), unstated);
    // With the greeting taken back, the feature statements are held again too, until it has been
    // stated anew.
    EXPECT_FALSE(greeted.hasStatedGreeting());
    EXPECT_EQ(greeted.statement(landscapePanel(), {hevcOffer()}, std::nullopt), greeting);
}

} // namespace
} // namespace ov::display_handshake_test
