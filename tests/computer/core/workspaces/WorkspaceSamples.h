/*
 * Supplies fixed screens and default windows that the workspace tests adjust field by field. The
 * identifiers are constant, so a saved window built by one helper finds its screen in the list
 * built by another.
 */
#pragma once

#include "computer/core/workspaces/WorkspaceRecords.h"

// Builders for the workspace tests: a built-in screen 1 and a connected display's screen 7.
namespace ov::computer::workspaceSamples {

inline DesktopRect workspaceRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return {{x, y}, {w, h}};
}

inline const Uuid& builtInUuid() {
    static const auto value = *Uuid::fromString("11111111-2222-3333-4444-555555555555");
    return value;
}
inline const InstallationID& tabletInstallation() {
    static const auto value = *InstallationID::fromString("AAAAAAAA-2222-3333-4444-555555555555");
    return value;
}

inline WorkspaceScreens sampleScreens() {
    WorkspaceScreens screens;
    screens.screens.push_back({{SystemDisplayID{1}, workspaceRect(0, 0, 1920, 1080), workspaceRect(0, 25, 1920, 1055)},
                               builtInUuid(),
                               "Built-in Display"});
    screens.screens.push_back(
        {{SystemDisplayID{7}, workspaceRect(1920, 0, 1000, 800), workspaceRect(1920, 0, 1000, 800)},
         *Uuid::fromString("99999999-2222-3333-4444-555555555555"),
         "Virtual 7"});
    // Only screen 7 is tied to an installation. The built-in screen is left out on purpose, so
    // that its identity comes from its UUID.
    screens.displays.emplace(tabletInstallation(), SystemDisplayID{7});
    return screens;
}

inline OpenWindow openWindow(std::uint32_t number, std::string bundle, std::optional<std::string> title,
                             std::optional<std::uint32_t> screen = 1, bool onScreen = true) {
    OpenWindow window;
    // The window number doubles as the process id, so windows with different numbers belong to
    // different processes even when they share a bundle. The frame lies on the built-in screen
    // whatever screen is passed; a test that measures a window on screen 7 has to set the frame
    // itself.
    window.window = {{number, static_cast<std::int32_t>(number)}, workspaceRect(100, 125, 400, 300), onScreen, 0, 1.0,
                     std::move(title)};
    window.bundleIdentifier = bundle;
    window.appName = bundle + " app";
    if (screen) {
        window.screen = SystemDisplayID{*screen};
    }
    return window;
}

inline SavedWindow savedWindow(std::string bundle, std::string title,
                               SavedScreen::Identity identity = SavedScreen::ScreenIdentity{builtInUuid()}) {
    return {{bundle, bundle + " app"}, std::move(title), {std::move(identity), "screen"}, {0, 0, 0.5, 0.5},
            SavedWindowState::windowed};
}

} // namespace ov::computer::workspaceSamples
