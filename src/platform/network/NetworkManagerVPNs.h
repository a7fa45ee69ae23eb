#pragma once

#include "platform/diagnostics/HostFacts.h"

#include <optional>
#include <string>

namespace ov {

/// The VPN connections NetworkManager knows, for the diagnostics summary: how many are configured
/// (connection type "vpn" or "wireguard") and how many of the active ones are up.
///
/// Promises: none when there is no system bus or NetworkManager does not answer (it is not running
/// here); a connection whose settings cannot be read is left out. Every call waits at most 2 s per
/// bus call; nothing is logged.
namespace NetworkManagerVPNs {
std::optional<VPNConfigurations> current(const std::optional<std::string>& busAddress = std::nullopt);
} // namespace NetworkManagerVPNs

} // namespace ov
