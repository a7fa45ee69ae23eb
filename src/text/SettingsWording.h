#pragma once

#include "core/account/PrivilegedPrompt.h"
#include "core/peer/Role.h"
#include "core/settings/SettingVocabulary.h"
#include "core/settings/LoginEntryHold.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The settings window's general words: tab titles, the role, open at login, moving the program
/// into its folder and reopening it, showing it in the menu bar, the displays, the links it may use
/// and the display account. Every call looks its text up again.
namespace SettingsWording {

std::string roleLabel();
std::string openAtLoginTitle();
std::string loginItemsHelp();
std::string loginItemNeedsInstalledPlace();
std::string loginItemNeedsApproval();
/// The button that shows the folder of the programs that start at login.
std::string showAutostartFolderTitle();
std::string loginItemNotTurnedOn();
std::string loginItemNotTurnedOff();
/// Why the switch cannot change a login entry the session reads: its owner, the link's target.
std::string loginEntryHeld(const LoginEntryHold& held);
/// That nothing showed the autostart folder, and the folder's whole path.
std::string autostartFolderNotShown();
std::string autostartFolderDetail(std::string_view folder);
std::string moveToInstalledPlaceTitle();
std::string moveBlockedByOpenCopy();
std::string moveNotCopied();
std::string moveNotReopened();
std::string reopenNeeded();
std::string reopenTitle();
std::string showInMenuBarTitle();
std::string resolutionTitle();
std::string sizeOnlyHereCaption();
std::string displayPickerLabel();
std::string addDisplayTitle();
std::string forgetDisplayTitle();
std::string forgetConfirmationMessage();
std::string forgetButtonTitle();
std::string preferThunderboltTitle();
std::string preferThunderboltCaption();
std::string allowNetworkTitle();
std::string allowNetworkCaption();
std::string allowWiFiTitle();
std::string allowWiFiCaption();
std::string speedTestTitle();
std::string moveQuestionTitle();
std::string moveQuestionButtonTitle();
std::string moveOfferMessage();
std::string doNotMoveTitle();
std::string doNotAskAgainTitle();
std::string reopenQuestionTitle();
std::string displayAccountOfferTitle();
std::string setUpTitle();
std::string startsAsDisplay();
std::string displayAccountHeader();
std::string displayAccountHereCaption();
std::string displayAccountOfferCaption();
std::string displayAccountReadyCaption();
std::string displayAccountDiskEncryption();
std::string displayAccountBroken();
std::string displayAccountBusy();
std::string displayAccountKept();
std::string setUpAgainTitle();
std::string stopUsingTitle();
std::string stopTitle();
std::string stopMessage();
std::string stopButtonTitle();
std::string stopFailed();
PrivilegedPrompt stopAuthorizationPrompt();
std::string openAtLoginDisplayAccount();

/// The display-account tab, which has no title of its own, shows the display account's heading.
std::string tabTitle(SettingsTab tab);
/// The settings window's title while `tab` shows: the tab, then the program, as desktop programs
/// title their windows.
std::string windowTitle(SettingsTab tab);
std::string roleName(Role role);
std::string roleCaption(Role role);
std::string roleSwitchTitle(Role to);
/// One name, two names, or a count of the connected computers for any other number (zero
/// included), in which case no name is shown.
std::string roleSwitchMessage(const std::vector<std::string>& connectedComputers);
std::string moveQuestionMessage(const std::vector<std::string>& connectedComputers);
std::string reopenQuestionMessage(const std::vector<std::string>& connectedComputers);
std::string forgetConfirmationTitle(const std::string& displayName);
std::string roleUnavailableReason(const ComputerRoleUnavailableReason& reason);

std::vector<std::string_view> keys();

} // namespace SettingsWording

} // namespace ov
