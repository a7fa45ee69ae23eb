#pragma once

#include "core/debug/DebugProbe.h"
#include "core/link/LinkKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Titles of the main menu and of its debug menu.
namespace MenuWording {

std::string aboutTitle();
std::string settingsTitle();
std::string checkForUpdatesTitle();
std::string hideTitle();
std::string hideOthersTitle();
std::string showAllTitle();
std::string quitTitle();
std::string logOutToUseThisComputerTitle();
std::string editTitle();
std::string undoTitle();
std::string redoTitle();
std::string cutTitle();
std::string copyTitle();
std::string pasteTitle();
std::string deleteTitle();
std::string selectAllTitle();
std::string windowTitle();
std::string minimizeTitle();
std::string zoomTitle();
std::string enterFullScreenTitle();
std::string exitFullScreenTitle();
std::string bringAllToFrontTitle();
std::string helpTitle();
std::string helpItemTitle();
std::string debugMenuTitle();
std::string showProbeOutputTitle();
/// The debug-menu item of a probe; absent for a probe the menu has no item for (account facts).
std::optional<std::string> probeTitle(const DebugProbe& probe);

std::vector<std::string_view> keys();

} // namespace MenuWording

/// Labels and values read out for controls without visible text.
namespace AccessibilityWording {

std::string linkDiagramLabel();
std::string linkSearchingValue();
std::string linkProblemValue();
std::string linkNotConnectedValue();
std::string linkMeasuringValue();
std::string linkConnectedValue(LinkKind link);
/// Step and total as plain decimals, without grouping.
std::string stepProgress(std::int64_t step, std::int64_t total);
std::string speedTestProgressLabel();
std::string statisticsLabel();
std::string disclosureLabel(const std::string& displayName);

} // namespace AccessibilityWording

} // namespace ov
