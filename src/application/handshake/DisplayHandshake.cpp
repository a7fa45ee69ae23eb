/*
 * Runs the display's side of the handshake on one connection: it builds the messages to send and
 * turns received ones into typed results. receive() hands a computer greeting to agree(), which
 * stores the computer's facts and the shared features; those flags then gate later messages in
 * both directions. statement() yields the greeting first and changes after it. The statement
 * methods record what they return, so that an unchanged value yields nothing and
 * restoreStatement() can take a record back. sessionEvent() belongs after receive() on the same
 * object, because it reads the sleep reason stored there.
 */
#include "application/handshake/DisplayHandshake.h"

#include "application/handshake/InputMapping.h"
#include "application/handshake/WireMapping.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "wire/control/FeatureOffers.h"

#include <algorithm>

namespace ov {
namespace {

// Tokens must match exactly, and the list may hold tokens this side does not know: they are simply
// never asked for.
bool named(const std::vector<std::string>& features, std::string_view token) {
    return std::find(features.begin(), features.end(), token) != features.end();
}

// Both ends count, so one common version is enough: 3 to 5 and 1 to 3 overlap at 3, while 4 to 5
// and 1 to 3 do not.
bool overlap(const ProtocolVersionRange& a, const ProtocolVersionRange& b) noexcept {
    return a.current() >= b.oldestUnderstood() && b.current() >= a.oldestUnderstood();
}

// A computer acting as the display has no wire kind here, so its messages carry no device kind at
// all.
std::optional<wire::WireDeviceKind> wireDeviceKind(DeviceKind device) noexcept {
    switch (device) {
    case DeviceKind::iPad: return wire::WireDeviceKind::iPad;
    case DeviceKind::iPhone: return wire::WireDeviceKind::iPhone;
    case DeviceKind::computer: break;
    }
    return std::nullopt;
}

} // namespace

DisplayHandshake::DisplayHandshake(ConnectionID connection, PeerDescription local,
                                   std::optional<SystemVersion> systemVersion, LinkKind linkView)
    : connection(connection), local(std::move(local)), systemVersion(systemVersion), linkView(linkView) {}

// The tokens come out in table order. A new feature needs a row here and a matching line in
// agree(), or it is offered without ever counting as shared.
std::vector<std::string> DisplayHandshake::offeredFeatures() const {
    using F = wire::FeatureOffers;
    // Two rows do not follow an offers flag: touch depends on the device kind, and the secure
    // screen is offered by every display.
    const std::pair<bool, std::string_view> table[] = {
        {offersSound, F::sound},
        {offersMicrophone, F::microphone},
        {offersCamera, F::camera},
        {device != DeviceKind::computer, F::touch},
        {offersPower, F::power},
        {offersFiles, F::files},
        {requiresEncryption, F::encryptionRequired},
        {offersPictureInPicture, F::pictureInPicture},
        {offersDesktopControl, F::desktopControl},
        {offersKeyboardMouse, F::keyboardMouse},
        {true, F::secureScreen},
        {offersRemote, F::remote},
        {offersClipboard, F::clipboard},
        {offersOpusSound, F::opusSound},
        {offersComputerWake, F::computerWake},
        {offersCloseApp, F::closeApp},
    };
    std::vector<std::string> features;
    for (const auto& [offered, token] : table) {
        if (offered) {
            features.emplace_back(token);
        }
    }
    return features;
}

wire::ControlMessage DisplayHandshake::greeting(const std::optional<DisplayPanel>& panel,
                                                const std::optional<std::vector<FormatOffer>>& formatOffers,
                                                const std::optional<BC7Offer>& bc7) const {
    std::optional<wire::WirePanel> wirePanel;
    std::optional<wire::WireSurface> wireSurface;
    std::optional<std::vector<wire::WireFormatOffer>> formats;
    std::optional<wire::WireBC7Offer> wireBC7;
    // Formats mean nothing without the panel they are for, so with either missing the greeting
    // still goes out, but with identity, link and features only.
    if (panel && formatOffers) {
        wirePanel = mapping::wirePanel(*panel);
        wireSurface = mapping::wireSurface(*panel);
        if (wirePanel && wireSurface) {
            formats = mapping::statedFormatOffers(*formatOffers);
            if (bc7) {
                wireBC7 = mapping::wireBC7Offer(*bc7);
            }
        } else {
            // Panel and surface travel together: if only one of them could be mapped, the other is
            // dropped as well, and the formats and BC7 offer were never filled in.
            wirePanel.reset();
            wireSurface.reset();
        }
    }
    return wire::DisplayGreeting::make(mapping::greetingIdentity(local, systemVersion), mapping::wireLinkClass(linkView),
                                       wirePanel, wireSurface, std::move(formats), wireBC7, std::nullopt,
                                       offeredFeatures(), wireDeviceKind(device),
                                       app == DisplayApp::connect ? std::optional(wire::WireDisplayApp::connect)
                                                                  : std::nullopt);
}

wire::ProtocolVersions DisplayHandshake::ownVersions() const noexcept {
    return mapping::wireVersions(local.protocolVersions);
}

// Takes in the computer's greeting and works out what both sides share. Every flag is computed
// afresh, so a second greeting replaces the whole result of the first, and a feature it no longer
// names stops being shared.
std::optional<ComputerFacts> DisplayHandshake::agree(const wire::ComputerGreeting& greeting) {
    auto facts = mapping::computerFacts(greeting);
    // Leaving before the first assignment keeps the earlier agreement whole when a greeting cannot
    // be mapped; receive() reports that case as a protocol violation.
    if (!facts) {
        return std::nullopt;
    }
    using F = wire::FeatureOffers;
    const auto& features = greeting.offeredFeatures;
    // The version range is stored as the computer stated it. Capping happens on each read, because
    // its result depends on isSealed, and refusesOnlyForBeingPlain() needs the uncapped range.
    computer = facts;
    sharesSound = offersSound && named(features, F::sound);
    // Must come after sharesSound, which it takes as input.
    soundCoding = mapping::agreedSoundCoding(sharesSound, offersOpusSound, features);
    sharesMicrophone = offersMicrophone && named(features, F::microphone);
    sharesCamera = offersCamera && named(features, F::camera);
    sharesPower = offersPower && named(features, F::power);
    sharesPictureInPicture = offersPictureInPicture && named(features, F::pictureInPicture);
    sharesDesktopControl = offersDesktopControl && named(features, F::desktopControl);
    sharesRemote = offersRemote && named(features, F::remote);
    sharesClipboard = offersClipboard && named(features, F::clipboard);
    sharesComputerWake = offersComputerWake && named(features, F::computerWake);
    sharesCloseApp = offersCloseApp && named(features, F::closeApp);
    // Doubles as the flag for shared files: filesStatement() stays silent while there is no key,
    // which is also the case when this side does not offer files.
    computerFilesKey = offersFiles ? mapping::filesKey(greeting) : std::nullopt;
    computerStatedKey = greeting.identityKey ? PeerIdentityKey::fromBytes(greeting.identityKey->bytes) : std::nullopt;
    sharesTouch = device != DeviceKind::computer && named(features, F::touch);
    sharesKeyboardMouse = offersKeyboardMouse && named(features, F::keyboardMouse);
    // Needs the computer's token only, on top of the shared keyboard and mouse; offeredFeatures()
    // has no token of its own for it.
    computerTakesCapsLockKey = sharesKeyboardMouse && named(features, F::capsLockKey);
    // No flag of this side is tested, since offeredFeatures() names the secure screen every time.
    sharesSecureScreen = named(features, F::secureScreen);
    isComputerInSetup = greeting.inSetup;
    return facts;
}

ProtocolVersionRange DisplayHandshake::effectiveRange() const noexcept {
    return ConnectionSecurityPolicy::effectiveRange(local.protocolVersions, requiresEncryption);
}

// Limits a stated range to the versions below sealing while encryption is required and the
// connection is not sealed. Otherwise the range passes unchanged.
ProtocolVersionRange DisplayHandshake::capped(const ProtocolVersionRange& stated) const noexcept {
    const ProtocolVersion plainLimit{ConnectionSecurityPolicy::sealingVersion.number - 1};
    if (requiresEncryption && !isSealed && stated.current() > plainLimit) {
        // If sealing began at version 10, a stated 4 to 12 would become 4 to 9. A stated 11 to 12
        // would become 9 to 9: without the min, the oldest version would lie above the new top
        // one.
        return *ProtocolVersionRange::make(plainLimit, std::min(plainLimit, stated.oldestUnderstood()));
    }
    return stated;
}

std::optional<ProtocolVersionRange> DisplayHandshake::cappedComputerRange() const noexcept {
    if (!computer) {
        return std::nullopt;
    }
    return capped(computer->peer.protocolVersions);
}

// False until a greeting has been agreed. The answer is worked out on every call, so it can change
// when isSealed or requiresEncryption does, without a new greeting.
bool DisplayHandshake::isComputerAccepted() const noexcept {
    const auto capped = cappedComputerRange();
    return capped && overlap(*capped, effectiveRange());
}

std::optional<ComputerFacts> DisplayHandshake::cappedComputer() const {
    auto facts = computer;
    // Only the copy is changed; the stored facts keep the range the computer stated.
    if (const auto capped = cappedComputerRange(); facts && capped) {
        facts->peer.protocolVersions = *capped;
    }
    return facts;
}

// Returns the message that brings the computer up to date on panel, surface and formats, or none
// if it would learn nothing new. The new facts are recorded before the message has left, so a
// caller that fails to send it has to go through restoreStatement().
std::optional<wire::ControlMessage> DisplayHandshake::statement(const std::optional<DisplayPanel>& panel,
                                                                const std::vector<FormatOffer>& formatOffers,
                                                                const std::optional<BC7Offer>& bc7) {
    if (!isComputerAccepted() || !panel) {
        return std::nullopt;
    }
    const auto wirePanel = mapping::wirePanel(*panel);
    const auto wireSurface = mapping::wireSurface(*panel);
    if (!wirePanel || !wireSurface) {
        return std::nullopt;
    }
    // The offers are turned to suit the panel before the comparison, so a change in the oriented
    // offers counts as news even when the list passed in is the same.
    const std::vector<FormatOffer> oriented = panel->oriented(formatOffers);
    StatedFacts next{*wirePanel, *wireSurface, mapping::statedFormatOffers(oriented),
                     bc7 ? mapping::wireBC7Offer(*bc7) : std::nullopt};
    // Compared in wire form: a change that is lost in the mapping sends nothing.
    if (stated == next) {
        return std::nullopt;
    }
    // Passed as a copy, not moved, because next is still read below to record the offers and to
    // fill the message.
    const std::optional<StatedFacts> previous = std::exchange(stated, next);
    glass.state(*panel, lastAnnounced);
    // Recorded from the wire form, so that announcements are judged by what the computer was
    // really told and not by finer values lost in the mapping.
    offers.record(mapping::peerCapabilities(next.formats, next.bc7), 1);
    // Nothing stated before means that the computer still needs the full greeting; the two shorter
    // messages only describe a change to it.
    if (!previous) {
        return greeting(panel, oriented, bc7);
    }
    // If the panel and both offers are the same, the surface must be what differs, since equal
    // facts have already returned above.
    if (previous->panel == next.panel && previous->formats == next.formats && previous->bc7 == next.bc7) {
        return wire::ControlMessage(wire::SurfaceChanged{next.surface});
    }
    return wire::ControlMessage(
        wire::PanelChanged{next.panel, next.surface, next.formats, next.bc7, wireDeviceKind(device)});
}

// Needs the greeting stated and sound shared. As in the methods below, the value is recorded on
// return, so a second call with an equal state yields nothing.
std::optional<wire::ControlMessage> DisplayHandshake::soundStatement(const DisplaySoundState& state) {
    if (!hasStatedGreeting() || !sharesSound || statedSound == state) {
        return std::nullopt;
    }
    statedSound = state;
    return wire::ControlMessage(mapping::soundState(state));
}

std::optional<wire::ControlMessage> DisplayHandshake::volumeStatement(const DisplayVolumeReport& report) {
    if (!hasStatedGreeting() || !sharesSound || statedVolume == report) {
        return std::nullopt;
    }
    statedVolume = report;
    return wire::ControlMessage(mapping::soundVolumeState(report));
}

std::optional<wire::ControlMessage> DisplayHandshake::microphoneStatement(DisplayMicrophoneAvailability availability,
                                                                          bool holdsPicture) {
    // Availability and hold go out as a pair, so a change in either one sends both again.
    if (!hasStatedGreeting() || !sharesMicrophone ||
        (statedMicrophone == availability && statedMicrophoneHold == holdsPicture)) {
        return std::nullopt;
    }
    statedMicrophone = availability;
    statedMicrophoneHold = holdsPicture;
    return wire::ControlMessage(wire::MicrophoneState{mapping::wireMicrophoneAvailability(availability), holdsPicture});
}

std::optional<wire::ControlMessage> DisplayHandshake::cameraStatement(const DisplayCameraAvailability& availability,
                                                                      bool holdsPicture) {
    if (!hasStatedGreeting() || !sharesCamera || (statedCamera == availability && statedCameraHold == holdsPicture)) {
        return std::nullopt;
    }
    statedCamera = availability;
    statedCameraHold = holdsPicture;
    return wire::ControlMessage(mapping::cameraState(availability, holdsPicture));
}

// Silent unless both sides offered picture in picture. A placement other than pictureInPicture is
// stated as full screen.
std::optional<wire::ControlMessage> DisplayHandshake::placementStatement(StagePlacement placement) {
    if (!hasStatedGreeting() || !sharesPictureInPicture || statedPlacement == placement) {
        return std::nullopt;
    }
    statedPlacement = placement;
    wire::StagePresentationState state;
    state.presentation = placement == StagePlacement::pictureInPicture ? wire::WireStagePresentation::pictureInPicture
                                                                       : wire::WireStagePresentation::fullScreen;
    return wire::ControlMessage(state);
}

std::optional<wire::ControlMessage> DisplayHandshake::filesStatement(bool sharing) {
    // The key is what shows that files are shared, as no separate flag is kept for them.
    if (!hasStatedGreeting() || !computerFilesKey || statedFilesSharing == sharing) {
        return std::nullopt;
    }
    statedFilesSharing = sharing;
    return wire::ControlMessage(wire::FilesSharingState{sharing ? wire::WireFilesSharing::on : wire::WireFilesSharing::off});
}

// States the hardware addresses, and the port if there is one, by which this display can be woken.
// An empty list sends nothing and leaves the last recorded list in place.
std::optional<wire::ControlMessage> DisplayHandshake::wakeAddressesStatement(const std::vector<HardwareAddress>& addresses,
                                                                             std::optional<std::uint16_t> wakePort) {
    if (!hasStatedGreeting() || !sharesPower || addresses.empty() ||
        (statedAddresses == addresses && statedWakePort == wakePort)) {
        return std::nullopt;
    }
    // The full list is recorded, not the shortened one that is sent, so the comparison above sees
    // a change in any entry.
    statedAddresses = addresses;
    statedWakePort = wakePort;
    wire::WakeAddresses message;
    // Keeps the message within its maximum: if that were 4, a list of 6 would go out as its first
    // 4 entries, so the order of the list matters.
    const std::size_t count = std::min(addresses.size(), wire::WakeAddresses::maximumCount);
    for (std::size_t i = 0; i < count; ++i) {
        message.addresses.push_back(addresses[i].text());
    }
    message.wakePort = wakePort;
    return wire::ControlMessage(message);
}

// Takes back the record of one statement, so that the same value counts as unsent and can be
// stated again. The second argument has to be a copy made before the statement method was called;
// only the fields written for this kind are copied back, and records of other kinds stay.
void DisplayHandshake::restoreStatement(wire::MessageKind kind, const DisplayHandshake& before) {
    using K = wire::MessageKind;
    switch (kind) {
    case K::displayGreeting:
    case K::panelChanged:
    case K::surfaceChanged:
        // statement() writes these three together whichever of its messages it returns, so they go
        // back together. Restoring the offers also undoes any widening of the tile limits by the
        // message that was not sent.
        stated = before.stated;
        glass = before.glass;
        offers = before.offers;
        break;
    case K::soundState: statedSound = before.statedSound; break;
    case K::soundVolumeState: statedVolume = before.statedVolume; break;
    case K::microphoneState:
        statedMicrophone = before.statedMicrophone;
        statedMicrophoneHold = before.statedMicrophoneHold;
        break;
    case K::cameraState:
        statedCamera = before.statedCamera;
        statedCameraHold = before.statedCameraHold;
        break;
    case K::stagePresentationState: statedPlacement = before.statedPlacement; break;
    case K::filesSharingState: statedFilesSharing = before.statedFilesSharing; break;
    case K::wakeAddresses:
        statedAddresses = before.statedAddresses;
        statedWakePort = before.statedWakePort;
        break;
    // Kinds without a recorded statement have nothing to take back.
    default: break;
    }
}

// Maps a notice of this side to its message. Without a farewell it says that the display is awake;
// sleeping has a message of its own, and most other farewells become a goodbye with a reason.
wire::ControlMessage DisplayHandshake::notice(const PeerNotice& notice) const {
    if (!notice.farewell) {
        return wire::ControlMessage(wire::WakeNotice{});
    }
    using G = wire::WireGoodbyeReason;
    const auto goodbye = [](G reason) { return wire::ControlMessage(wire::GoodbyeNotice{reason}); };
    switch (*notice.farewell) {
    case PeerFarewell::quitting: return goodbye(G::quit);
    case PeerFarewell::updating: return goodbye(G::update);
    case PeerFarewell::sleeping: return wire::ControlMessage(wire::SleepNotice{});
    case PeerFarewell::disconnecting: return goodbye(G::disconnect);
    case PeerFarewell::stoppedSharing: return goodbye(G::stoppedSharing);
    case PeerFarewell::signingIn: return goodbye(G::signingIn);
    case PeerFarewell::signingOut: return goodbye(G::signingOut);
    case PeerFarewell::restarting: return goodbye(G::restarting);
    // Leaves the switch to become a refusal, because a goodbye has no reason for differing
    // versions.
    case PeerFarewell::incompatible: break;
    }
    return wire::ControlMessage(wire::Refusal{wire::WireRefusalReason::incompatibleVersion, ownVersions()});
}

// States the effective range and not the full one, so the computer learns which versions are
// accepted under the present encryption requirement.
wire::ControlMessage DisplayHandshake::incompatibilityRefusal() const {
    return wire::ControlMessage(
        wire::Refusal{wire::WireRefusalReason::incompatibleVersion, mapping::wireVersions(effectiveRange())});
}

wire::ControlMessage DisplayHandshake::unsupportedStreamRefusal() const {
    return wire::ControlMessage(wire::Refusal{wire::WireRefusalReason::unsupportedStream, ownVersions()});
}

// Tells a mere lack of sealing from a real version mismatch: the ranges overlap as stated by both
// sides, yet the capped range of the computer is not accepted. If the uncapped ranges do not meet
// either, the answer is false.
bool DisplayHandshake::refusesOnlyForBeingPlain() const noexcept {
    return requiresEncryption && computer && !isComputerAccepted() &&
           overlap(computer->peer.protocolVersions, local.protocolVersions);
}

// One piece: the table from each kind the computer sends to what it means here, the session's
// shared features checked where a kind needs one.
MessageFromComputer DisplayHandshake::receive(const wire::ControlMessage& message, MonotonicInstant arrivedAt) {
    namespace M = FromComputer;
    using K = wire::MessageKind;
    // Each std::get below relies on kind() naming the alternative that the body holds; a case that
    // asks for another type would throw.
    const wire::ControlMessage::Body& body = message.body();
    switch (message.kind()) {
    case K::computerGreeting: {
        auto facts = agree(std::get<wire::ComputerGreeting>(body));
        if (!facts) {
            return M::ProtocolViolation{};
        }
        return M::Greeted{std::move(*facts)};
    }
    case K::refusal: return M::Refused{mapping::peerRefusal(std::get<wire::Refusal>(body), ownVersions())};
    case K::streamAnnouncement: {
        AnnouncedStream stream = AnnouncedStream::from(std::get<wire::StreamAnnouncement>(body));
        // Noted even if the stream is then found unsupported, since statement() passes the latest
        // announced generation to glass, whatever became of that stream. It must also be read
        // before the stream is moved away.
        lastAnnounced = stream.generation;
        // Both have to agree: offers judges format, stripes and tile grid, glass judges the
        // raster.
        if (offers.acceptsAnnouncement(stream) && glass.admits(stream.profile.raster)) {
            return M::StreamAnnounced{std::move(stream)};
        }
        return M::UnsupportedStream{std::move(stream)};
    }
    case K::timeProbe: return M::TimeProbe{std::get<wire::TimeProbe>(body)};
    case K::timeReply: {
        const auto& reply = std::get<wire::TimeReply>(body);
        // The four instants are in order of travel: probe sent, probe received, reply sent, reply
        // arrived. Only the last comes from the caller, so a late arrivedAt would distort the
        // sample.
        return M::ClockSampled{ClockSample{MonotonicInstant(reply.probeSent), MonotonicInstant(reply.received),
                                           MonotonicInstant(reply.sent), arrivedAt}};
    }
    case K::healthBeat: return M::HealthBeat{std::get<wire::HealthBeat>(body)};
    case K::cursorShape: return M::CursorImaged{mapping::cursorImage(std::get<wire::CursorShape>(body))};
    case K::cursorPosition: {
        const auto& position = std::get<wire::CursorPosition>(body);
        std::optional<MonotonicInstant> sampledAt;
        // The sample time is optional on the wire and stays empty here, so that a missing time is
        // not mistaken for instant zero.
        if (position.sampled) {
            sampledAt = MonotonicInstant(*position.sampled);
        }
        return M::CursorPositioned{position.sequence, mapping::cursorPresence(position.placement), sampledAt};
    }
    case K::overlayState: return M::OverlayVisibility{std::get<wire::OverlayState>(body).visible};
    case K::speedTestStart: return M::SpeedTestStart{std::get<wire::SpeedTestStart>(body)};
    case K::speedTestCancel: return M::SpeedTestCancel{std::get<wire::SpeedTestCancel>(body)};
    case K::sleepNotice:
        // The notice returned here does not carry the reason, so it is kept for sessionEvent(),
        // which tells sleeping screens from a sleeping computer by it.
        computerSleepReason = std::get<wire::SleepNotice>(body).reason;
        return M::Notice{PeerNotice::of(PeerFarewell::sleeping)};
    case K::goodbyeNotice:
        return M::Notice{PeerNotice::of(mapping::farewell(std::get<wire::GoodbyeNotice>(body).reason))};
    case K::wakeNotice:
        // Clears the reason so that it does not outlive the sleep it belonged to.
        computerSleepReason.reset();
        return M::Notice{PeerNotice::awake()};
    case K::brightnessRequest:
        return M::BrightnessRequested{PanelBrightness(std::get<wire::BrightnessRequest>(body).levelMillionths)};
    case K::soundVolumeRequest:
        // A request for a feature that is not shared leaves the switch and ends as Ignored, not as
        // a protocol violation. The cases below follow the same pattern.
        if (!sharesSound) break;
        return M::SoundVolumeRequested{mapping::soundVolume(std::get<wire::SoundVolumeRequest>(body))};
    case K::cameraFormatRequest:
        if (!sharesCamera) break;
        return M::CameraFormatRequested{mapping::cameraFormat(std::get<wire::CameraFormatRequest>(body).format)};
    case K::sessionSettings:
        if (!sharesTouch) break;
        return M::SessionSettings{mapping::touchSessionSettings(std::get<wire::SessionSettings>(body))};
    case K::textFocus:
        if (!sharesTouch) break;
        return M::TextFocus{mapping::textFocusReport(std::get<wire::TextFocus>(body))};
    case K::computerLockState: {
        // Tests this side's offer, not the shared flag, so a display offering remote use ignores
        // lock states even if the computer did not name the feature.
        if (offersRemote) break;
        const auto& lock = std::get<wire::ComputerLockState>(body);
        // A locked computer counts as locked here unless its picture goes on and the secure screen
        // is shared. Locked with a continuing picture gives false when shared and true when not.
        return M::ComputerLocked{lock.locked && !(lock.pictureContinues && sharesSecureScreen)};
    }
    case K::powerRequest: {
        const auto& request = std::get<wire::PowerRequest>(body);
        // A request without a cause is ignored, as there would be nothing to tell shutdown from
        // sleep; a cause other than shutDown counts as asleep.
        if (!sharesPower || !request.cause) break;
        return M::PowerRequested{*request.cause == wire::WirePowerCause::shutDown ? DisplaySleepCause::computerShutDown
                                                                                  : DisplaySleepCause::computerAsleep};
    }
    case K::stagePresentationRequest:
        if (!sharesPictureInPicture) break;
        return M::PlacementRequested{std::get<wire::StagePresentationRequest>(body).presentation ==
                                             wire::WireStagePresentation::pictureInPicture
                                         ? StagePlacement::pictureInPicture
                                         : StagePlacement::fullScreen};
    case K::desktopControlRequest:
        // Passed on over any connection: the session answers every request, and refuses control
        // over one that is not sealed.
        if (!sharesDesktopControl) break;
        return M::DesktopControlRequested{std::get<wire::DesktopControlRequest>(body).active};
    case K::desktopInput:
        // Stricter than the request above: input is dropped without an answer unless the
        // connection is sealed.
        if (!sharesDesktopControl || !isSealed) break;
        return M::DesktopInput{mapping::desktopInputEvents(std::get<wire::DesktopInput>(body))};
    case K::keyboardMouseState: {
        if (!sharesKeyboardMouse) break;
        const auto state = std::get<wire::KeyboardMouseState>(body).state;
        // Anything that is neither ready nor needsPermission is taken as turned off.
        return M::KeyboardMouseState{state == wire::WireKeyboardMouseState::ready ? KeyboardMouseStatus::ready
                                     : state == wire::WireKeyboardMouseState::needsPermission
                                         ? KeyboardMouseStatus::needsPermission
                                         : KeyboardMouseStatus::turnedOff};
    }
    case K::remoteScreens: {
        if (!sharesRemote) break;
        auto list = mapping::remoteScreenList(std::get<wire::WireRemoteScreens>(body));
        // The feature is checked first, so a list that cannot be mapped is a violation only where
        // remote use is shared.
        if (!list) {
            return M::ProtocolViolation{};
        }
        return M::RemoteScreens{std::move(*list)};
    }
    case K::computerWakeAddresses: {
        if (!sharesComputerWake) break;
        const auto& addresses = std::get<wire::ComputerWakeAddresses>(body);
        return M::ComputerWakeAddresses{mapping::hardwareAddresses(addresses.wake), addresses.wake.wakePort,
                                        mapping::peerHosts(addresses)};
    }
    case K::microphonePermissionRequest:
        if (!sharesMicrophone) break;
        return M::MicrophonePermissionRequested{};
    case K::cameraPermissionRequest:
        if (!sharesCamera) break;
        return M::CameraPermissionRequested{};
    case K::cameraPictureRequest:
        if (!sharesCamera) break;
        return M::CameraPictureRequested{};
    case K::microphonePermissionWithdrawal:
        if (!sharesMicrophone) break;
        return M::PermissionWithdrawn{PermissionPrompt::microphone};
    case K::cameraPermissionWithdrawal:
        if (!sharesCamera) break;
        return M::PermissionWithdrawn{PermissionPrompt::camera};
    case K::appCloseRequest:
        if (!sharesCloseApp) break;
        return M::AppCloseRequested{};
    // Kinds with no case here are ignored, so a message that this side does not handle does not
    // end the connection.
    default: break;
    }
    return M::Ignored{};
}

// Picks out the results that the session has to hear about and adds the connection to them. It
// changes nothing, but reads isSealed and computerSleepReason as they are now, so call it before
// the next message is received.
std::optional<DisplaySessionEvent> DisplayHandshake::sessionEvent(const MessageFromComputer& message) const {
    namespace M = FromComputer;
    namespace E = SessionEvents;
    return std::visit(
        [&](const auto& m) -> std::optional<DisplaySessionEvent> {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, M::Greeted>) {
                ComputerFacts facts = m.facts;
                // The event carries the capped range, while the message and the stored facts keep
                // the stated one.
                facts.peer.protocolVersions = capped(facts.peer.protocolVersions);
                return E::ComputerGreeted{connection, std::move(facts), linkView};
            } else if constexpr (std::is_same_v<T, M::StreamAnnounced>) {
                return E::StreamAnnounced{connection, m.stream.generation};
            } else if constexpr (std::is_same_v<T, M::Refused>) {
                return E::RefusedByComputer{connection, m.refusal};
            } else if constexpr (std::is_same_v<T, M::PowerRequested>) {
                return E::PowerRequested{connection, m.cause};
            } else if constexpr (std::is_same_v<T, M::Notice>) {
                // Only the screens sleep in this case, so the session gets a different event from
                // the one for a sleeping computer.
                if (m.notice.farewell == PeerFarewell::sleeping &&
                    computerSleepReason == wire::WireSleepReason::displaySleep) {
                    return E::ComputerScreensSlept{connection};
                }
                return E::NoticeReceived{connection, m.notice};
            } else if constexpr (std::is_same_v<T, M::ComputerLocked>) {
                return E::ComputerLockChanged{connection, m.locked};
            } else if constexpr (std::is_same_v<T, M::ProtocolViolation>) {
                // An unusable greeting or screen list from receive() ends the connection here.
                return E::ConnectionEnded{connection, ConnectionFailure(ConnectionFailure::Kind::protocolViolation)};
            } else {
                // The remaining kinds, such as cursor, clock and input messages, yield no session
                // event.
                return std::nullopt;
            }
        },
        message);
}

