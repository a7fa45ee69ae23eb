/*
 * Translates handshake and session values between the core types and the wire types, mostly as
 * pairs of free functions, one per direction. A received greeting enters through computerFacts or
 * displayFacts, which use peerDescription for the identity and, for a display, displayPanel and
 * peerCapabilities for the rest. On the way out, 64-bit core numbers are range-checked or clamped
 * before they are narrowed. A display's panel travels as two halves, from wirePanel and
 * wireSurface, and displayPanel joins them again. Many enumerations are matched by their token
 * names, with a fallback case where no name matches. The functions share only constants, so no
 * order of calls is required between them.
 */
#include "application/handshake/WireMapping.h"

#include "application/handshake/HandshakeLimits.h"
#include "core/peer/TextPrefix.h"
#include "wire/control/FeatureOffers.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

namespace ov::mapping {
namespace {

// Held as a 64-bit signed value so that it can be compared with, and passed to std::min beside,
// the core sizes without mixing types.
constexpr std::int64_t wireSide = HandshakeLimits::largestSide;

// Both bounds are inclusive. Callers run this on the 64-bit sizes before casting to 32 bits, so a
// negative or huge side is refused instead of wrapping into a plausible one.
bool withinWireSides(std::int64_t width, std::int64_t height) noexcept {
    return width >= HandshakeLimits::smallestSide && width <= wireSide && height >= HandshakeLimits::smallestSide &&
           height <= wireSide;
}

// The clamp has to come before the cast: 65536 cast directly would wrap to 0, which versionRange
// rejects, while here it becomes 65535. A zero or negative number becomes 1.
std::uint16_t clampVersion(std::int64_t number) noexcept {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(number, 1, 65535));
}

// Exact, case-sensitive match by linear search; an empty list contains nothing.
bool contains(const std::vector<std::string>& features, std::string_view token) {
    return std::find(features.begin(), features.end(), token) != features.end();
}

} // namespace

// Cases are paired by token text, so renaming a token on one side turns the result into unknown
// instead of failing to build.
wire::WireLinkClass wireLinkClass(LinkKind kind) noexcept {
    return toWireByName<LinkKind, wire::WireLinkClass>(kind).value_or(wire::WireLinkClass::unknown);
}

LinkKind linkKind(wire::WireLinkClass linkClass) noexcept {
    return fromWireByName<wire::WireLinkClass, LinkKind>(linkClass).value_or(LinkKind::unknown);
}

wire::ProtocolVersions wireVersions(const ProtocolVersionRange& range) noexcept {
    return {clampVersion(range.current().number), clampVersion(range.oldestUnderstood().number)};
}

// Zero is refused before the range is built; the order of the two versions is left to make, whose
// empty result is passed on unchanged.
std::optional<ProtocolVersionRange> versionRange(const wire::ProtocolVersions& versions) noexcept {
    if (versions.oldestUnderstood == 0) {
        return std::nullopt;
    }
    return ProtocolVersionRange::make(ProtocolVersion{versions.current}, ProtocolVersion{versions.oldestUnderstood});
}

// Optional fields are left unset when the local value is missing, so the receiver can tell "not
// stated" from an empty text.
wire::GreetingIdentity greetingIdentity(const PeerDescription& local, const std::optional<SystemVersion>& systemVersion) {
    wire::GreetingIdentity identity;
    identity.installation = local.installationID.uuid();
    identity.name = prefix(local.name, wire::GreetingIdentity::maximumNameBytes);
    identity.appVersion = prefix(local.appVersion.marketing.description(), wire::GreetingIdentity::maximumDescriptorBytes);
    // Without the clamp a build of -1 would turn into 4294967295 in the cast; it is sent as 0, and
    // anything above the 32-bit maximum is sent as that maximum.
    identity.build = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(local.appVersion.build, 0, std::numeric_limits<std::uint32_t>::max()));
    identity.protocolVersions = wireVersions(local.protocolVersions);
    identity.model = std::string(modelToken(local.modelFamily));
    if (local.modelIdentifier) {
        identity.modelIdentifier = prefix(*local.modelIdentifier, wire::GreetingIdentity::maximumDescriptorBytes);
    }
    if (systemVersion) {
        identity.systemVersion = prefix(systemVersion->description(), wire::GreetingIdentity::maximumDescriptorBytes);
    }
    return identity;
}

