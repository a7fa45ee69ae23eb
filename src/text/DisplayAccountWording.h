#pragma once

#include "core/account/DisplayAccountFacts.h"
#include "core/account/DisplayAccountStatus.h"
#include "core/account/PrivilegedPrompt.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The words of setting up the dedicated display account: what blocks it, the list of changes,
/// the confirmation, the failures and the administrator prompt. Every call looks its text up again.
namespace DisplayAccountWording {

std::string title();
std::string message();
std::string checking();
std::string changesHeading();
std::string useWhenOpenedTitle();
std::string useWhenOpenedNote();
std::string openUsersAndGroupsTitle();
std::string uncheckedTitle();
std::string setUpAndRestartTitle();
std::string settingUp();
std::string restarting();
std::string confirmTitle();
std::string confirmMessage();
std::string confirmButtonTitle();
std::string diskEncryptionTitle();
std::string diskEncryptionOff();
/// An unknown disk encryption state reads like encryption that is on.
std::string diskEncryptionCaption(std::optional<bool> isOn);
std::string turnOffDiskEncryptionTitle(SettingsAppStyle settingsApp);
std::string oldAccountTitle();
std::string oldAccountCaption();
std::string oldAccountDeleted();
/// The two record blockers read as an account that could not be checked.
std::string blockerTitle(DisplayAccountBlocker blocker);
std::string blockerCaption(DisplayAccountBlocker blocker);
std::string changeTitle(DisplayAccountChange change);
std::string changeCaption(DisplayAccountChange change);
/// None for a set-up the user cancelled.
std::optional<std::string> failure(DisplayAccountChangeFailure failure);
PrivilegedPrompt authorizationPrompt();

std::vector<std::string_view> keys();

} // namespace DisplayAccountWording

} // namespace ov
