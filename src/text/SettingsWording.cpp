/*
 * Gives the settings window its words by turning keys, and states such as a role, a tab or a held
 * login entry, into catalog text. Plain titles pass through one small lookup helper, while
 * sentences with a name, place or folder in them go through the catalog's format call. The three
 * questions that name connected computers share one helper, which picks the sentence by how many
 * there are. Some words are borrowed from other groups of the catalog or from the common and
 * onboarding wording, so changing those entries changes the settings too. No text is stored
 * between calls.
 */
#include "text/SettingsWording.h"

#include "core/peer/PeerNameCleaning.h"
#include "text/CommonWording.h"
#include "text/OnboardingWording.h"
#include "text/TextCatalog.h"

namespace ov {

// Each row ties the name used in code to the catalog key that holds the text. The two need not
// match: moveToInstalledPlace reads "settings.moveToApplications", and
// displayAccountDiskEncryption reads "settings.displayAccountFileVault". Renaming the left side
// touches only code, but changing the string on the right makes the lookup ask for another catalog
// entry.
#define OV_SETTINGS_WORDING_KEYS(X)                                                                          \
    X(general, "settings.general")                                                                           \
    X(windowTitle, "settings.windowTitle")                                                                   \
    X(connection, "settings.connection")                                                                     \
    X(remote, "settings.remote")                                                                             \
    X(permissions, "settings.permissions")                                                                   \
    X(toolbox, "settings.toolbox")                                                                           \
    X(advanced, "settings.advanced")                                                                         \
    X(about, "settings.about")                                                                               \
    X(roleComputer, "role.computer")                                                                         \
    X(roleDisplay, "role.display")                                                                           \
    X(useMacAs, "settings.useMacAs")                                                                         \
    X(useMacAsComputerCaption, "settings.useMacAsComputerCaption")                                           \
    X(useMacAsDisplayCaption, "settings.useMacAsDisplayCaption")                                             \
    X(openAtLogin, "settings.openAtLogin")                                                                   \
    X(loginItemsHelp, "settings.loginItemsHelp")                                                             \
    X(loginItemNeedsInstalledPlace, "settings.loginItemNeedsApplications")                                     \
    X(moveToInstalledPlace, "settings.moveToApplications")                                                     \
    X(loginItemNeedsApproval, "settings.loginItemNeedsApproval")                                             \
    X(showAutostartFolder, "settings.showAutostartFolder")                                                   \
    X(loginItemNotTurnedOn, "settings.loginItemNotTurnedOn")                                                 \
    X(loginItemNotTurnedOff, "settings.loginItemNotTurnedOff")                                               \
    X(loginEntryOwned, "settings.loginEntryOwned")                                                           \
    X(loginEntryLinksAway, "settings.loginEntryLinksAway")                                                   \
    X(loginEntryLoop, "settings.loginEntryLoop")                                                             \
    X(autostartFolderNotShown, "settings.autostartFolderNotShown")                                           \
    X(autostartFolder, "settings.autostartFolder")                                                           \
    X(moveCopyOpen, "settings.moveCopyOpen")                                                                 \
    X(moveNotCopied, "settings.moveNotCopied")                                                               \
    X(moveNotReopened, "settings.moveNotReopened")                                                           \
    X(reopenNeeded, "settings.reopenNeeded")                                                                 \
    X(reopen, "settings.reopen")                                                                             \
    X(showInMenuBar, "settings.showInMenuBar")                                                               \
    X(resolution, "settings.resolution")                                                                     \
    X(sizeHere, "settings.sizeHere")                                                                         \
    X(addDisplay, "settings.addDisplay")                                                                     \
    X(forgetDisplay, "settings.forgetDisplay")                                                               \
    X(forgetTitle, "settings.forgetTitle")                                                                   \
    X(forgetMessage, "settings.forgetMessage")                                                               \
    X(preferThunderbolt, "settings.preferThunderbolt")                                                       \
    X(preferThunderboltCaption, "settings.preferThunderboltCaption")                                         \
    X(allowNetwork, "settings.allowNetwork")                                                                 \
    X(allowNetworkCaption, "settings.allowNetworkCaption")                                                   \
    X(allowWiFi, "settings.allowWiFi")                                                                       \
    X(allowWiFiCaption, "settings.allowWiFiCaption")                                                         \
    X(roleSwitchTitle, "settings.roleSwitchTitle")                                                           \
    X(roleSwitchOne, "settings.roleSwitchOne")                                                               \
    X(roleSwitchTwo, "settings.roleSwitchTwo")                                                               \
    X(roleSwitchMany, "settings.roleSwitchMany")                                                             \
    X(moveQuestionTitle, "settings.moveQuestionTitle")                                                       \
    X(moveQuestionOne, "settings.moveQuestionOne")                                                           \
    X(moveQuestionTwo, "settings.moveQuestionTwo")                                                           \
    X(moveQuestionMany, "settings.moveQuestionMany")                                                         \
    X(moveQuestionButton, "settings.moveQuestionButton")                                                     \
    X(moveOfferMessage, "settings.moveOfferMessage")                                                         \
    X(doNotMove, "settings.doNotMove")                                                                       \
    X(doNotAskAgain, "settings.doNotAskAgain")                                                               \
    X(reopenQuestionTitle, "settings.reopenQuestionTitle")                                                   \
    X(reopenQuestionOne, "settings.reopenQuestionOne")                                                       \
    X(reopenQuestionTwo, "settings.reopenQuestionTwo")                                                       \
    X(reopenQuestionMany, "settings.reopenQuestionMany")                                                     \
    X(displayAccountOffer, "settings.displayAccountOffer")                                                   \
    X(setUp, "settings.setUp")                                                                               \
    X(startsAsDisplay, "settings.startsAsDisplay")                                                           \
    X(displayAccountHeader, "settings.displayAccountHeader")                                                 \
    X(displayAccountHereCaption, "settings.displayAccountHereCaption")                                       \
    X(displayAccountOfferCaption, "settings.displayAccountOfferCaption")                                     \
    X(displayAccountReadyCaption, "settings.displayAccountReadyCaption")                                     \
    X(displayAccountDiskEncryption, "settings.displayAccountFileVault")                                      \
    X(displayAccountBroken, "settings.displayAccountBroken")                                                 \
    X(displayAccountBusy, "settings.displayAccountBusy")                                                     \
    X(displayAccountKept, "settings.displayAccountKept")                                                     \
    X(setUpAgain, "settings.setUpAgain")                                                                     \
    X(stopUsing, "settings.stopUsing")                                                                       \
    X(stopTitle, "settings.stopTitle")                                                                       \
    X(stopMessage, "settings.stopMessage")                                                                   \
    X(stopButton, "settings.stopButton")                                                                     \
    X(stopFailed, "settings.stopFailed")                                                                     \
    X(stopAuthorizationPrompt, "settings.stopAuthorizationPrompt")                                           \
    X(openAtLoginDisplayAccount, "settings.openAtLoginDisplayAccount")
// The list becomes the key type SettingsWordingKey here and its macro is dropped right after, so a
// new key has to be added as a row in the list above, with a trailing backslash on every row but
// the last.
OV_TEXT_KEYS(SettingsWordingKey, OV_SETTINGS_WORDING_KEYS)
#undef OV_SETTINGS_WORDING_KEYS

namespace SettingsWording {

namespace {
using Key = SettingsWordingKey;
// The usual way to a text without arguments. Taking a Key rather than a string means a misspelt
// name fails to compile.
std::string text(Key key) { return TextCatalog::own().string(key); }
// For entries that are not rows of the table above, such as "common.forget" or "camera.tabTitle".
// The key is a bare string here, so the compiler cannot notice a typing error in it.
std::string literal(std::string_view key) { return TextCatalog::own().string(key); }

/// The computers a question names, as each named itself: cleaned as a name coming in is, and the
/// words for a computer when nothing readable is left; the first starts the sentence.
std::string connectedComputersMessage(const std::vector<std::string>& names, Key one, Key two, Key many) {
    // The three keys are the variants of one question. Only the number of names decides between
    // them, so each caller has to pass its own set in the order one, two, many.
    const auto& catalog = TextCatalog::own();
    // A name that is not accepted becomes an empty string, which is then handed to the
    // CommonWording call in place of a name. The index is used unchecked, so the lambda may be
    // called only after the size of names has been tested, as both branches below do.
    const auto cleaned = [&](std::size_t index) { return PeerNameCleaning::accepted(names[index]).value_or(""); };
    if (names.size() == 1) {
        return catalog.format(one, CommonWording::computerNameStart(cleaned(0)));
    }
    // The second name stands inside the sentence, so it takes computerName, while the first takes
    // computerNameStart. Swapping the two calls would put the sentence-start form in the middle.
    if (names.size() == 2) {
        return catalog.format(two, CommonWording::computerNameStart(cleaned(0)),
                              CommonWording::computerName(cleaned(1)));
    }
    // Three names give the "many" text with the count 3, and an empty list gives it with 0. The
    // names are neither read nor cleaned on this path. The cast turns the unsigned size into a
    // signed 64-bit count.
    return catalog.count(many, static_cast<std::int64_t>(names.size()));
}
} // namespace

std::string roleLabel() { return text(Key::useMacAs); }
std::string openAtLoginTitle() { return text(Key::openAtLogin); }
std::string loginItemsHelp() { return text(Key::loginItemsHelp); }
// The place is not written into the catalog sentence but comes from CommonWording, as it does in
// moveOfferMessage, so both texts call it the same.
std::string loginItemNeedsInstalledPlace() {
    return TextCatalog::own().format(Key::loginItemNeedsInstalledPlace, CommonWording::installedPlace());
}
std::string loginItemNeedsApproval() { return text(Key::loginItemNeedsApproval); }
std::string showAutostartFolderTitle() { return text(Key::showAutostartFolder); }
std::string loginItemNotTurnedOn() { return text(Key::loginItemNotTurnedOn); }
std::string loginItemNotTurnedOff() { return text(Key::loginItemNotTurnedOff); }
// Each kind passes different details to its sentence, and their order has to agree with the
// catalog text: the entry and its owner, or the entry, the link's target and then the owner. A new
// kind needs its own case, or it would end up with the link-loop text below.
std::string loginEntryHeld(const LoginEntryHold& held) {
    switch (held.kind) {
    case LoginEntryHold::Kind::ownedByAnotherAccount:
        return TextCatalog::own().format(Key::loginEntryOwned, held.entry, held.owner);
    case LoginEntryHold::Kind::leadsToAnotherAccountsFile:
        return TextCatalog::own().format(Key::loginEntryLinksAway, held.entry, held.target, held.owner);
    // A loop has no final target or owner to name, so this case leaves the switch for the shared
    // return, which uses the entry alone. A value outside the listed kinds ends there as well, so
    // the function returns a text in every case.
    case LoginEntryHold::Kind::linkLoop:
        break;
    }
    return TextCatalog::own().format(Key::loginEntryLoop, held.entry);
}
std::string autostartFolderNotShown() { return text(Key::autostartFolderNotShown); }
std::string autostartFolderDetail(std::string_view folder) {
    // The view is copied into a string of its own before formatting, so the folder passed in need
    // not end with a null character.
    return TextCatalog::own().format(Key::autostartFolder, std::string(folder));
}
std::string moveToInstalledPlaceTitle() { return text(Key::moveToInstalledPlace); }
std::string moveBlockedByOpenCopy() { return text(Key::moveCopyOpen); }
std::string moveNotCopied() { return text(Key::moveNotCopied); }
std::string moveNotReopened() { return text(Key::moveNotReopened); }
std::string reopenNeeded() { return text(Key::reopenNeeded); }
std::string reopenTitle() { return text(Key::reopen); }
std::string showInMenuBarTitle() { return text(Key::showInMenuBar); }
std::string resolutionTitle() { return text(Key::resolution); }
std::string sizeOnlyHereCaption() { return text(Key::sizeHere); }
// The same entry also serves as the name of the display role and as the title of the display tab,
// so a change to "role.display" shows in all three places.
std::string displayPickerLabel() { return text(Key::roleDisplay); }
std::string addDisplayTitle() { return text(Key::addDisplay); }
std::string forgetDisplayTitle() { return text(Key::forgetDisplay); }
std::string forgetConfirmationMessage() { return text(Key::forgetMessage); }
// Taken from the common group rather than from the settings keys, unlike the title and message of
// the same question, which have rows in the table.
std::string forgetButtonTitle() { return literal("common.forget"); }
std::string preferThunderboltTitle() { return text(Key::preferThunderbolt); }
std::string preferThunderboltCaption() { return text(Key::preferThunderboltCaption); }
std::string allowNetworkTitle() { return text(Key::allowNetwork); }
std::string allowNetworkCaption() { return text(Key::allowNetworkCaption); }
std::string allowWiFiTitle() { return text(Key::allowWiFi); }
std::string allowWiFiCaption() { return text(Key::allowWiFiCaption); }
// Borrowed from the speed test's own group of the catalog, so there is no settings key for it.
std::string speedTestTitle() { return literal("speedTest.title"); }
std::string moveQuestionTitle() { return text(Key::moveQuestionTitle); }
std::string moveQuestionButtonTitle() { return text(Key::moveQuestionButton); }
// The offer names the installed place through the same CommonWording call as
// loginItemNeedsInstalledPlace, put into the sentence when the text is asked for.
std::string moveOfferMessage() {
    return TextCatalog::own().format(Key::moveOfferMessage, CommonWording::installedPlace());
}
std::string doNotMoveTitle() { return text(Key::doNotMove); }
std::string doNotAskAgainTitle() { return text(Key::doNotAskAgain); }
std::string reopenQuestionTitle() { return text(Key::reopenQuestionTitle); }
std::string displayAccountOfferTitle() { return text(Key::displayAccountOffer); }
std::string setUpTitle() { return text(Key::setUp); }
std::string startsAsDisplay() { return text(Key::startsAsDisplay); }
std::string displayAccountHeader() { return text(Key::displayAccountHeader); }
std::string displayAccountHereCaption() { return text(Key::displayAccountHereCaption); }
std::string displayAccountOfferCaption() { return text(Key::displayAccountOfferCaption); }
std::string displayAccountReadyCaption() { return text(Key::displayAccountReadyCaption); }
std::string displayAccountDiskEncryption() { return text(Key::displayAccountDiskEncryption); }
std::string displayAccountBroken() { return text(Key::displayAccountBroken); }
std::string displayAccountBusy() { return text(Key::displayAccountBusy); }
std::string displayAccountKept() { return text(Key::displayAccountKept); }
std::string setUpAgainTitle() { return text(Key::setUpAgain); }
std::string stopUsingTitle() { return text(Key::stopUsing); }
std::string stopTitle() { return text(Key::stopTitle); }
std::string stopMessage() { return text(Key::stopMessage); }
std::string stopButtonTitle() { return text(Key::stopButton); }
std::string stopFailed() { return text(Key::stopFailed); }
// The text is returned inside a PrivilegedPrompt, not as a plain string like the other stop texts.
// The wrapping happens here, so callers receive the prompt already in that type.
PrivilegedPrompt stopAuthorizationPrompt() { return PrivilegedPrompt{text(Key::stopAuthorizationPrompt)}; }
std::string openAtLoginDisplayAccount() { return text(Key::openAtLoginDisplayAccount); }

// Tabs draw their titles from several groups of the catalog: most from the settings keys, the
// display tab from the role names, and sound and camera from their own groups. A new tab needs a
// case here, since without one it would be titled as the general tab.
std::string tabTitle(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return text(Key::general);
    case SettingsTab::display: return text(Key::roleDisplay);
    // This is the key that SoundWording::switchTitle reads, so the tab and the sound switch carry
    // the same words.
    case SettingsTab::sound: return literal("sound.switchTitle");
    case SettingsTab::camera: return literal("camera.tabTitle");
    case SettingsTab::connection: return text(Key::connection);
    case SettingsTab::remote: return text(Key::remote);
    case SettingsTab::account: return text(Key::displayAccountHeader);
    case SettingsTab::permissions: return text(Key::permissions);
    case SettingsTab::toolbox: return text(Key::toolbox);
    case SettingsTab::advanced: return text(Key::advanced);
    case SettingsTab::about: return text(Key::about);
    }
    // No listed tab gets here. The return covers a value outside the enumeration, so that even
    // then the window has a title.
    return text(Key::general);
}

// The tab's title is the first argument and the program's name the second. For the camera tab, the
// text of "camera.tabTitle" is looked up first and then set into the "settings.windowTitle"
// pattern. The pattern decides what stands between the two, so a separator is changed in the
// catalog and not here.
std::string windowTitle(SettingsTab tab) {
    return TextCatalog::own().format(Key::windowTitle, tabTitle(tab), CommonWording::appName());
}

// Only Role::computer is tested, here and in roleCaption; any other value gets the display's
// words. If a role were added, both functions would have to tell it apart.
std::string roleName(Role role) { return text(role == Role::computer ? Key::roleComputer : Key::roleDisplay); }
std::string roleCaption(Role role) {
    return text(role == Role::computer ? Key::useMacAsComputerCaption : Key::useMacAsDisplayCaption);
}
// The role passed in is the one being switched to, not the current one. Its name comes from
// roleName, so the title uses the same word as the role choice itself.
std::string roleSwitchTitle(Role to) { return TextCatalog::own().format(Key::roleSwitchTitle, roleName(to)); }
// This question and the two for moving and reopening differ only in the keys they hand over.
// Passing "Studio" and "Desk" takes the Two key with both names, while a third computer switches
// to the Many key and its count. A change to how names are chosen or cleaned belongs in the shared
// helper, so the three stay alike.
std::string roleSwitchMessage(const std::vector<std::string>& connectedComputers) {
    return connectedComputersMessage(connectedComputers, Key::roleSwitchOne, Key::roleSwitchTwo, Key::roleSwitchMany);
}
std::string moveQuestionMessage(const std::vector<std::string>& connectedComputers) {
    return connectedComputersMessage(connectedComputers, Key::moveQuestionOne, Key::moveQuestionTwo, Key::moveQuestionMany);
}
std::string reopenQuestionMessage(const std::vector<std::string>& connectedComputers) {
    return connectedComputersMessage(connectedComputers, Key::reopenQuestionOne, Key::reopenQuestionTwo, Key::reopenQuestionMany);
}
// The name goes into the title exactly as passed, without the cleaning that the computer names get
// above, so the caller hands over the form that is to be shown.
std::string forgetConfirmationTitle(const std::string& displayName) {
    return TextCatalog::own().format(Key::forgetTitle, displayName);
}
// Passed straight on to the onboarding wording, so the settings give the same explanation for a
// given reason as that function does.
std::string roleUnavailableReason(const ComputerRoleUnavailableReason& reason) {
    return OnboardingWording::computerRoleUnavailable(reason);
}

// Covers the Key type of this file. Entries fetched by bare string, such as "sound.switchTitle" or
// "speedTest.title", are not rows of its table, and a caller that wants to check those has to get
// them elsewhere.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace SettingsWording

} // namespace ov
