#pragma once

#include "application/services/FacadeProtocols.h"
#include "core/peer/Role.h"
#include "core/settings/SettingVocabulary.h"

#include <memory>
#include <string>
#include <vector>

namespace ov {
class GeneralSettingsFacade;
class PermissionsSettingsFacade;
class AdvancedSettingsFacade;
// The camera tab is not part of this program; the window only needs to know whether the role
// supplies it.
class CameraSettingsFacade;
} // namespace ov

namespace ov::ui {

/// The facades the settings window's pages are made from; the tabs it shows follow which ones the
/// role supplies. The facades outlive the window.
struct SettingsFacades {
    std::shared_ptr<GeneralSettingsFacade> general;
    /// Present when the role offers the Permissions tab.
    std::shared_ptr<PermissionsSettingsFacade> permissions;
    std::shared_ptr<AdvancedSettingsFacade> advanced;
    std::shared_ptr<AboutFacade> about;
    CameraSettingsFacade* camera = nullptr;
    Role role = Role::display;

    /// The role's tabs in order, without the camera tab when no camera facade is given and without
    /// the permissions tab when no permissions facade is given.
    std::vector<SettingsTab> tabs() const;
};

/// The identifier of a tab's toolbar item: "settings." and the tab's name ("settings.general").
std::string toolbarIdentifier(SettingsTab tab);

} // namespace ov::ui