// The protocol range is the sole reason for refusing a peer here. Other fields that cannot be
// understood get a substitute, so an odd model or version text does not end the handshake.
std::optional<PeerDescription> peerDescription(const wire::GreetingIdentity& identity, Role role) {
    const auto range = versionRange(identity.protocolVersions);
    if (!range) {
        return std::nullopt;
    }
    PeerDescription peer;
    peer.installationID = InstallationID(identity.installation);
    peer.name = identity.name;
    peer.role = role;
    // The view points into the identity's own text, which outlives this call, so no copy is made
    // for the lookup.
    peer.modelFamily = computerModelFamily(identity.model ? std::optional<std::string_view>(*identity.model) : std::nullopt);
    // A marketing version that does not parse is read as the development version, not as an error.
    peer.appVersion.marketing = MarketingVersion::parse(identity.appVersion).value_or(MarketingVersion::development());
    peer.appVersion.build = identity.build;
    peer.protocolVersions = *range;
    // A default for both roles: computerFacts overwrites it from the greeting, while displayFacts
    // leaves it as it is.
    peer.platform = ComputerPlatform::mac;
    peer.modelIdentifier = identity.modelIdentifier;
    return peer;
}

std::optional<ComputerFacts> computerFacts(const wire::ComputerGreeting& greeting) {
    auto peer = peerDescription(greeting.identity, Role::computer);
    if (!peer) {
        return std::nullopt;
    }
    // The test is whether the platform field is set, not what it holds; a greeting that leaves it
    // out describes a mac.
    peer->platform = greeting.platform ? ComputerPlatform::windows : ComputerPlatform::mac;
    return ComputerFacts{std::move(*peer), linkKind(greeting.linkClass),
                         contains(greeting.offeredFeatures, wire::FeatureOffers::touch)};
}

// Panel and capabilities are optional extras: a display that states neither is still accepted,
// with those two facts left empty.
std::optional<DisplayFacts> displayFacts(const wire::DisplayGreeting& greeting) {
    auto peer = peerDescription(greeting.identity, Role::display);
    if (!peer) {
        return std::nullopt;
    }
    DisplayFacts facts{std::move(*peer), linkKind(greeting.linkClass), std::nullopt, std::nullopt};
    // Both halves are needed because the panel message carries no surface sizes; with one missing,
    // the panel stays unknown instead of half filled.
    if (greeting.panel && greeting.surface) {
        facts.panel = displayPanel(*greeting.panel, *greeting.surface);
    }
    // An unstated format list leaves the capabilities empty and the BC7 offer unread, whereas a
    // stated but empty list gives capabilities without format offers.
    if (greeting.formats) {
        facts.capabilities = peerCapabilities(*greeting.formats, greeting.bc7);
    }
    return facts;
}

// The feature and the key must both be present: a key without the "files" offer is ignored, as is
// the offer without a key.
std::optional<PeerIdentityKey> filesKey(const wire::ComputerGreeting& greeting) {
    if (!contains(greeting.offeredFeatures, wire::FeatureOffers::files) || !greeting.identityKey) {
        return std::nullopt;
    }
    return PeerIdentityKey::fromBytes(greeting.identityKey->bytes);
}

// If one of the three conditions fails the result is pcm16, so that coding is the common ground
// that needs no offer from the peer.
SoundCoding agreedSoundCoding(bool sharesSound, bool offersOpus, const std::vector<std::string>& peerFeatures) {
    return sharesSound && offersOpus && contains(peerFeatures, wire::FeatureOffers::opusSound) ? SoundCoding::opus
                                                                                              : SoundCoding::pcm16;
}

