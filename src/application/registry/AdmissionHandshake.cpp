/*
 * Converts between what the application knows about a peer and what the greetings carry on the
 * wire. `displayHandshake` copies the admission's settings into a `DisplayHandshake`, and both the
 * feature list and the provisional greeting are derived from it, so they rest on the same offers.
 * The functions in `admission` fit an outgoing identity into the wire's limits and turn a
 * computer's greeting back into facts, or into nothing when its protocol versions are unusable.
 */
#include "application/registry/AdmissionHandshake.h"

#include "core/peer/TextPrefix.h"
#include "wire/control/FeatureOffers.h"

#include <algorithm>

namespace ov {

namespace {

std::uint16_t wireVersion(ProtocolVersion version) {
    // Clamped before narrowing, because a plain cast of 65536 would wrap to 0, a value
    // `computerFacts` refuses as the oldest version. Here 70000 becomes 65535 and 0 becomes 1.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(version.number, 1, 65535));
}

} // namespace

DisplayHandshake AdmissionHandshake::displayHandshake() const {
    // Built afresh on each call, so a later change to the offers appears in the next list or
    // greeting.
    DisplayHandshake handshake(connection, local, systemVersion, linkView);
    handshake.offersSound = offers.sound;
    handshake.offersMicrophone = offers.microphone;
    handshake.offersCamera = offers.camera;
    handshake.offersPower = offers.power;
    handshake.offersPictureInPicture = offers.pictureInPicture;
    handshake.offersDesktopControl = offers.desktopControl;
    handshake.offersKeyboardMouse = offers.keyboardMouse;
    handshake.offersFiles = offers.files;
    handshake.offersRemote = offers.remote;
    // The clipboard only with remote screens, Opus only with sound.
    handshake.offersClipboard = offers.remote && offers.clipboard;
    // An offer that depends on another is dropped with it: `opusSound` set while `sound` is off
    // gives false.
    handshake.offersOpusSound = offers.sound && offers.opusSound;
    handshake.offersComputerWake = offers.computerWake;
    handshake.offersCloseApp = offers.closeApp;
    handshake.app = app == wire::WireDisplayApp::connect ? DisplayApp::connect : DisplayApp::orvane;
    handshake.device = device;
    handshake.requiresEncryption = requiresEncryption;
    handshake.isSealed = isSealed;
    return handshake;
}

std::vector<std::string> AdmissionHandshake::offeredFeatures() const { return displayHandshake().offeredFeatures(); }

wire::ControlMessage AdmissionHandshake::provisionalGreeting() const {
    // The three optional arguments stay absent, so this greeting rests only on what
    // `displayHandshake` fills in.
    return displayHandshake().greeting(std::nullopt, std::nullopt, std::nullopt);
}

namespace admission {

wire::GreetingIdentity greetingIdentity(const PeerDescription& peer, const std::optional<SystemVersion>& systemVersion) {
    wire::GreetingIdentity identity;
    identity.installation = peer.installationID.uuid();
    // The texts are cut to the wire's byte limits; the name has its own limit and the descriptors
    // share another.
    identity.name = prefix(peer.name, wire::GreetingIdentity::maximumNameBytes);
    identity.appVersion = prefix(peer.appVersion.marketing.description(), wire::GreetingIdentity::maximumDescriptorBytes);
    // Clamped to the range of 32 unsigned bits before the cast: -1 becomes 0, and 4294967296
    // becomes 4294967295 instead of wrapping to 0.
    identity.build = static_cast<std::uint32_t>(std::clamp<std::int64_t>(peer.appVersion.build, 0, 4'294'967'295LL));
    // The current version goes first, then the oldest understood. Both have the same type, so
    // swapping them would still compile.
    identity.protocolVersions = {wireVersion(peer.protocolVersions.current()),
                                 wireVersion(peer.protocolVersions.oldestUnderstood())};
    identity.model = std::string(modelToken(peer.modelFamily));
    if (peer.modelIdentifier) {
        identity.modelIdentifier = prefix(*peer.modelIdentifier, wire::GreetingIdentity::maximumDescriptorBytes);
    }
    if (systemVersion) {
        identity.systemVersion = prefix(systemVersion->description(), wire::GreetingIdentity::maximumDescriptorBytes);
    }
    return identity;
}

wire::WireLinkClass wireLinkClass(LinkKind kind) noexcept {
    // `linkKind` below is the exact inverse, so a new kind needs a case in both functions to
    // survive the round trip.
    switch (kind) {
    case LinkKind::unknown: return wire::WireLinkClass::unknown;
    case LinkKind::deviceCable: return wire::WireLinkClass::deviceCable;
    case LinkKind::usbNetwork: return wire::WireLinkClass::usbNetwork;
    case LinkKind::wifi: return wire::WireLinkClass::wifi;
    case LinkKind::ethernet: return wire::WireLinkClass::ethernet;
    case LinkKind::thunderbolt: return wire::WireLinkClass::thunderbolt;
    case LinkKind::remote: return wire::WireLinkClass::remote;
    }
    return wire::WireLinkClass::unknown;
}

LinkKind linkKind(wire::WireLinkClass linkClass) noexcept {
    switch (linkClass) {
    case wire::WireLinkClass::unknown: return LinkKind::unknown;
    case wire::WireLinkClass::deviceCable: return LinkKind::deviceCable;
    case wire::WireLinkClass::usbNetwork: return LinkKind::usbNetwork;
    case wire::WireLinkClass::wifi: return LinkKind::wifi;
    case wire::WireLinkClass::ethernet: return LinkKind::ethernet;
    case wire::WireLinkClass::thunderbolt: return LinkKind::thunderbolt;
    case wire::WireLinkClass::remote: return LinkKind::remote;
    }
    // The value comes from the other side's greeting; one that matches no case is treated as an
    // unknown link instead of failing the greeting.
    return LinkKind::unknown;
}

std::optional<ComputerFacts> computerFacts(const wire::ComputerGreeting& greeting) {
    const auto& identity = greeting.identity;
    const auto range = ProtocolVersionRange::make(ProtocolVersion{identity.protocolVersions.current},
                                                  ProtocolVersion{identity.protocolVersions.oldestUnderstood});
    // The whole greeting is refused here, before any fact is filled in. Oldest version 0 is
    // rejected by its own test, so current 3 with oldest 0 yields nothing, as does a pair from
    // which `make` builds no range.
    if (identity.protocolVersions.oldestUnderstood == 0 || !range) {
        return std::nullopt;
    }
    ComputerFacts facts;
    facts.peer.installationID = InstallationID(identity.installation);
    facts.peer.name = identity.name;
    facts.peer.role = Role::computer;
    facts.peer.modelFamily = computerModelFamily(identity.model);
    // Version text that does not parse does not refuse the greeting; the development version
    // stands in for it.
    facts.peer.appVersion.marketing = MarketingVersion::parse(identity.appVersion).value_or(MarketingVersion::development());
    facts.peer.appVersion.build = identity.build;
    facts.peer.protocolVersions = *range;
    // A computer that names a platform is not a Mac, whatever its identity says.
    facts.peer.platform = greeting.platform ? ComputerPlatform::windows : ComputerPlatform::mac;
    facts.peer.modelIdentifier = identity.modelIdentifier;
    facts.linkView = linkKind(greeting.linkClass);
    // Only the touch feature is looked for, so other names in the list have no effect here.
    facts.offersTouch = std::ranges::find(greeting.offeredFeatures, wire::FeatureOffers::touch) !=
                        greeting.offeredFeatures.end();
    return facts;
}

} // namespace admission

} // namespace ov
