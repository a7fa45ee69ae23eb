/*
 * Builds the ready-made peers, panels, offers and handshakes that the handshake tests start from.
 * The small builders fill single values, offeringEverything() sets up the display's side, and
 * statedHandshake() takes that handshake through the computer's greeting and the display's own
 * statement. The functions return fresh values, so a test may change its copy freely.
 */
#pragma once

#include "application/handshake/DisplayHandshake.h"
#include "wire/control/FeatureOffers.h"

#include <string>
#include <vector>

namespace ov::handshake_test {

// current comes before oldest, and the range is dereferenced unchecked, so callers must pass a
// pair that ProtocolVersionRange::make accepts, such as the default 3 and 1.
inline PeerDescription displayDescription(std::int64_t current = 3, std::int64_t oldest = 1) {
    PeerDescription d;
    d.installationID = InstallationID(*Uuid::fromString("11111111-2222-3333-4444-555555555555"));
    d.name = "Studio";
    d.role = Role::display;
    d.modelFamily = ComputerModelFamily::macMini;
    d.appVersion = AppVersion{MarketingVersion(2, 1, 0), 345};
    d.protocolVersions = *ProtocolVersionRange::make(ProtocolVersion{current}, ProtocolVersion{oldest});
    return d;
}

/// A 2560 by 1440 landscape panel in its native mode at scale 2.
inline DisplayPanel landscapePanel(PixelSize native = {2560, 1440}) {
    // The point size is half the native size to match scale 2: 2560 by 1440 pixels become 1280 by
    // 720 points. An odd side would lose its last pixel in the division.
    return DisplayPanel(native, native, PointSize{native.width / 2, native.height / 2}, BackingScale{2.0}, true,
                        RefreshRate(60), PhysicalSize{597.0, 336.0});
}

// The maximum is larger than landscapePanel(), so a 3840 by 2160 stream passes this offer but not
// the panel. Tests use that gap to tell the two limits apart.
inline FormatOffer hevcOffer(PixelSize maximum = {3840, 2160}, bool hardwareAtMaximum = true) {
    FormatOffer offer;
    offer.format = OfferedFormat::compressed(CompressedCodec::hevc);
    offer.limits.maximumSize = maximum;
    offer.limits.maximumFrameRate = FrameRate(60);
    offer.isHardwareAccelerated = true;
    offer.decodesMaximumSizeInHardware = hardwareAtMaximum;
    return offer;
}

// Sets no limits, so size and frame rate keep the defaults of FormatOffer.
inline FormatOffer rawOffer(PixelLayout layout) {
    FormatOffer offer;
    offer.format = OfferedFormat::raw(layout);
    return offer;
}

// The versions go onto the wire form unchecked, so a test can send a backwards range: current 2
// with oldest 3 must be answered as a protocol violation.
inline wire::ComputerGreeting computerGreeting(std::vector<std::string> features, std::uint16_t current = 3,
                                               std::uint16_t oldest = 1) {
    wire::ComputerGreeting g;
    g.identity.installation = *Uuid::fromString("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    g.identity.name = "Laptop";
    g.identity.appVersion = "2.1";
    g.identity.build = 345;
    g.identity.protocolVersions = wire::ProtocolVersions{current, oldest};
    g.identity.model = "macBookPro";
    g.linkClass = wire::WireLinkClass::thunderbolt;
    g.offeredFeatures = std::move(features);
    return g;
}

/// Every feature name a computer can offer.
inline std::vector<std::string> everyComputerFeature() {
    using F = wire::FeatureOffers;
    return {std::string(F::sound),          std::string(F::microphone),    std::string(F::camera),
            std::string(F::touch),          std::string(F::power),         std::string(F::files),
            std::string(F::pictureInPicture), std::string(F::desktopControl), std::string(F::keyboardMouse),
            std::string(F::secureScreen),   std::string(F::remote),        std::string(F::clipboard),
            std::string(F::opusSound),      std::string(F::computerWake),  std::string(F::closeApp),
            std::string(F::capsLockKey)};
}

/// A handshake on a Mac display that offers everything a Mac display can offer.
inline DisplayHandshake offeringEverything() {
    DisplayHandshake h(ConnectionID(*Uuid::fromString("99999999-8888-7777-6666-555555555555")), displayDescription(),
                       SystemVersion{14, 2, 1}, LinkKind::thunderbolt);
    // No touch flag is set, so touch stays unagreed even though everyComputerFeature() names it.
    h.offersSound = h.offersMicrophone = h.offersCamera = h.offersPower = h.offersPictureInPicture = true;
    h.offersDesktopControl = h.offersKeyboardMouse = h.offersFiles = h.offersRemote = h.offersClipboard = true;
    h.offersOpusSound = h.offersComputerWake = h.offersCloseApp = true;
    return h;
}

/// A handshake whose computer greeted with every feature and whose greeting was stated.
inline DisplayHandshake statedHandshake() {
    DisplayHandshake h = offeringEverything();
    auto greeting = computerGreeting(everyComputerFeature());
    greeting.identityKey = wire::SecurityPublicKey{};
    // The greeting must come before the statement: standing statements stay empty until both have
    // happened.
    h.agree(greeting);
    h.statement(landscapePanel(), {hevcOffer()}, std::nullopt);
    return h;
}

} // namespace ov::handshake_test