std::optional<wire::WirePanel> wirePanel(const DisplayPanel& panel) noexcept {
    using W = wire::WirePanel;
    // Everything is checked before the casts below, so they cannot wrap. The surface pixels need
    // only be positive here because they are not part of this message; wireSurface applies the
    // full limits to them. The notch may be 0 but not negative, and the scale is judged in
    // thousandths, so a factor of 2.0 is tested as 2000.
    if (!withinWireSides(panel.nativePixelSize.width, panel.nativePixelSize.height) ||
        panel.surfacePixelSize.width <= 0 || panel.surfacePixelSize.height <= 0 ||
        !withinWireSides(panel.desktopSize.width, panel.desktopSize.height) || panel.notchPixelHeight < 0 ||
        panel.notchPixelHeight > wireSide ||
        !HandshakeLimits::roundsWithin(panel.scale.factor * 1000.0, W::scaleMinimum, W::scaleMaximum) ||
        panel.refreshRate.hertz() < W::refreshRateMinimum || panel.refreshRate.hertz() > W::refreshRateMaximum) {
        return std::nullopt;
    }
    W result;
    result.pixelWidth = static_cast<std::uint32_t>(panel.nativePixelSize.width);
    result.pixelHeight = static_cast<std::uint32_t>(panel.nativePixelSize.height);
    result.pointWidth = static_cast<std::uint32_t>(panel.desktopSize.width);
    result.pointHeight = static_cast<std::uint32_t>(panel.desktopSize.height);
    // The same product passed the range check above, so the clamp does not change an accepted
    // scale; a factor of 1.5 is sent as 1500.
    result.scaleThousandths =
        static_cast<std::uint32_t>(HandshakeLimits::roundedClamped(panel.scale.factor * 1000.0, W::scaleMinimum, W::scaleMaximum, W::scaleMinimum));
    result.refreshRate = static_cast<std::uint32_t>(panel.refreshRate.hertz());
    result.nativeModeActive = panel.isNativeModeActive;
    result.notchPixelHeight = static_cast<std::uint32_t>(panel.notchPixelHeight);
    // The physical size is a extra: if either side falls outside the millimetre range, both are
    // omitted and the rest of the panel is still sent.
    if (panel.physicalSize) {
        const double width = panel.physicalSize->widthInMillimetres;
        const double height = panel.physicalSize->heightInMillimetres;
        if (HandshakeLimits::roundsWithin(width, W::millimetreMinimum, W::millimetreMaximum) &&
            HandshakeLimits::roundsWithin(height, W::millimetreMinimum, W::millimetreMaximum)) {
            result.physicalSize = wire::WirePhysicalSize{
                static_cast<std::uint32_t>(HandshakeLimits::roundedClamped(width, W::millimetreMinimum, W::millimetreMaximum, 0)),
                static_cast<std::uint32_t>(HandshakeLimits::roundedClamped(height, W::millimetreMinimum, W::millimetreMaximum, 0))};
        }
    }
    return result;
}

// Complements wirePanel with the sizes that replacingSurface reads back on the other end.
std::optional<wire::WireSurface> wireSurface(const DisplayPanel& panel) noexcept {
    if (!withinWireSides(panel.surfacePixelSize.width, panel.surfacePixelSize.height) ||
        !withinWireSides(panel.surfaceSize.width, panel.surfaceSize.height)) {
        return std::nullopt;
    }
    wire::WireSurface surface;
    surface.pixelWidth = static_cast<std::uint32_t>(panel.surfacePixelSize.width);
    surface.pixelHeight = static_cast<std::uint32_t>(panel.surfacePixelSize.height);
    surface.pointWidth = static_cast<std::uint32_t>(panel.surfaceSize.width);
    surface.pointHeight = static_cast<std::uint32_t>(panel.surfaceSize.height);
    // An out-of-range backing size is left out without failing the surface. Both sides are set
    // together, since the reader ignores one without the other.
    if (const auto& backing = panel.surfaceBackingPixelSize; backing && withinWireSides(backing->width, backing->height)) {
        surface.backingPixelWidth = static_cast<std::uint32_t>(backing->width);
        surface.backingPixelHeight = static_cast<std::uint32_t>(backing->height);
    }
    return surface;
}

DisplayPanel displayPanel(const wire::WirePanel& panel, const wire::WireSurface& surface) {
    std::optional<PhysicalSize> physical;
    if (panel.physicalSize) {
        physical = PhysicalSize{static_cast<double>(panel.physicalSize->widthMillimetres),
                                static_cast<double>(panel.physicalSize->heightMillimetres)};
    }
    // The empty pixel and point sizes are placeholders that replacingSurface fills before the
    // panel is returned. Dividing by 1000.0 and not by an integer keeps fractional scales: 1500
    // gives 1.5, not 1.
    DisplayPanel result(PixelSize{panel.pixelWidth, panel.pixelHeight}, PixelSize{}, PointSize{},
                        BackingScale{panel.scaleThousandths / 1000.0}, panel.nativeModeActive,
                        RefreshRate(panel.refreshRate), physical, PointSize{panel.pointWidth, panel.pointHeight},
                        panel.notchPixelHeight);
    return replacingSurface(std::move(result), surface);
}

