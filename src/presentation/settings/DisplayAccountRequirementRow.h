#pragma once

#include "application/settings/PermissionsSettingsSnapshot.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::presentation {

/// One condition a Display account needs (disk encryption off, no earlier Display account left
/// behind), as the Permissions tab and the General tab's Display account row show it. Pure.
struct DisplayAccountRequirementRow {
    enum class Requirement { diskEncryption, oldAccount };

    /// The condition holds; `text` says so.
    struct Met {
        std::string text;
        friend bool operator==(const Met&, const Met&) = default;
    };
    /// The condition does not hold; a button titled `actionTitle` fixes it.
    struct Unmet {
        std::string actionTitle;
        friend bool operator==(const Unmet&, const Unmet&) = default;
    };
    /// The fact has not been read yet.
    struct Unread {
        friend bool operator==(const Unread&, const Unread&) = default;
    };
    using State = std::variant<Met, Unmet, Unread>;

    Requirement requirement = Requirement::diskEncryption;
    std::string symbolName;
    std::string title;
    std::string caption;
    State state = Unread{};

    /// The disk-encryption row always, then the old-account row when there is an old account.
    static std::vector<DisplayAccountRequirementRow>
    rows(std::optional<bool> diskEncryptionOn, std::optional<OldDisplayAccount> oldAccount, SettingsAppStyle settingsApp);
    static DisplayAccountRequirementRow oldAccountRow(OldDisplayAccount oldAccount);

    friend bool operator==(const DisplayAccountRequirementRow&, const DisplayAccountRequirementRow&) = default;
};

} // namespace ov::presentation
