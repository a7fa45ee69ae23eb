#include "text/DisplayAccountWording.h"

#include "text/CommonWording.h"
#include "text/TextCatalog.h"

namespace ov {

#define OV_DISPLAY_ACCOUNT_WORDING_KEYS(X)                                                                   \
    X(title, "displayAccount.title")                                                                         \
    X(message, "displayAccount.message")                                                                     \
    X(checking, "displayAccount.checking")                                                                   \
    X(diskEncryption, "displayAccount.fileVault")                                                            \
    X(diskEncryptionOffCaption, "displayAccount.fileVaultOffCaption")                                        \
    X(oldAccount, "displayAccount.oldAccount")                                                               \
    X(oldAccountCaption, "displayAccount.oldAccountCaption")                                                 \
    X(oldAccountDeleted, "displayAccount.oldAccountDeleted")                                                 \
    X(diskEncryptionTitle, "displayAccount.fileVaultTitle")                                                  \
    X(diskEncryptionCaption, "displayAccount.fileVaultCaption")                                              \
    X(turnOffDiskEncryption, "displayAccount.turnOffFileVault")                                              \
    X(openSecurity12, "displayAccount.openSecurity12")                                                       \
    X(useWhenOpened, "displayAccount.useWhenOpened")                                                         \
    X(useWhenOpenedNote, "displayAccount.useWhenOpenedNote")                                                 \
    X(nameTakenTitle, "displayAccount.nameTakenTitle")                                                       \
    X(nameTakenCaption, "displayAccount.nameTakenCaption")                                                   \
    X(openUsersAndGroups, "displayAccount.openUsersAndGroups")                                               \
    X(moveTitle, "displayAccount.moveTitle")                                                                 \
    X(moveCaption, "displayAccount.moveCaption")                                                             \
    X(uncheckedTitle, "displayAccount.uncheckedTitle")                                                       \
    X(uncheckedCaption, "displayAccount.uncheckedCaption")                                                   \
    X(changesHeading, "displayAccount.changesHeading")                                                       \
    X(changeAccount, "displayAccount.changeAccount")                                                         \
    X(changeAccountCaption, "displayAccount.changeAccountCaption")                                           \
    X(changePower, "displayAccount.changePower")                                                             \
    X(changePowerCaption, "displayAccount.changePowerCaption")                                               \
    X(changeKeyboard, "displayAccount.changeKeyboard")                                                       \
    X(changeKeyboardCaption, "displayAccount.changeKeyboardCaption")                                         \
    X(changeFolder, "displayAccount.changeFolder")                                                           \
    X(changeFolderCaption, "displayAccount.changeFolderCaption")                                             \
    X(changeLogOut, "displayAccount.changeLogOut")                                                           \
    X(changeLogOutCaption, "displayAccount.changeLogOutCaption")                                             \
    X(changeNetwork, "displayAccount.changeNetwork")                                                         \
    X(changeNetworkCaption, "displayAccount.changeNetworkCaption")                                           \
    X(setUpAndRestart, "displayAccount.setUpAndRestart")                                                     \
    X(settingUp, "displayAccount.settingUp")                                                                 \
    X(confirmTitle, "displayAccount.confirmTitle")                                                           \
    X(confirmMessage, "displayAccount.confirmMessage")                                                       \
    X(confirmButton, "displayAccount.confirmButton")                                                         \
    X(restarting, "displayAccount.restarting")                                                               \
    X(failedUndone, "displayAccount.failedUndone")                                                           \
    X(failedAutoLogin, "displayAccount.failedAutoLogin")                                                     \
    X(failedPartly, "displayAccount.failedPartly")                                                           \
    X(failedAccountKept, "displayAccount.failedAccountKept")                                                 \
    X(failedSignature, "displayAccount.failedSignature")                                                     \
    X(authorizationPrompt, "displayAccount.authorizationPrompt")
OV_TEXT_KEYS(DisplayAccountWordingKey, OV_DISPLAY_ACCOUNT_WORDING_KEYS)
#undef OV_DISPLAY_ACCOUNT_WORDING_KEYS

namespace DisplayAccountWording {

namespace {
using Key = DisplayAccountWordingKey;
std::string text(Key key) { return TextCatalog::own().string(key); }

// A change's title sits at this position of the key table and its caption right after it.
constexpr std::size_t firstChangeKey = 22;
Key changeKey(DisplayAccountChange change, std::size_t offset) {
    return static_cast<Key>(firstChangeKey + 2 * static_cast<std::size_t>(change) + offset);
}
} // namespace

std::string title() { return text(Key::title); }
std::string message() { return text(Key::message); }
std::string checking() { return text(Key::checking); }
std::string changesHeading() { return text(Key::changesHeading); }
std::string useWhenOpenedTitle() { return text(Key::useWhenOpened); }
std::string useWhenOpenedNote() { return text(Key::useWhenOpenedNote); }
std::string openUsersAndGroupsTitle() { return text(Key::openUsersAndGroups); }
std::string uncheckedTitle() { return text(Key::uncheckedTitle); }
std::string setUpAndRestartTitle() { return text(Key::setUpAndRestart); }
std::string settingUp() { return text(Key::settingUp); }
std::string restarting() { return text(Key::restarting); }
std::string confirmTitle() { return text(Key::confirmTitle); }
std::string confirmMessage() { return text(Key::confirmMessage); }
std::string confirmButtonTitle() { return text(Key::confirmButton); }
std::string diskEncryptionTitle() { return text(Key::diskEncryption); }
std::string diskEncryptionOff() { return TextCatalog::own().string(std::string_view("common.off")); }
std::string diskEncryptionCaption(std::optional<bool> isOn) {
    return text(isOn == false ? Key::diskEncryptionOffCaption : Key::diskEncryptionCaption);
}
std::string turnOffDiskEncryptionTitle(SettingsAppStyle settingsApp) {
    return text(settingsApp == SettingsAppStyle::systemSettings ? Key::turnOffDiskEncryption : Key::openSecurity12);
}
std::string oldAccountTitle() { return text(Key::oldAccount); }
std::string oldAccountCaption() { return text(Key::oldAccountCaption); }
std::string oldAccountDeleted() { return text(Key::oldAccountDeleted); }

std::string blockerTitle(DisplayAccountBlocker blocker) {
    switch (blocker) {
    case DisplayAccountBlocker::diskEncryptionOn: return text(Key::diskEncryptionTitle);
    case DisplayAccountBlocker::oldAccount: return text(Key::oldAccount);
    case DisplayAccountBlocker::nameTaken: return text(Key::nameTakenTitle);
    case DisplayAccountBlocker::notInInstalledPlace: return text(Key::moveTitle);
    case DisplayAccountBlocker::unreadable:
    case DisplayAccountBlocker::recordUnreadable:
    case DisplayAccountBlocker::recordUntrusted: return text(Key::uncheckedTitle);
    }
    return text(Key::uncheckedTitle);
}

std::string blockerCaption(DisplayAccountBlocker blocker) {
    switch (blocker) {
    case DisplayAccountBlocker::diskEncryptionOn: return text(Key::diskEncryptionCaption);
    case DisplayAccountBlocker::oldAccount: return text(Key::oldAccountCaption);
    case DisplayAccountBlocker::nameTaken: return text(Key::nameTakenCaption);
    case DisplayAccountBlocker::notInInstalledPlace:
        return TextCatalog::own().format(Key::moveCaption, CommonWording::installedPlace());
    case DisplayAccountBlocker::unreadable:
    case DisplayAccountBlocker::recordUnreadable:
    case DisplayAccountBlocker::recordUntrusted: return text(Key::uncheckedCaption);
    }
    return text(Key::uncheckedCaption);
}

std::string changeTitle(DisplayAccountChange change) { return text(changeKey(change, 0)); }
std::string changeCaption(DisplayAccountChange change) { return text(changeKey(change, 1)); }

std::optional<std::string> failure(DisplayAccountChangeFailure failure) {
    switch (failure) {
    case DisplayAccountChangeFailure::cancelled: return std::nullopt;
    case DisplayAccountChangeFailure::autoLoginRefused: return text(Key::failedAutoLogin);
    case DisplayAccountChangeFailure::failedAndUndone: return text(Key::failedUndone);
    case DisplayAccountChangeFailure::failedPartly: return text(Key::failedPartly);
    case DisplayAccountChangeFailure::accountKept: return text(Key::failedAccountKept);
    case DisplayAccountChangeFailure::damaged: return text(Key::failedSignature);
    }
    return std::nullopt;
}

PrivilegedPrompt authorizationPrompt() { return PrivilegedPrompt{text(Key::authorizationPrompt)}; }

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace DisplayAccountWording

} // namespace ov