// Works on its own copy of the panel, so the caller's panel keeps its old surface unless it
// assigns the result.
DisplayPanel replacingSurface(DisplayPanel panel, const wire::WireSurface& surface) {
    panel.surfacePixelSize = PixelSize{surface.pixelWidth, surface.pixelHeight};
    panel.surfaceSize = PointSize{surface.pointWidth, surface.pointHeight};
    if (surface.backingPixelWidth && surface.backingPixelHeight) {
        panel.surfaceBackingPixelSize = PixelSize{*surface.backingPixelWidth, *surface.backingPixelHeight};
    } else {
        // Clearing matters when an existing panel gets a new surface: otherwise the previous
        // surface's backing size would stay beside the new sizes.
        panel.surfaceBackingPixelSize.reset();
    }
    return panel;
}

// Keeps the given order, which decides which offers survive when there are more than the wire
// allows.
std::vector<wire::WireFormatOffer> statedFormatOffers(const std::vector<FormatOffer>& offers) {
    std::vector<wire::WireFormatOffer> stated;
    for (const FormatOffer& offer : offers) {
        // Counts the offers already accepted, not those looked at, so a dropped offer does not use
        // up a place.
        if (stated.size() == wire::WireFormatOffer::maximumCount) {
            break;
        }
        wire::WireFormatOffer w;
        // A pixel layout marks the format as raw. Without one it is a compressed codec, stated
        // with the NV12 layout because formatOffer refuses a compressed codec with BGRA.
        if (const auto layout = offer.format.pixelLayout()) {
            w.codec = wire::WireCodec::raw;
            w.layout = *layout == PixelLayout::bgra ? wire::WirePixelLayout::bgra : wire::WirePixelLayout::nv12VideoRange;
        } else {
            w.codec = offer.format.compressedCodec() == CompressedCodec::h264 ? wire::WireCodec::h264 : wire::WireCodec::hevc;
            w.layout = wire::WirePixelLayout::nv12VideoRange;
        }
        // Records that the size was reduced, because the claim about hardware decoding at maximum
        // size was made for the original size. An offer of 20000 by 10000 goes out as 16384 by
        // 10000 without that claim.
        bool capped = false;
        if (const auto& size = offer.limits.maximumSize) {
            // A maximum below the smallest side cannot be stated, and raising it would promise
            // more than the decoder offered, so the whole offer is dropped.
            if (size->width < HandshakeLimits::smallestSide || size->height < HandshakeLimits::smallestSide) {
                continue;
            }
            capped = size->width > wireSide || size->height > wireSide;
            w.maximumWidth = static_cast<std::uint32_t>(std::min(size->width, wireSide));
            w.maximumHeight = static_cast<std::uint32_t>(std::min(size->height, wireSide));
        }
        if (const auto& rate = offer.limits.maximumFrameRate) {
            // A rate of zero or less drops the offer; clamping it to 1 would state a rate that was
            // not offered. After this test the clamp acts only at the top, where 2000 becomes
            // 1000.
            if (rate->framesPerSecond() <= 0) {
                continue;
            }
            w.maximumFrameRate = static_cast<std::uint32_t>(std::clamp<std::int64_t>(rate->framesPerSecond(), 1, 1000));
        }
        w.hardwareDecode = offer.isHardwareAccelerated;
        if (offer.decodesMaximumSizeInHardware && !capped) {
            w.hardwareDecodeAtMaximumSize = true;
        }
        stated.push_back(w);
    }
    return stated;
}

