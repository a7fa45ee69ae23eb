#pragma once

#include "core/account/DisplayAccountFacts.h"
#include "core/link/LinkKind.h"
#include "core/peer/Role.h"
#include "core/session/DisplayStartChoice.h"
#include "core/session/Permissions.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The first-run wizard's words: welcome, role choice, link choice, permissions, local network,
/// done, waiting for a computer, and how the display starts.
namespace OnboardingWording {

std::string welcomeTitle();
std::string welcomeMessage(Role role);
std::string roleTitle();
std::string roleMessage();
std::string roleCardTitle(Role role);
std::string roleCardCaption(Role role);
std::string computerRoleUnavailable(const ComputerRoleUnavailableReason& reason);
std::string linkChoiceTitle();
std::string connectionCardTitle(ConnectionChoice choice);
std::string connectionCardCaption(ConnectionChoice choice);
std::string permissionsTitle();
std::string permissionsMessage();
std::string screenRecordingTitle();
std::string screenRecordingCaption();
std::string localNetworkTitle();
std::string localNetworkCaption(LocalNetworkAccess access);
std::string localNetworkRequestedTitle();
std::string allowTitle();
std::string allowedTitle();
/// The tag of a recommended card.
std::string recommendedTag();
std::string recordingIndicatorNote();
std::string relaunchNote();
std::string doneTitle();
std::string addedDisplayTitle(const std::string& displayName);
std::string doneMessage();
std::string doneRecordingIndicatorNote();
std::string openAtLoginTitle();
std::string opensAtLoginNote();
std::string waitingTitle();
std::string waitingMessage();
std::string waitingCaption();
std::string displayLocalNetworkNote();
std::string displayLockedNote();
std::string testingMessage(const std::optional<std::string>& computerName);
std::string displayStartTitle();
std::string displayStartTitle(DisplayStartChoice choice);
std::string displayStartCaption(DisplayStartChoice choice);
std::string atPowerOnAdvancedTag();
std::string displayAccountUnavailable(DisplayAccountUnavailableReason reason);

std::vector<std::string_view> keys();

} // namespace OnboardingWording

} // namespace ov
