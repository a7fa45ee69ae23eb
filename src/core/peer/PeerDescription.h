/*
 * Gathers what a peer states about itself into one value that can be compared, hashed and narrowed
 * to the record kept of it.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/peer/AppVersion.h"
#include "core/peer/ComputerPlatform.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/peer/RememberedPeer.h"
#include "core/peer/Role.h"

#include <optional>
#include <string>

namespace ov {

/// What a peer says of itself when it greets. Not stored: only its `remembered` record is.
struct PeerDescription {
    InstallationID installationID;
    std::string name;
    Role role = Role::computer;
    ComputerModelFamily modelFamily = ComputerModelFamily::other;
    AppVersion appVersion;
    ProtocolVersionRange protocolVersions;
    ComputerPlatform platform = ComputerPlatform::mac;
    std::optional<std::string> modelIdentifier;

    // The values go by position, so their order must match what RememberedPeer takes. Role,
    // versions and model identifier are left behind.
    RememberedPeer remembered() const { return {installationID, name, modelFamily, platform}; }

    friend bool operator==(const PeerDescription&, const PeerDescription&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PeerDescription> {
    std::size_t operator()(const ov::PeerDescription& peer) const noexcept {
        std::size_t seed = ov::hashValues(peer.installationID, peer.name, peer.role, peer.modelFamily, peer.appVersion,
                                          peer.protocolVersions, peer.platform);
        // A missing identifier adds 0. With it the hash covers the same eight fields as the
        // defaulted equality, but a new field joins the hash only when added here.
        ov::hashCombine(seed, peer.modelIdentifier ? std::hash<std::string>{}(*peer.modelIdentifier) : 0);
        return seed;
    }
};
