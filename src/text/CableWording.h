#pragma once

#include "core/link/CableState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The cable step's words and the cable notices: what the cable's state means, what to try, the
/// action that helps and the way out over the network. Every call looks its text up again.
namespace CableWording {

std::string useNetworkTitle();
std::string turnOnBridgeMessage();
std::string addBridgeMessage();
std::string allowAccessoryMessage();
std::string thunderboltPortMessage();
std::string usedByMessage();
std::string usedBy(const std::string& name);

std::string title(const CableState& state);
std::optional<std::string> message(const CableState& state);
/// Shown in this order; empty where the state needs no tips.
std::vector<std::string> tips(const CableState& state);
std::optional<std::string> actionTitle(const CableState& state);
/// The offer to go on over the network instead, where a cable is expected but not working.
std::optional<std::string> alternativeTitle(const CableState& state);

std::vector<std::string_view> keys();

} // namespace CableWording

} // namespace ov
