#pragma once

#include "core/account/PrivilegedPrompt.h"
#include "core/link/LinkLocalTracker.h"
#include "core/peer/Role.h"
#include "core/session/Permissions.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The Permissions tab's words, with the state of the links' IPv6 link-local addresses and the
/// repair the settings may offer for them. Every call looks its text up again.
namespace PermissionsWording {

std::string accessibilityTitle();
std::string accessibilityCaption();
std::string displayAccessibilityCaption();
/// The desktop-control row's caption while no computer is allowed: each one is asked.
std::string displayAccessibilityCaptionNoneAllowed();
/// Under an allowed computer's name: the short fingerprint of the key it proved.
std::string desktopControlComputerCaption(const std::string& fingerprint);
std::string toggleEntryNote();
std::string notConfirmedTitle();
std::string footer();
std::string cameraTitle();
std::string cameraCaption();
std::string microphoneTitle();
std::string microphoneCaption();
/// The camera and microphone rows' status where this machine has no such device.
std::string noCamera();
std::string noMicrophone();
/// The desktop-control row where this desktop cannot take posted input: its caption, which says
/// what is missing, and its status.
std::string desktopInputGap(DesktopInputGap gap);
std::string desktopControlUnavailable();
/// A camera this program may not open: not allowed, and the cure, the command that puts
/// `accountName` in the group whose members may use cameras, then a new login.
std::string cameraNotAllowed();
std::string cameraNotInVideoGroup(const std::string& accountName);
std::string linkLocalTitle();
std::string linkLocalReady();
std::string linkLocalNotReady();
std::string linkLocalRepairTitle();
std::string linkLocalRepairQuestion();
std::string linkLocalRepairWarning();
std::string linkLocalRepairButtonTitle();
/// The administrator prompt's words: the interfaces whose IPv6 and address generation the repair
/// turns back on.
PrivilegedPrompt linkLocalRepairPrompt(const std::vector<std::string>& interfaces);

std::string localNetworkCaption(LocalNetworkAccess access, Role role);
/// The caption under the link-local state, from the verdict and the repair flags of its status
/// (whether a repair can be offered, whether a finished one did not help and why it never ran to
/// its end). Beside the Repair button it names the button, not the network settings; where the
/// administrator's prompt cannot be asked (`canAskForAdministrator` false), it names the command
/// an administrator runs instead.
std::string linkLocalCaption(const LinkLocalVerdict& verdict, bool canRepair, bool repairDidNotHelp,
                             SettingsAppStyle settingsApp,
                             std::optional<LinkLocalRepairFailure> repairFailure = std::nullopt,
                             bool canAskForAdministrator = true);
/// "sudo sysctl -w net/ipv6/conf/usb0/addr_gen_mode=0 net/ipv6/conf/usb0/disable_ipv6=0": what
/// turns IPv6 and its address generation back on for these interfaces, as the repair does.
std::string linkLocalRepairCommand(const std::vector<std::string>& interfaces);
/// The network services joined into one list of the user's language; a singular text for fewer
/// than two names.
std::string ipv6Off(const std::vector<std::string>& services, SettingsAppStyle settingsApp);
/// The same for services whose IPv6 NetworkManager keeps off: they are turned on in its settings.
std::string ipv6OffManaged(const std::vector<std::string>& services);

std::vector<std::string_view> keys();

} // namespace PermissionsWording

} // namespace ov
