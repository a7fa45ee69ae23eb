/*
 * Defines the opening control messages that a display and a computer send, with the token tables
 * that name their enum values on the wire. DisplayGreeting and ComputerGreeting both carry a
 * GreetingIdentity, and the three share one shape: write puts the members into an ObjectFields,
 * and the static read builds a value from a FieldReader. Optional members keep "not stated" apart
 * from a stated value, and isProvisional depends on that distinction. The hash specialisation at
 * the end lets an identity serve as a key in unordered containers.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/HashCombine.h"
#include "core/identity/Uuid.h"
#include "wire/control/ProtocolVersions.h"
#include "wire/control/WireDescriptions.h"
#include "wire/framing/PreambleSecurity.h"

namespace ov::wire {

enum class WireLinkClass : std::uint8_t { thunderbolt, ethernet, wifi, usbNetwork, deviceCable, remote, unknown };
// There is no unknown value here, unlike in WireLinkClass; a computer that states no platform is
// held as an empty optional in ComputerGreeting.
enum class WireComputerPlatform : std::uint8_t { windows };
enum class WireDisplayApp : std::uint8_t { connect };

template <>
struct WireTokenTable<WireLinkClass> {
    using E = WireLinkClass;
    // The array length is spelled out, so a new enumerator needs both a new pair and a larger
    // count. A count larger than the list still compiles and leaves a trailing pair of thunderbolt
    // and an empty name.
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{
        {{E::thunderbolt, "thunderbolt"}, {E::ethernet, "ethernet"}, {E::wifi, "wifi"}, {E::usbNetwork, "usbNetwork"},
         {E::deviceCable, "deviceCable"}, {E::remote, "remote"}, {E::unknown, "unknown"}}};
};
template <>
struct WireTokenTable<WireComputerPlatform> {
    static constexpr std::array<std::pair<WireComputerPlatform, std::string_view>, 1> entries{
        {{WireComputerPlatform::windows, "windows"}}};
};
template <>
struct WireTokenTable<WireDisplayApp> {
    static constexpr std::array<std::pair<WireDisplayApp, std::string_view>, 1> entries{{{WireDisplayApp::connect, "connect"}}};
};

/// Who is speaking: the identity members every greeting begins with.
struct GreetingIdentity {
    static constexpr std::size_t maximumNameBytes = 512;
    static constexpr std::size_t maximumDescriptorBytes = 64;

    Uuid installation;
    /// As read: the accepted form of the stated name (`PeerNameCleaning::accepted`), empty when
    /// the peer named itself with nothing a person could read.
    std::string name;
    std::string appVersion;
    std::uint32_t build = 0;
    ProtocolVersions protocolVersions;
    // An absent model and an empty one make different identities, because the defaulted equality
    // compares the optionals themselves.
    std::optional<std::string> model;
    std::optional<std::string> modelIdentifier;
    std::optional<std::string> systemVersion;

    void write(ObjectFields& fields) const;
    static GreetingIdentity read(FieldReader& reader);
    friend bool operator==(const GreetingIdentity&, const GreetingIdentity&) = default;
};

/// The display's first control message; provisional while it lacks its panel, surface or formats.
struct DisplayGreeting {
    static constexpr MessageKind kind = MessageKind::displayGreeting;

    GreetingIdentity identity;
    WireLinkClass linkClass = WireLinkClass::unknown;
    std::optional<WirePanel> panel;
    std::optional<WireSurface> surface;
    // An empty list still counts as present, so with a panel and a surface it makes the greeting
    // non-provisional.
    std::optional<std::vector<WireFormatOffer>> formats;
    /// Held only together with a formats list.
    std::optional<WireBC7Offer> bc7;
    std::optional<std::uint8_t> maximumStripes;
    std::vector<std::string> offeredFeatures;
    std::optional<WireDeviceKind> deviceKind;
    std::optional<WireDisplayApp> app;

    /// The memberwise form; drops `bc7` when `formats` is absent.
    static DisplayGreeting make(GreetingIdentity identity, WireLinkClass linkClass, std::optional<WirePanel> panel,
                                std::optional<WireSurface> surface, std::optional<std::vector<WireFormatOffer>> formats,
                                std::optional<WireBC7Offer> bc7, std::optional<std::uint8_t> maximumStripes,
                                std::vector<std::string> offeredFeatures, std::optional<WireDeviceKind> deviceKind,
                                std::optional<WireDisplayApp> app);

    // Looks at presence only. A panel and a surface without formats is still provisional, while a
    // missing bc7, maximumStripes or deviceKind makes no difference.
    bool isProvisional() const noexcept { return !panel || !surface || !formats; }

    void write(ObjectFields& fields) const;
    static DisplayGreeting read(FieldReader& reader);
    friend bool operator==(const DisplayGreeting&, const DisplayGreeting&) = default;
};

/// The computer's first control message.
struct ComputerGreeting {
    static constexpr MessageKind kind = MessageKind::computerGreeting;

    GreetingIdentity identity;
    WireLinkClass linkClass = WireLinkClass::unknown;
    std::vector<std::string> offeredFeatures;
    bool inSetup = false;
    std::optional<WireComputerPlatform> platform;
    std::optional<SecurityPublicKey> identityKey;

    void write(ObjectFields& fields) const;
    static ComputerGreeting read(FieldReader& reader);
    friend bool operator==(const ComputerGreeting&, const ComputerGreeting&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::GreetingIdentity> {
    // Combines the same eight members that the defaulted equality compares, so equal identities
    // hash alike. A member added to the struct joins the equality by itself but has to be added to
    // this list by hand.
    std::size_t operator()(const ov::wire::GreetingIdentity& g) const noexcept {
        return ov::hashValues(g.installation, g.name, g.appVersion, g.build, g.protocolVersions, g.model,
                              g.modelIdentifier, g.systemVersion);
    }
};