namespace mapping {

// Turns a refusal into its wire form. One for incompatible versions carries its own range if it
// has one; the others state the versions passed in.
wire::Refusal refusal(const PeerRefusal& refusal, wire::ProtocolVersions own) {
    switch (refusal.kind) {
    case PeerRefusal::Kind::incompatible:
        return wire::Refusal{wire::WireRefusalReason::incompatibleVersion,
                             refusal.range ? wireVersions(*refusal.range) : own};
    case PeerRefusal::Kind::unsupportedStream: return wire::Refusal{wire::WireRefusalReason::unsupportedStream, own};
    case PeerRefusal::Kind::declined: break;
    }
    // A declined connection is sent without a reason; peerRefusal() reads it back as declined as
    // long as the version ranges overlap.
    return wire::Refusal{std::nullopt, own};
}

// Works out what a received refusal means, trusting the version ranges over the stated reason.
// With 1 to 3 from the other side and 5 to 7 here, even a refusal for an unsupported stream
// becomes incompatible, with 1 to 3 attached.
PeerRefusal peerRefusal(const wire::Refusal& refusal, wire::ProtocolVersions own) {
    const bool saysUnsupported = refusal.reason == wire::WireRefusalReason::unsupportedStream;
    const auto theirs = versionRange(refusal.protocolVersions);
    // Without a usable range there is nothing to compare, so the reason alone decides, and a claim
    // of incompatible versions is then read as declined.
    if (!theirs) {
        return saysUnsupported ? PeerRefusal::unsupportedStream() : PeerRefusal::declined();
    }
    const auto ours = versionRange(own);
    // Overlapping ranges rule out a version problem unless the other side names one itself, as it
    // may accept less than the range it states.
    if (ours && refusal.reason != wire::WireRefusalReason::incompatibleVersion && overlap(*theirs, *ours)) {
        return saysUnsupported ? PeerRefusal::unsupportedStream() : PeerRefusal::declined();
    }
    return PeerRefusal::incompatible(*theirs);
}

} // namespace mapping

} // namespace ov
