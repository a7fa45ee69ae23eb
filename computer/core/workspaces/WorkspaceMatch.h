#pragma once

#include "computer/core/workspaces/WorkspaceRecords.h"
#include "core/time/TimeSpan.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::computer {

/// What restoring a workspace must do against the desktop now: which applications to start, which
/// to activate so that the desktop space holding the workspace comes forward, which open window
/// takes which saved window's place, and which saved window a newly opened window stands for.
namespace WorkspaceMatch {

/// The system's file manager: always running, never started.
inline constexpr std::string_view finder = "com.apple.finder";
/// How long to wait after activating applications for the desktop to change space.
inline constexpr TimeSpan spaceChangeWait{2'000'000'000};

/// Applications of the saved windows with no window open, in order of first appearance.
std::vector<SavedApp> appsToStart(std::span<const SavedWindow> saved, const AppWindows& open);

/// At most one application per saved screen, the owner of its first saved window, when nothing of
/// the workspace shows on that screen and the application has windows elsewhere.
std::vector<std::string> appsToActivate(std::span<const SavedWindow> saved, const AppWindows& open,
                                        const WorkspaceScreens& screens);

/// One spot per saved window, in saved order: exact title matches are settled for every saved
/// window before any window is assigned by its application alone. Each open window fills at most
/// one spot; windows off screen for a reason other than being minimised or hidden never do.
std::vector<std::optional<OpenWindow>> match(std::span<const SavedWindow> saved, std::span<const OpenWindow> open);

/// The empty spot of the window's application it should fill, preferring an equal title.
std::optional<std::size_t> freeSpot(const OpenWindow& window, std::span<const SavedWindow> saved,
                                    std::span<const std::optional<OpenWindow>> spots);

} // namespace WorkspaceMatch

} // namespace ov::computer
