#pragma once

// Conversions between what travels on the link (wire units: 32-bit sizes, fractions in
// millionths, names as texts) and the system's own values (integer sizes, fractions as floating
// numbers, enumerations). Pure functions: no side effects, no logging, nothing thrown. A
// conversion that can fail returns no value.

#include "core/camera/CameraAvailability.h"
#include "core/camera/CameraFormats.h"
#include "core/common/EnumTokens.h"
#include "core/display/DisplayPanel.h"
#include "core/format/BC7Offer.h"
#include "core/format/FormatOffer.h"
#include "core/format/PeerCapabilities.h"
#include "core/input/DesktopInputEvent.h"
#include "core/link/LinkKind.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/SystemVersion.h"
#include "core/session/ComputerFacts.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/RemoteStatus.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/DisplaySoundState.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundCoding.h"
#include "core/sound/SoundVolume.h"
#include "core/updates/PanelBrightness.h"
#include "ports/identity/ConnectionIdentity.h"
#include "wire/control/CameraMessages.h"
#include "wire/control/DesktopMessages.h"
#include "wire/control/Greetings.h"
#include "wire/control/PowerRequest.h"
#include "wire/control/RemoteScreens.h"
#include "wire/control/SoundMessages.h"
#include "wire/control/WireDescriptions.h"
#include "wire/text/WireToken.h"

#include <optional>
#include <string>
#include <vector>

namespace ov::mapping {

/// A core case to the wire case of the same name; none when the wire has no such name.
template <TokenEnum Core, wire::WireToken Wire>
constexpr std::optional<Wire> toWireByName(Core value) noexcept {
    return wire::fromToken<Wire>(ov::toToken(value));
}
/// A wire case to the core case of the same name; none when the core has no such name.
template <wire::WireToken Wire, TokenEnum Core>
constexpr std::optional<Core> fromWireByName(Wire value) noexcept {
    return ov::fromToken<Core>(wire::toToken(value));
}

// Identity and versions.

wire::WireLinkClass wireLinkClass(LinkKind kind) noexcept;
LinkKind linkKind(wire::WireLinkClass linkClass) noexcept;

/// Each version clamped to 1...65535.
wire::ProtocolVersions wireVersions(const ProtocolVersionRange& range) noexcept;
/// None when oldest is 0 or current is below oldest.
std::optional<ProtocolVersionRange> versionRange(const wire::ProtocolVersions& versions) noexcept;

/// Who is speaking, with every text cut to the wire's byte limits on a character boundary.
wire::GreetingIdentity greetingIdentity(const PeerDescription& local, const std::optional<SystemVersion>& systemVersion);
/// None when the identity's protocol range is invalid. The system version is dropped.
std::optional<PeerDescription> peerDescription(const wire::GreetingIdentity& identity, Role role);

/// The computer as its greeting describes it; none when its protocol range is invalid.
std::optional<ComputerFacts> computerFacts(const wire::ComputerGreeting& greeting);
/// The display as its greeting describes it (read by the computer role).
std::optional<DisplayFacts> displayFacts(const wire::DisplayGreeting& greeting);
/// The computer's identity key for file sharing: only when it offered "files" with a 32-byte key.
std::optional<PeerIdentityKey> filesKey(const wire::ComputerGreeting& greeting);
/// Opus only when sound is shared, Opus is offered and the peer named "opusSound".
SoundCoding agreedSoundCoding(bool sharesSound, bool offersOpus, const std::vector<std::string>& peerFeatures);

// Panel, surface and capabilities.

/// None when any size lies outside the wire's limits (see the definition for the list).
std::optional<wire::WirePanel> wirePanel(const DisplayPanel& panel) noexcept;
/// None unless the surface's pixel and point sizes are within 2...16384.
std::optional<wire::WireSurface> wireSurface(const DisplayPanel& panel) noexcept;
DisplayPanel displayPanel(const wire::WirePanel& panel, const wire::WireSurface& surface);
/// The panel with its surface sizes taken from `surface`.
DisplayPanel replacingSurface(DisplayPanel panel, const wire::WireSurface& surface);

/// The offers as stated on the wire: unrepresentable ones dropped, sizes capped at 16384, rates
/// clamped to 1...1000, at most the first 16 kept.
std::vector<wire::WireFormatOffer> statedFormatOffers(const std::vector<FormatOffer>& offers);
/// None for a compressed codec with a BGRA layout, or a pixel rate below one frame of the size.
std::optional<FormatOffer> formatOffer(const wire::WireFormatOffer& offer);
/// Offers converted one by one, unconvertible ones dropped; the BC7 offer only for 64-pixel LZ4 tiles.
PeerCapabilities peerCapabilities(const std::vector<wire::WireFormatOffer>& offers,
                                  const std::optional<wire::WireBC7Offer>& bc7 = std::nullopt);
std::optional<BC7Offer> bc7Offer(const wire::WireBC7Offer& offer) noexcept;
/// None unless the tile side is 64 and the raster is above 1 on both sides.
std::optional<wire::WireBC7Offer> wireBC7Offer(const BC7Offer& offer) noexcept;

// Sound, volume, brightness, power and desktop control.

wire::SoundState soundState(const DisplaySoundState& state) noexcept;
DisplaySoundState displaySoundState(const wire::SoundState& state) noexcept;
wire::SoundVolumeState soundVolumeState(const DisplayVolumeReport& report) noexcept;
DisplayVolumeReport volumeReport(const wire::SoundVolumeState& state) noexcept;
/// The level capped at 1,000,000 millionths.
SoundVolume soundVolume(const wire::SoundVolumeRequest& request) noexcept;
/// None without a level; the level capped at 1,000,000 millionths.
std::optional<PanelBrightness> brightnessLevel(const wire::BrightnessState& state) noexcept;
wire::BrightnessState brightnessState(const std::optional<PanelBrightness>& brightness) noexcept;
wire::PowerRequest powerRequest(DisplaySleepCause cause) noexcept;
wire::DesktopControlState desktopControlState(const DesktopControlStatus& status) noexcept;

// Camera.

/// Sides clamped to the wire camera range and made even; the rate clamped to 1...240.
wire::WireCameraFormat wireCameraFormat(const CameraFormat& format) noexcept;
CameraFormat cameraFormat(const wire::WireCameraFormat& format) noexcept;
wire::CameraState cameraState(const DisplayCameraAvailability& availability, bool holdsPicture);
/// `ready` without a largest format reads as `failed`.
DisplayCameraAvailability cameraAvailability(const wire::CameraState& state);
wire::WireMicrophoneAvailability wireMicrophoneAvailability(DisplayMicrophoneAvailability availability) noexcept;

// Remote screens.

/// Case for case: a screen by its id, following the pointer on or off, the previous or the next screen.
wire::WireRemoteScreenChoice wireRemoteScreenChoice(const RemoteScreenChoice& choice) noexcept;

} // namespace ov::mapping