// Turns the wire's separate limits on size, frame rate and pixel rate into a size and one frame
// rate, the lower of the stated rate and what the pixel rate allows.
std::optional<FormatOffer> formatOffer(const wire::WireFormatOffer& offer) {
    FormatOffer result;
    if (offer.codec == wire::WireCodec::raw) {
        result.format = OfferedFormat::raw(offer.layout == wire::WirePixelLayout::bgra ? PixelLayout::bgra
                                                                                       : PixelLayout::nv12VideoRange);
    } else {
        if (offer.layout == wire::WirePixelLayout::bgra) {
            return std::nullopt;
        }
        result.format = OfferedFormat::compressed(offer.codec == wire::WireCodec::h264 ? CompressedCodec::h264
                                                                                       : CompressedCodec::hevc);
    }
    // A side that is not stated counts as the largest side. The pair is stored as a limit only if
    // at least one side was stated, but the pixel rate below is divided by it either way.
    const std::uint64_t width = offer.maximumWidth.value_or(static_cast<std::uint32_t>(wireSide));
    const std::uint64_t height = offer.maximumHeight.value_or(static_cast<std::uint32_t>(wireSide));
    if (offer.maximumWidth || offer.maximumHeight) {
        result.limits.maximumSize = PixelSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
    }
    std::optional<std::uint64_t> frameRate = offer.maximumFrameRate;
    if (offer.maximumPixelRate) {
        const std::uint64_t pixels = width * height;  // both at most 2^32, so the product fits 64 bits
        // The zero test also protects the division below. A pixel rate smaller than one frame
        // would divide to 0 frames per second, so such an offer is refused.
        if (pixels == 0 || *offer.maximumPixelRate < pixels) {
            return std::nullopt;
        }
        // Rounds down, so the frame rate does not exceed the pixel budget: 248832000 pixels per
        // second at 1920 by 1080, which is 2073600 pixels, gives 120. With a stated rate of 60 the
        // result is 60.
        const std::uint64_t byPixels = *offer.maximumPixelRate / pixels;
        frameRate = frameRate ? std::min(*frameRate, byPixels) : byPixels;
    }
    if (frameRate) {
        // The unsigned quotient can exceed the signed range when the pixel rate is huge and the
        // size tiny, so it is capped before the cast.
        result.limits.maximumFrameRate =
            FrameRate(static_cast<std::int64_t>(std::min<std::uint64_t>(*frameRate, std::numeric_limits<std::int64_t>::max())));
    }
    result.isHardwareAccelerated = offer.hardwareDecode == true;
    // The claim refers to the maximum size, so it is dropped when the offer states none.
    result.decodesMaximumSizeInHardware = result.limits.maximumSize && offer.hardwareDecodeAtMaximumSize == true;
    return result;
}

// An offer with another tile size or compression is refused as a whole, because the core offer has
// a tile side but no field here for the compression.
std::optional<BC7Offer> bc7Offer(const wire::WireBC7Offer& offer) noexcept {
    if (offer.tileSize != wire::WireBC7Offer::standardTileSize || offer.compression != wire::WireTileCompression::lz4) {
        return std::nullopt;
    }
    BC7Offer result;
    result.largestRaster = PixelSize{offer.maximumWidth, offer.maximumHeight};
    result.tileSide = 64;
    result.layer = offer.layer;
    result.full = offer.full;
    if (offer.composeRate) {
        // The wire counts bytes and the core bits, hence the factor of 8: 1000000 becomes 8000000.
        // Comparing with largest / 8 first avoids overflow in the multiplication, and larger rates
        // are held at the maximum.
        constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
        result.ceiling = BitRate(*offer.composeRate > largest / 8 ? static_cast<std::int64_t>(largest)
                                                                 : static_cast<std::int64_t>(*offer.composeRate * 8));
    }
    return result;
}

// The conversion is lenient: a format that cannot be converted disappears without affecting its
// neighbours, and the rest keep their order.
PeerCapabilities peerCapabilities(const std::vector<wire::WireFormatOffer>& offers,
                                  const std::optional<wire::WireBC7Offer>& bc7) {
    PeerCapabilities capabilities;
    for (const auto& offer : offers) {
        if (auto converted = formatOffer(offer)) {
            capabilities.offers.push_back(*converted);
        }
    }
    if (bc7) {
        capabilities.bc7 = bc7Offer(*bc7);
    }
    return capabilities;
}

std::optional<wire::WireBC7Offer> wireBC7Offer(const BC7Offer& offer) noexcept {
    // Tested before the sides are capped and cast, so a negative raster cannot reach the unsigned
    // fields.
    if (offer.tileSide != 64 || offer.largestRaster.width <= 1 || offer.largestRaster.height <= 1) {
        return std::nullopt;
    }
    wire::WireBC7Offer result;
    result.maximumWidth = static_cast<std::uint32_t>(std::min(offer.largestRaster.width, wireSide));
    result.maximumHeight = static_cast<std::uint32_t>(std::min(offer.largestRaster.height, wireSide));
    result.tileSize = 64;
    result.compression = wire::WireTileCompression::lz4;
    result.layer = offer.layer;
    result.full = offer.full;
    // Bits go back to bytes, rounding down, so 8000007 is sent as 1000000. Below 8 bits the
    // quotient would be 0, so the rate is left unstated.
    if (offer.ceiling.bitsPerSecond() >= 8) {
        result.composeRate = static_cast<std::uint64_t>(offer.ceiling.bitsPerSecond() / 8);
    }
    return result;
}

