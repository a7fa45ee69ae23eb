#pragma once

#include "core/camera/CameraAvailability.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The camera section's words: titles and captions, the status line of one display's camera and of
/// the camera extension with their buttons, and why a camera option is unavailable.
namespace CameraWording {

/// Where the system's settings approve the camera extension.
enum class ApprovalPlace { privacyAndSecurity, loginItemsAndExtensions, extensionsByCategory };

enum class LineAction { install, openSystemSettings, tryAgain, learnMore, moveToInstalledPlace };

struct Line {
    std::string text;
    std::vector<LineAction> actions;
    bool showsProgress = false;
    friend bool operator==(const Line&, const Line&) = default;
};

std::string sectionTitle();
std::string footer();
std::string pickerTitle();
std::string caption();
std::string extensionTitle();
std::string settingUpLine();
std::string allowExtensionLine();
std::string removeTitle();
std::string removeQuestion();
std::string removeMessage();
std::string removeButtonTitle();
/// The name alone, or the name and the reason joined by a dash.
std::string option(const std::string& displayName, const std::optional<std::string>& unavailableBecause);
std::optional<std::string> optionReason(const CameraFact& fact);
std::string actionTitle(LineAction action);
std::string extensionStateTitle(const CameraExtensionState& state);
Line line(CameraUnavailableReason reason, const std::string& displayName);
/// The line of one display's camera by its fact and remembered name; the approval place does not
/// change it.
std::optional<Line> line(const CameraFact& fact, const std::string& displayName);
/// The line of the camera extension.
std::optional<Line> extensionLine(const CameraExtensionState& state, bool administratorApprovalNotGiven,
                                  ApprovalPlace approvalPlace);

std::vector<std::string_view> keys();

} // namespace CameraWording

} // namespace ov
