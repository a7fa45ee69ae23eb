/*
 * Turns open windows into saved ones. `windows` filters the list and keeps its order, while
 * `saved` converts one window and gives nothing when its screen cannot be resolved.
 */
#include "computer/core/workspaces/WorkspaceCapture.h"

#include "computer/core/workspaces/WorkspaceGeometry.h"

namespace ov::computer::WorkspaceCapture {

namespace {

std::optional<SavedWindow> saved(const OpenWindow& open, const WorkspaceScreens& screens,
                                 const std::unordered_map<InstallationID, std::string>& displayNames) {
    // Without a screen there is no visible frame to express the window's frame in.
    if (!open.screen) {
        return std::nullopt;
    }
    const auto screen = screens.screen(*open.screen);
    if (!screen) {
        return std::nullopt;
    }
    auto identity = screens.identity(*screen);
    auto name = screen->name;
    // `displayNames` overrides the screen's own name for a display with an installation identity.
    // `display` points into `identity`, so the lookup must come before `identity` is moved below.
    if (const auto* display = std::get_if<SavedScreen::DisplayIdentity>(&identity)) {
        if (const auto named = displayNames.find(display->installation); named != displayNames.end()) {
            name = named->second;
        }
    }
    return SavedWindow{{open.bundleIdentifier, open.appName},
                       open.window.title.value_or(std::string{}),
                       {std::move(identity), std::move(name)},
                       WorkspaceGeometry::unitRect(open.window.frame, screen->area.visibleFrame),
                       open.isFullScreen ? SavedWindowState::fullScreen : SavedWindowState::windowed};
}

} // namespace

std::vector<SavedWindow> windows(std::span<const OpenWindow> open, const WorkspaceScreens& screens,
                                 const std::unordered_map<InstallationID, std::string>& displayNames,
                                 std::string_view excluding) {
    std::vector<SavedWindow> result;
    for (const auto& window : open) {
        // Counts converted windows, not those looked at. The input runs front to back, so the
        // rearmost windows are the ones dropped.
        if (result.size() >= Workspace::maxWindows) {
            break;
        }
        if (!window.window.isOnScreen || window.bundleIdentifier == excluding) {
            continue;
        }
        if (auto converted = saved(window, screens, displayNames)) {
            result.push_back(std::move(*converted));
        }
    }
    return result;
}

} // namespace ov::computer::WorkspaceCapture
