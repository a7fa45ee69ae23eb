#pragma once

#include "core/link/CableState.h"
#include "core/peer/AppVersion.h"
#include "core/session/Permissions.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Attention items about screen recording, local network access, the Thunderbolt bridge, a plugged
/// cable and accessory approval.
namespace AttentionWording {

std::string localNetworkDenied();
std::string allowAccessory();
std::string screenRecording(ScreenRecordingProblem problem);
std::string bridge(LinkNotReadyReason reason);
std::string cable(PluggedCableCause cause);

std::vector<std::string_view> keys();

} // namespace AttentionWording

/// Notices that a named device needs an update or another mode, and that a new version is out.
namespace NoticeWording {

std::string updateOrvane(const std::string& deviceName);
std::string networkModeUnavailable(const std::string& deviceName);
/// The marketing version only; the build number is not shown.
std::string versionAvailable(const AppVersion& version);

} // namespace NoticeWording

} // namespace ov
