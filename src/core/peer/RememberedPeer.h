#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/peer/ComputerPlatform.h"
#include "core/peer/ComputerModelFamily.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace ov {

/// The short record kept of a known computer.
struct RememberedPeer {
    InstallationID installationID;
    std::string name;
    ComputerModelFamily modelFamily = ComputerModelFamily::other;
    ComputerPlatform platform = ComputerPlatform::mac;

    friend bool operator==(const RememberedPeer&, const RememberedPeer&) = default;
};

/// Keys "installationID", "name", "modelFamily", "platform". Records written before the platform
/// was kept have no "platform": a missing or unknown platform reads as a Mac.
void to_json(nlohmann::json& json, const RememberedPeer& value);
void from_json(const nlohmann::json& json, RememberedPeer& value);

} // namespace ov

template <>
struct std::hash<ov::RememberedPeer> {
    std::size_t operator()(const ov::RememberedPeer& peer) const noexcept {
        return ov::hashValues(peer.installationID, peer.name, peer.modelFamily, peer.platform);
    }
};
