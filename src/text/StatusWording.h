#pragma once

#include "core/link/LinkLocalTracker.h"
#include "core/session/LossVerdict.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Status lines about a computer session (why it is idle or ended, short states) and the hints shown
/// when the other computer does not answer.
namespace StatusWording {

std::string notConnected();
std::string connecting();
std::string reconnectsOnWake();
std::string cannotShowScreen();
std::string previousSessionClosing();
std::string asleep();
std::string notAnsweringShort();
std::string notAnswering(const std::string& displayName);
std::string notAnsweringHint(NeighborReply reply, const std::string& displayName);
/// `isCompact` matters only for a display that went to sleep.
std::string line(const IdleReason& reason, const std::string& displayName, bool isCompact);

std::vector<std::string_view> keys();

} // namespace StatusWording

} // namespace ov
