#pragma once

#include "computer/core/windows/WindowRecords.h"
#include "core/identity/Identifier.h"
#include "core/identity/Uuid.h"
#include "core/workspace/SavedWorkspaces.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What the platform reports to workspace capture and restore: the open windows and the screens
// now, and how a saved screen is named so that it is found again whatever number the system gives
// its display at restore time.
namespace ov::computer {

/// One window of a running application, as listed for a workspace.
struct OpenWindow {
    ListedWindow window;
    std::string bundleIdentifier;
    std::string appName;
    /// None when no display shows the window.
    std::optional<SystemDisplayID> screen;
    bool isMinimized = false;
    bool isAppHidden = false;
    bool isFullScreen = false;

    friend bool operator==(const OpenWindow&, const OpenWindow&) = default;
};

/// The open windows front to back, and the running applications the list does not cover.
struct AppWindows {
    std::vector<OpenWindow> windows;
    /// Running, but their windows could not be read: never started a second time.
    std::unordered_set<std::string> unread;
    /// Running with windows away from the visible desktop; activating one brings them forward.
    std::unordered_set<std::string> elsewhere;

    friend bool operator==(const AppWindows&, const AppWindows&) = default;
};

struct WorkspaceScreen {
    ScreenArea area;
    /// The screen's stable identity as the system reports it.
    Uuid uuid;
    std::string name;

    friend bool operator==(const WorkspaceScreen&, const WorkspaceScreen&) = default;
};

struct WorkspaceScreens {
    std::vector<WorkspaceScreen> screens;
    /// Which system display shows the virtual display of each connected display device.
    std::unordered_map<InstallationID, SystemDisplayID> displays;

    /// The first screen of that display.
    std::optional<WorkspaceScreen> screen(SystemDisplayID showing) const;
    /// The screen a saved identity names now.
    std::optional<WorkspaceScreen> screen(const SavedScreen::Identity& identity) const;
    /// A connected display device's screen by its installation, any other by its UUID.
    SavedScreen::Identity identity(const WorkspaceScreen& of) const;

    friend bool operator==(const WorkspaceScreens&, const WorkspaceScreens&) = default;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::OpenWindow> {
    std::size_t operator()(const ov::computer::OpenWindow& w) const noexcept {
        return ov::hashValues(w.window, w.bundleIdentifier, w.appName, w.screen.has_value(),
                              w.screen.value_or(ov::computer::SystemDisplayID{}), w.isMinimized, w.isAppHidden,
                              w.isFullScreen);
    }
};
