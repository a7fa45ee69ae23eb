/*
 * Turns live screens into identities that can be saved and finds them again later, copying out the
 * first match or giving none.
 */
#include "computer/core/workspaces/WorkspaceRecords.h"

#include <algorithm>

namespace ov::computer {

std::optional<WorkspaceScreen> WorkspaceScreens::screen(SystemDisplayID showing) const {
    const auto found = std::ranges::find_if(screens, [&](const auto& s) { return s.area.display == showing; });
    return found == screens.end() ? std::nullopt : std::optional<WorkspaceScreen>(*found);
}

std::optional<WorkspaceScreen> WorkspaceScreens::screen(const SavedScreen::Identity& identity) const {
    if (const auto* byScreen = std::get_if<SavedScreen::ScreenIdentity>(&identity)) {
        const auto found = std::ranges::find_if(screens, [&](const auto& s) { return s.uuid == byScreen->uuid; });
        return found == screens.end() ? std::nullopt : std::optional<WorkspaceScreen>(*found);
    }
    // Any alternative other than these two would make std::get throw.
    const auto& byDisplay = std::get<SavedScreen::DisplayIdentity>(identity);
    const auto mapped = displays.find(byDisplay.installation);
    // Gives none when the installation has no display now, or when its display is not among the
    // screens; neither case falls back to a UUID.
    return mapped == displays.end() ? std::nullopt : screen(mapped->second);
}

SavedScreen::Identity WorkspaceScreens::identity(const WorkspaceScreen& of) const {
    // The map is searched by value, so if two installations shared one display, its unspecified
    // order would choose between them.
    for (const auto& [installation, display] : displays) {
        if (display == of.area.display) {
            return SavedScreen::DisplayIdentity{installation};
        }
    }
    return SavedScreen::ScreenIdentity{of.uuid};
}

} // namespace ov::computer
