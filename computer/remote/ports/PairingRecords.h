#pragma once

#include "computer/remote/ports/PairedDeviceState.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/peer/ComputerPlatform.h"
#include "core/peer/RemoteBytes.h"
#include "core/time/WallClockDate.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/link/RemoteConfiguration.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ov {

using RemotePairingKey = RemoteBytes<RemoteKeyKinds::PairingKey>;
using RemotePairingSecret = RemoteBytes<RemoteKeyKinds::PairingSecret>;
using RemoteTagKey = RemoteBytes<RemoteKeyKinds::TagKey>;

/// What a computer's pairing code carries: the services' deployment, the computer's remote
/// identifier and identity key, and the one-time secret that proves a device read the code.
struct PairingPayload {
    RemoteEnvironment environment = RemoteEnvironment::production;
    RemoteComputerBytes computer;
    PeerIdentityKey identityKey;
    RemotePairingSecret secret;

    friend bool operator==(const PairingPayload&, const PairingPayload&) = default;
};

/// A pairing code on offer until `expiresAt`.
struct PairingOffer {
    PairingPayload payload;
    WallClockDate expiresAt;

    friend bool operator==(const PairingOffer&, const PairingOffer&) = default;
};

/// A device that asks to pair.
struct PairingRequest {
    InstallationID installationID;
    std::string name;
    DeviceKind kind = DeviceKind::computer;

    friend bool operator==(const PairingRequest&, const PairingRequest&) = default;
};

/// A device paired with this computer. Its pairing key is secret and never printed.
struct PairedDevice {
    InstallationID installationID;
    std::string name;
    DeviceKind kind = DeviceKind::computer;
    PeerIdentityKey identityKey;
    RemotePairingKey pairingKey;
    RemotePairingBytes pairing;
    RemoteHandleBytes handle;
    /// The link counter the computer has accepted for this pairing.
    std::uint64_t acceptedCounter = 0;
    PairedDeviceState state = PairedDeviceState::allowed;
    std::optional<WallClockDate> lastConnected;

    friend bool operator==(const PairedDevice&, const PairedDevice&) = default;
};

/// A computer this device is paired with. Its tag key is secret and never printed.
struct PairedComputer {
    RemoteComputerBytes computer;
    RemoteEnvironment environment = RemoteEnvironment::production;
    std::string name;
    ComputerPlatform platform = ComputerPlatform::mac;
    PeerIdentityKey identityKey;
    RemotePairingBytes pairing;
    RemoteTagKey tagKey;
    std::uint64_t counter = 0;
    WallClockDate addedAt;

    friend bool operator==(const PairedComputer&, const PairedComputer&) = default;
};

/// What a device keeps secret for one paired computer.
struct PairingCredentials {
    RemotePairingKey pairingKey;

    friend bool operator==(const PairingCredentials&, const PairingCredentials&) = default;
};

/// Keyed by the field names; every key is required except "lastConnected", written only when
/// present. Byte values are Base64 text, dates seconds since 1 January 2001.
void to_json(nlohmann::json& json, const PairedDevice& value);
void from_json(const nlohmann::json& json, PairedDevice& value);
void to_json(nlohmann::json& json, const PairedComputer& value);
void from_json(const nlohmann::json& json, PairedComputer& value);
void to_json(nlohmann::json& json, const PairingCredentials& value);
void from_json(const nlohmann::json& json, PairingCredentials& value);

} // namespace ov

template <>
struct std::hash<ov::PairingPayload> {
    std::size_t operator()(const ov::PairingPayload& p) const noexcept;
};
template <>
struct std::hash<ov::PairingOffer> {
    std::size_t operator()(const ov::PairingOffer& o) const noexcept;
};
template <>
struct std::hash<ov::PairingRequest> {
    std::size_t operator()(const ov::PairingRequest& r) const noexcept;
};
template <>
struct std::hash<ov::PairedDevice> {
    std::size_t operator()(const ov::PairedDevice& d) const noexcept;
};
template <>
struct std::hash<ov::PairedComputer> {
    std::size_t operator()(const ov::PairedComputer& c) const noexcept;
};
template <>
struct std::hash<ov::PairingCredentials> {
    std::size_t operator()(const ov::PairingCredentials& c) const noexcept;
};
