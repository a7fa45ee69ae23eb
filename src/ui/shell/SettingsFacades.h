#pragma once

#include "application/services/FacadeProtocols.h"
#include "core/peer/Role.h"
#include "core/settings/SettingVocabulary.h"

#include <string>
#include <vector>

namespace ov {
// The screens of these facades are not part of this program; the settings window only needs to
// know whether the role supplies them.
class GeneralSettingsFacade;
class PermissionsSettingsFacade;
class CameraSettingsFacade;
} // namespace ov

namespace ov::ui {

/// The facades the settings window is made from; the tabs it shows follow which ones the role
/// supplies. The facades outlive the window.
struct SettingsFacades {
    GeneralSettingsFacade* general = nullptr;
    PermissionsSettingsFacade* permissions = nullptr;
    DisplayAdvancedFacade* advanced = nullptr;
    AboutFacade* about = nullptr;
    CameraSettingsFacade* camera = nullptr;
    Role role = Role::display;

    /// The role's tabs in order, without the camera tab when no camera facade is given and without
    /// the permissions tab when no permissions facade is given.
    std::vector<SettingsTab> tabs() const;
};

/// The identifier of a tab's toolbar item: "settings." and the tab's name ("settings.general").
std::string toolbarIdentifier(SettingsTab tab);

} // namespace ov::ui