// With no output the output class stays unset, whatever the state holds; displaySoundState reads
// an unset class as other. An availability without a wire name is reported as failed.
wire::SoundState soundState(const DisplaySoundState& state) noexcept {
    wire::SoundState result;
    result.playback = toWireByName<DisplaySoundAvailability, wire::WireSoundPlayback>(state.availability)
                          .value_or(wire::WireSoundPlayback::failed);
    if (state.availability != DisplaySoundAvailability::noOutput) {
        result.output = toWireByName<SoundOutputClass, wire::WireSoundOutputClass>(state.outputClass)
                            .value_or(wire::WireSoundOutputClass::other);
    }
    result.muted = state.isMuted;
    return result;
}

DisplaySoundState displaySoundState(const wire::SoundState& state) noexcept {
    DisplaySoundState result;
    result.availability = fromWireByName<wire::WireSoundPlayback, DisplaySoundAvailability>(state.playback)
                              .value_or(DisplaySoundAvailability::failed);
    result.outputClass = state.output ? fromWireByName<wire::WireSoundOutputClass, SoundOutputClass>(*state.output)
                                            .value_or(SoundOutputClass::other)
                                      : SoundOutputClass::other;
    result.isMuted = state.muted;
    return result;
}

// The level doubles as the sign that an output exists: it is set for every present output and left
// unset otherwise, which volumeReport reads as no output.
wire::SoundVolumeState soundVolumeState(const DisplayVolumeReport& report) noexcept {
    wire::SoundVolumeState result;
    if (report.output) {
        result.levelMillionths = std::min(report.output->volume.levelMillionths(), wire::levelUnit);
        result.muted = report.output->volume.isMuted();
        result.levelSettable = report.output->canSetLevel;
        result.muteSettable = report.output->canSetMute;
    }
    return result;
}

// Without a level the mute and settable flags are ignored, since there is no output for them to
// describe.
DisplayVolumeReport volumeReport(const wire::SoundVolumeState& state) noexcept {
    if (!state.levelMillionths) {
        return DisplayVolumeReport::noOutput();
    }
    return DisplayVolumeReport{DisplayOutputVolume{SoundVolume(std::min(*state.levelMillionths, wire::levelUnit), state.muted),
                                                   state.levelSettable, state.muteSettable}};
}

SoundVolume soundVolume(const wire::SoundVolumeRequest& request) noexcept {
    return SoundVolume(std::min(request.levelMillionths, wire::levelUnit), request.muted);
}

std::optional<PanelBrightness> brightnessLevel(const wire::BrightnessState& state) noexcept {
    if (!state.levelMillionths) {
        return std::nullopt;
    }
    return PanelBrightness(std::min(*state.levelMillionths, wire::levelUnit));
}

// An unknown brightness is sent as a state without a level, which brightnessLevel turns back into
// no value.
wire::BrightnessState brightnessState(const std::optional<PanelBrightness>& brightness) noexcept {
    wire::BrightnessState state;
    if (brightness) {
        state.levelMillionths = brightness->millionths();
    }
    return state;
}

// Every cause other than a computer shutdown is sent as sleep, so a newly added cause would be
// sent that way too.
wire::PowerRequest powerRequest(DisplaySleepCause cause) noexcept {
    return wire::PowerRequest{cause == DisplaySleepCause::computerShutDown ? wire::WirePowerCause::shutDown
                                                                         : wire::WirePowerCause::sleep};
}

// An end reason is attached only to the off state. The other kinds return from the switch, so a
// reason stored beside them is not sent; a reason with no wire name leaves the state plain off.
wire::DesktopControlState desktopControlState(const DesktopControlStatus& status) noexcept {
    using K = DesktopControlStatus::Kind;
    using W = wire::WireDesktopControlState;
    switch (status.kind) {
    case K::active: return wire::DesktopControlState(W::active);
    case K::needsPermission: return wire::DesktopControlState(W::needsPermission);
    case K::heldByOther: return wire::DesktopControlState(W::heldByOther);
    case K::locked: return wire::DesktopControlState(W::locked);
    case K::off: break;
    }
    std::optional<wire::WireDesktopControlEnd> ended;
    if (status.ended) {
        ended = toWireByName<DesktopControlEnd, wire::WireDesktopControlEnd>(*status.ended);
    }
    return wire::DesktopControlState(W::off, ended);
}

