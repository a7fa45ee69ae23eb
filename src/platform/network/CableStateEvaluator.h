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
/// On Linux the inventory has no receptacles, cross-domain links or network services, so the cases
/// that rest on them never arise: an active Thunderbolt port (or the bridge it is in) with an IPv6
/// link-local address is linked; an active one without is still being configured; ports that are all
/// down give none unless a USB network link to another computer is up; no Thunderbolt port gives no
/// Thunderbolt hardware, plugged-not-Thunderbolt when such a USB link is up.
namespace CableStateEvaluator {

CableState cableState(const LinkInventory& inventory);
std::optional<CableState> cableBesideThunderbolt(const LinkInventory& inventory);
std::int64_t linkedPeerCount(const LinkInventory& inventory);
/// Of the states, the one whose case comes first in the order linked, linked-not-ready,
/// awaiting approval, plugged-not-Thunderbolt, none, unknown, no hardware; the earlier element
/// wins between states of one case. None for no states.
std::optional<CableState> prevailing(const std::vector<CableState>& among);

} // namespace CableStateEvaluator

} // namespace ov
