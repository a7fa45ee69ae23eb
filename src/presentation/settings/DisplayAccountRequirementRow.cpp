/*
 * Builds the rows for the conditions of a Display account, each with finished texts and a state
 * that says whether a button is needed. The disk encryption row comes first, and oldAccountRow()
 * supplies the second one; it can also be called alone where only that row is wanted.
 */
#include "presentation/settings/DisplayAccountRequirementRow.h"

#include "text/DisplayAccountWording.h"

namespace ov::presentation {

DisplayAccountRequirementRow DisplayAccountRequirementRow::oldAccountRow(OldDisplayAccount oldAccount) {
    DisplayAccountRequirementRow row;
    row.requirement = Requirement::oldAccount;
    row.symbolName = "person.crop.circle.badge.minus";
    row.title = DisplayAccountWording::oldAccountTitle();
    row.caption = DisplayAccountWording::oldAccountCaption();
    // Every value other than deleted counts as unmet and gets the button.
    if (oldAccount == OldDisplayAccount::deleted) {
        row.state = Met{DisplayAccountWording::oldAccountDeleted()};
    } else {
        row.state = Unmet{DisplayAccountWording::openUsersAndGroupsTitle()};
    }
    return row;
}

std::vector<DisplayAccountRequirementRow>
DisplayAccountRequirementRow::rows(std::optional<bool> diskEncryptionOn, std::optional<OldDisplayAccount> oldAccount,
                                   SettingsAppStyle settingsApp) {
    std::vector<DisplayAccountRequirementRow> rows;
    DisplayAccountRequirementRow diskEncryption;
    diskEncryption.requirement = Requirement::diskEncryption;
    diskEncryption.symbolName = "lock";
    diskEncryption.title = DisplayAccountWording::diskEncryptionTitle();
    diskEncryption.caption = DisplayAccountWording::diskEncryptionCaption(diskEncryptionOn);
    // The empty case must be tested before the value is read. The sense is inverted: true
    // (encryption on) is Unmet, false is Met, and no value is Unread.
    if (!diskEncryptionOn) {
        diskEncryption.state = Unread{};
    } else if (*diskEncryptionOn) {
        diskEncryption.state = Unmet{DisplayAccountWording::turnOffDiskEncryptionTitle(settingsApp)};
    } else {
        diskEncryption.state = Met{DisplayAccountWording::diskEncryptionOff()};
    }
    rows.push_back(std::move(diskEncryption));
    if (oldAccount) {
        rows.push_back(oldAccountRow(*oldAccount));
    }
    return rows;
}

} // namespace ov::presentation