wire::WireCameraFormat wireCameraFormat(const CameraFormat& format) noexcept {
    using C = wire::WireCameraFormat;
    // Clamps first, then drops the odd pixel, so 1081 within the range becomes 1080. The clamp
    // also keeps a negative side from reaching the unsigned cast.
    const auto side = [](std::int64_t value) {
        const std::int64_t clamped = std::clamp<std::int64_t>(value, C::dimensions.lower, C::dimensions.upper);
        return static_cast<std::uint32_t>(clamped - clamped % 2);
    };
    return C{side(format.raster.width), side(format.raster.height),
             static_cast<std::uint32_t>(std::clamp<std::int64_t>(format.frameRate.framesPerSecond(), C::frameRates.lower,
                                                                 C::frameRates.upper))};
}

CameraFormat cameraFormat(const wire::WireCameraFormat& format) noexcept {
    return CameraFormat{PixelSize{format.width, format.height}, FrameRate(format.frameRate)};
}

namespace {
using CameraKind = DisplayCameraAvailability::Kind;
using WireCamera = wire::WireCameraAvailability;
// Read in both directions, by core kind in cameraState and by wire case in cameraAvailability, so
// each value must appear once in its column. A new kind needs a row and a larger count here, or
// both lookups report it as failed.
constexpr std::array<std::pair<CameraKind, WireCamera>, 8> cameraPairs{{
    {CameraKind::ready, WireCamera::ready},
    {CameraKind::noCamera, WireCamera::noCamera},
    {CameraKind::notDetermined, WireCamera::notDetermined},
    {CameraKind::denied, WireCamera::denied},
    {CameraKind::suspended, WireCamera::suspended},
    {CameraKind::unsupported, WireCamera::unsupported},
    {CameraKind::failed, WireCamera::failed},
    {CameraKind::turnedOff, WireCamera::turnedOff},
}};
} // namespace

wire::CameraState cameraState(const DisplayCameraAvailability& availability, bool holdsPicture) {
    WireCamera wireKind = WireCamera::failed;
    for (const auto& [core, w] : cameraPairs) {
        if (core == availability.kind) {
            wireKind = w;
        }
    }
    std::optional<wire::WireCameraFormat> largest;
    // The format is sent only with a ready camera; for other kinds it is dropped even if the
    // availability still holds one.
    if (availability.kind == CameraKind::ready && availability.format) {
        largest = wireCameraFormat(*availability.format);
    }
    return wire::CameraState(wireKind, largest, holdsPicture);
}

DisplayCameraAvailability cameraAvailability(const wire::CameraState& state) {
    // Ready is settled before the table is searched because it must carry a format, which the
    // table rows cannot supply.
    if (state.availability() == WireCamera::ready) {
        return state.largest() ? DisplayCameraAvailability::ready(cameraFormat(*state.largest()))
                               : DisplayCameraAvailability::of(CameraKind::failed);
    }
    for (const auto& [core, w] : cameraPairs) {
        if (w == state.availability()) {
            return DisplayCameraAvailability::of(core);
        }
    }
    return DisplayCameraAvailability::of(CameraKind::failed);
}

// A case whose name the wire does not know is reported as failed, so the peer does not take the
// microphone for usable.
wire::WireMicrophoneAvailability wireMicrophoneAvailability(DisplayMicrophoneAvailability availability) noexcept {
    return toWireByName<DisplayMicrophoneAvailability, wire::WireMicrophoneAvailability>(availability)
        .value_or(wire::WireMicrophoneAvailability::failed);
}

wire::WireRemoteScreenChoice wireRemoteScreenChoice(const RemoteScreenChoice& choice) noexcept {
    using Wire = wire::WireRemoteScreenChoice;
    return std::visit(
        [](const auto& value) -> Wire {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, RemoteScreenChoice::Screen>) {
                return Wire::screen(value.id);
            } else if constexpr (std::is_same_v<Case, RemoteScreenChoice::FollowsPointer>) {
                return Wire::followsPointer(value.follows);
            } else if constexpr (std::is_same_v<Case, RemoteScreenChoice::Previous>) {
                return Wire::previous();
            } else {
                // Makes a newly added alternative stop the build here instead of being sent
                // silently as the next screen.
                static_assert(std::is_same_v<Case, RemoteScreenChoice::Next>);
                return Wire::next();
            }
        },
        choice.value);
}

} // namespace ov::mapping
