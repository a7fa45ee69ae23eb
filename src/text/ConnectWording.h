#pragma once

#include "core/link/LinkLocalTracker.h"
#include "core/session/ReconnectPolicy.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The words of looking for a computer and choosing one: what the search found, why nothing was
/// found, what to try and which computer to connect. Every call looks its text up again.
namespace ConnectWording {

std::string lookingForAnotherTitle();
std::string lookingForAnotherMessage();
std::string chooseTitle();
std::string chooseMessage();
std::string notInListTip();
std::string connectButtonTitle();
std::string alreadyConnected(const std::string& name);
std::string connectLabel(const std::string& name);
std::string displayIPv6Off(const std::string& name);

std::string title(const PeerSearchState& state, const std::string& displayName);
/// When nothing was found, the link-local state (its verdict and repair flags) and a display known
/// to have IPv6 off say why; the IPv6 text always names the newer settings application.
std::optional<std::string> message(const PeerSearchState& state, const LinkLocalVerdict& linkLocal, bool canRepair,
                                   bool repairDidNotHelp, const std::optional<std::string>& ipv6OffDisplay);
std::optional<std::string> progressLine(const PeerSearchState& state);
std::vector<std::string> tips(const PeerSearchState& state);
std::optional<std::string> actionTitle(const PeerSearchState& state);

std::vector<std::string_view> keys();

} // namespace ConnectWording

} // namespace ov
