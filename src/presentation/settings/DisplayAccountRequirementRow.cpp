#include "presentation/settings/DisplayAccountRequirementRow.h"

#include "text/DisplayAccountWording.h"

namespace ov::presentation {

DisplayAccountRequirementRow DisplayAccountRequirementRow::oldAccountRow(OldDisplayAccount oldAccount) {
    DisplayAccountRequirementRow row;
    row.requirement = Requirement::oldAccount;
    row.symbolName = "person.crop.circle.badge.minus";
    row.title = DisplayAccountWording::oldAccountTitle();
    row.caption = DisplayAccountWording::oldAccountCaption();
    if (oldAccount == OldDisplayAccount::deleted) {
        row.state = Met{DisplayAccountWording::oldAccountDeleted()};
    } else {
        row.state = Unmet{DisplayAccountWording::openUsersAndGroupsTitle()};
    }
    return row;
}

std::vector<DisplayAccountRequirementRow>
DisplayAccountRequirementRow::rows(std::optional<bool> fileVaultOn, std::optional<OldDisplayAccount> oldAccount,
                                   SettingsAppStyle settingsApp) {
    std::vector<DisplayAccountRequirementRow> rows;
    DisplayAccountRequirementRow fileVault;
    fileVault.requirement = Requirement::fileVault;
    fileVault.symbolName = "lock";
    fileVault.title = DisplayAccountWording::fileVaultTitle();
    fileVault.caption = DisplayAccountWording::fileVaultCaption(fileVaultOn);
    if (!fileVaultOn) {
        fileVault.state = Unread{};
    } else if (*fileVaultOn) {
        fileVault.state = Unmet{DisplayAccountWording::turnOffFileVaultTitle(settingsApp)};
    } else {
        fileVault.state = Met{DisplayAccountWording::fileVaultOff()};
    }
    rows.push_back(std::move(fileVault));
    if (oldAccount) {
        rows.push_back(oldAccountRow(*oldAccount));
    }
    return rows;
}

} // namespace ov::presentation
