#pragma once

#include "application/settings/PermissionsSettingsSnapshot.h"
#include "core/account/DisplayAccountStatus.h"
#include "presentation/onboarding/OnboardingIntent.h"
#include "presentation/settings/DisplayAccountRequirementRow.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// How a Display account set-up is described to the user: whether this machine is ready for one
// (`DisplayAccountRequirementRow`, shared with the settings), the symbols of its rows and of the
// changes a set-up makes, and a whole set-up page.
namespace ov::presentation {

namespace DisplayAccountSymbol {
inline constexpr const char* diskEncryption = "lock";
inline constexpr const char* oldAccount = "person.crop.circle.badge.minus";
inline constexpr const char* nameTaken = "person.2";
inline constexpr const char* notInInstalledPlace = "folder.badge.questionmark";
inline constexpr const char* unreadable = "questionmark.circle";
/// The symbol of a system change a set-up makes.
const char* change(DisplayAccountChange change) noexcept;
} // namespace DisplayAccountSymbol

enum class DisplayAccountIntent { setUp, turnOffDiskEncryption, openUsersAndGroups, moveToInstalledPlace, useWhenOpenedInstead, tryAgain };

/// A whole Display account set-up page: the rows to attend to, the changes, a status line and the
/// buttons, each sending a `DisplayAccountIntent`.
struct DisplayAccountPresentation {
    struct Row {
        std::string symbolName;
        std::string title;
        std::string caption;
        std::optional<OnboardingAction<DisplayAccountIntent>> action;
        std::optional<std::string> granted;
        bool checked = false;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct StatusLine {
        std::string text;
        bool showsProgress = false;
        std::optional<OnboardingAction<DisplayAccountIntent>> retry;
        friend bool operator==(const StatusLine&, const StatusLine&) = default;
    };

    std::vector<Row> attention;
    std::optional<OnboardingAction<DisplayAccountIntent>> whenOpened;
    std::vector<Row> changes;
    std::optional<StatusLine> status;
    OnboardingAction<DisplayAccountIntent> primary;
    /// The back button is unavailable while true.
    bool locksBack = false;

    friend bool operator==(const DisplayAccountPresentation&, const DisplayAccountPresentation&) = default;
};

} // namespace ov::presentation
