#pragma once

#include "core/link/CableState.h"
#include "platform/network/LinkInventory.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

/// The cable facts of one inventory: is another computer linked over a Thunderbolt cable, how many
/// are, and what the other receptacles show. Pure; reads nothing.
///
/// Here Thunderbolt networking ports exist only while another computer is linked, so a machine
/// with a Thunderbolt controller and no port is judged as one whose ports are all down, not as
/// one without Thunderbolt. Where the network services are unknown (no NetworkManager), an active
/// port without a link-local address is configuring: the kernel gives an up link that address
/// itself.
namespace CableStateEvaluator {

CableState cableState(const LinkInventory& inventory);
std::optional<CableState> cableBesideThunderbolt(const LinkInventory& inventory);
std::int64_t linkedPeerCount(const LinkInventory& inventory);

} // namespace CableStateEvaluator

} // namespace ov
