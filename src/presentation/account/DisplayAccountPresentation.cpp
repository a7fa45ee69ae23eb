#include "presentation/account/DisplayAccountPresentation.h"

#include "text/DisplayAccountWording.h"

namespace ov::presentation {

std::vector<DisplayAccountRequirementRow> DisplayAccountRequirementRow::rows(std::optional<bool> fileVaultOn,
                                                                             std::optional<OldDisplayAccount> oldAccount,
                                                                             SettingsAppStyle settingsApp) {
    std::vector<DisplayAccountRequirementRow> rows;
    DisplayAccountRequirementRow fileVault{Requirement::fileVault, DisplayAccountSymbol::fileVault,
                                           DisplayAccountWording::fileVaultTitle(),
                                           DisplayAccountWording::fileVaultCaption(fileVaultOn), Unread{}};
    if (fileVaultOn) {
        if (*fileVaultOn) {
            fileVault.state = Unmet{DisplayAccountWording::turnOffFileVaultTitle(settingsApp)};
        } else {
            fileVault.state = Met{DisplayAccountWording::fileVaultOff()};
        }
    }
    rows.push_back(std::move(fileVault));
    if (oldAccount) {
        rows.push_back({Requirement::oldAccount, DisplayAccountSymbol::oldAccount, DisplayAccountWording::oldAccountTitle(),
                        DisplayAccountWording::oldAccountCaption(),
                        *oldAccount == OldDisplayAccount::deleted
                            ? decltype(fileVault.state)(Met{DisplayAccountWording::oldAccountDeleted()})
                            : decltype(fileVault.state)(Unmet{DisplayAccountWording::openUsersAndGroupsTitle()})});
    }
    return rows;
}

const char* DisplayAccountSymbol::change(DisplayAccountChange change) noexcept {
    switch (change) {
    case DisplayAccountChange::account:
        return "person.badge.plus";
    case DisplayAccountChange::powerFailureRestart:
        return "power";
    case DisplayAccountChange::keyboardSetup:
        return "keyboard";
    case DisplayAccountChange::applicationFolder:
        return "folder";
    case DisplayAccountChange::logOut:
        return "rectangle.portrait.and.arrow.right";
    case DisplayAccountChange::localNetworkQuestion:
        return "network";
    }
    return "questionmark.circle";
}

} // namespace ov::presentation
