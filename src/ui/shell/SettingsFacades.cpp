/*
 * Derives the settings tabs from the role and names their toolbar items.
 */
#include "ui/shell/SettingsFacades.h"

#include <algorithm>

namespace ov::ui {

std::vector<SettingsTab> SettingsFacades::tabs() const {
    auto tabs = settingsTabs(role);
    // A null `general`, `advanced` or `about` removes no tab.
    std::erase_if(tabs, [this](SettingsTab tab) {
        return (tab == SettingsTab::camera && camera == nullptr) ||
               (tab == SettingsTab::permissions && permissions == nullptr);
    });
    return tabs;
}

std::string toolbarIdentifier(SettingsTab tab) { return "settings." + std::string(toToken(tab)); }

} // namespace ov::ui
