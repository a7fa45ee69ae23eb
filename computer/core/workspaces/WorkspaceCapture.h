#pragma once

#include "computer/core/workspaces/WorkspaceRecords.h"

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ov::computer {

/// The windows of the desktop as the saved windows of a workspace: on-screen windows only, front
/// to back, at most a workspace's limit, each with its screen's identity and name and its frame as
/// fractions of that screen's visible frame.
namespace WorkspaceCapture {

/// Windows of `excluding` (this program) are left out; windows whose screen is unknown are
/// skipped without counting towards the limit.
std::vector<SavedWindow> windows(std::span<const OpenWindow> open, const WorkspaceScreens& screens,
                                 const std::unordered_map<InstallationID, std::string>& displayNames,
                                 std::string_view excluding);

} // namespace WorkspaceCapture

} // namespace ov::computer
