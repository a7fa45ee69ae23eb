/*
 * Builds the texts of remote access from a phone or pad: clipboard, computer list, controls, first
 * run, keyboard row, pairing, settings, status and viewer. Each of these has its own namespace and
 * its own enum of catalog keys, generated from the lists below. The functions share a few helpers
 * that look a key up, fill values into its text or choose between phone and pad. Words that
 * another namespace owns are taken through its functions or by the literal key, so a key string
 * changed here may also have to change where it is written out. No text is kept between calls.
 */
#include "text/RemoteAccessWording.h"

#include "text/AttentionWording.h"
#include "text/CommonWording.h"
#include "text/TextCatalog.h"
#include "text/TouchDeviceWording.h"
#include "text/ValueFormat.h"

namespace ov {

// The enumerator and its string need not match: pasteAlertTitle stands for
// remote.clipboard.pasteAlert.title. The code below uses the enumerator and the catalog is asked
// for the string, so an enumerator can be renamed without touching the catalog, but a string
// cannot.
#define OV_REMOTE_CLIPBOARD_WORDING_KEYS(X)                                                              \
    X(title, "remote.clipboard.title")                                                                    \
    X(footer, "remote.clipboard.footer")                                                                  \
    X(pasteAlertTitle, "remote.clipboard.pasteAlert.title")                                               \
    X(pasteAlertMessage, "remote.clipboard.pasteAlert.message")                                           \
    X(denied, "remote.clipboard.denied")                                                                  \
    X(settingsFooter, "remote.clipboard.settingsFooter")                                                  \
    X(tooLarge, "remote.clipboard.tooLarge")
// The list is handed over here and undefined right after, so its macro name is gone before the
// next list starts. The enum named here becomes Key inside RemoteClipboardWording, and the lists
// that follow work the same way.
OV_TEXT_KEYS(RemoteClipboardWordingKey, OV_REMOTE_CLIPBOARD_WORDING_KEYS)
#undef OV_REMOTE_CLIPBOARD_WORDING_KEYS

#define OV_REMOTE_COMPUTERS_WORDING_KEYS(X)                                                              \
    X(title, "remote.computers.title")                                                                    \
    X(onThisNetwork, "remote.computers.onThisNetwork")                                                    \
    X(added, "remote.computers.added")                                                                    \
    X(rename, "remote.computers.rename")                                                                  \
    X(removeBodyPhone, "remote.computers.removeBodyPhone")                                                \
    X(removeBodyPad, "remote.computers.removeBodyPad")                                                    \
    X(addComputer, "remote.computers.addComputer")                                                        \
    X(newGroup, "remote.computers.newGroup")                                                              \
    X(groupName, "remote.computers.groupName")                                                            \
    X(renameGroup, "remote.computers.renameGroup")                                                        \
    X(deleteGroup, "remote.computers.deleteGroup")                                                        \
    X(deleteGroupBody, "remote.computers.deleteGroupBody")                                                \
    X(moveToGroup, "remote.computers.moveToGroup")                                                        \
    X(moveToGroupAction, "remote.computers.moveToGroupAction")                                            \
    X(removeFromGroup, "remote.computers.removeFromGroup")                                                \
    X(localNetworkHint, "remote.computers.localNetworkHint")
OV_TEXT_KEYS(RemoteComputersWordingKey, OV_REMOTE_COMPUTERS_WORDING_KEYS)
#undef OV_REMOTE_COMPUTERS_WORDING_KEYS

#define OV_REMOTE_CONTROLS_WORDING_KEYS(X)                                                               \
    X(fitToScreen, "remote.controls.fitToScreen")                                                         \
    X(pointer, "remote.controls.pointer")                                                                 \
    X(viewOnly, "remote.controls.viewOnly")                                                               \
    X(cameraSetUp, "remote.controls.cameraSetUp")
OV_TEXT_KEYS(RemoteControlsWordingKey, OV_REMOTE_CONTROLS_WORDING_KEYS)
#undef OV_REMOTE_CONTROLS_WORDING_KEYS

#define OV_REMOTE_FIRST_RUN_WORDING_KEYS(X)                                                              \
    X(appName, "remote.appName")                                                                          \
    X(welcomeTitle, "remote.firstRun.welcomeTitle")                                                       \
    X(welcomeBodyPhone, "remote.firstRun.welcomeBodyPhone")                                               \
    X(welcomeBodyPad, "remote.firstRun.welcomeBodyPad")                                                   \
    X(setupTitle, "remote.firstRun.setupTitle")                                                           \
    X(setupBody, "remote.firstRun.setupBody")                                                             \
    X(macLink, "remote.firstRun.macLink")                                                                 \
    X(pcLink, "remote.firstRun.pcLink")                                                                   \
    X(addTitle, "remote.firstRun.addTitle")                                                               \
    X(addBodyPhone, "remote.firstRun.addBodyPhone")                                                       \
    X(addBodyPad, "remote.firstRun.addBodyPad")                                                           \
    X(scanCode, "remote.firstRun.scanCode")                                                               \
    X(cameraOff, "remote.firstRun.cameraOff")
OV_TEXT_KEYS(RemoteFirstRunWordingKey, OV_REMOTE_FIRST_RUN_WORDING_KEYS)
#undef OV_REMOTE_FIRST_RUN_WORDING_KEYS

#define OV_REMOTE_KEYBOARD_WORDING_KEYS(X)                                                               \
    X(escape, "remote.key.escape")                                                                        \
    X(tab, "remote.key.tab")                                                                              \
    X(functionKey, "remote.key.function")                                                                 \
    X(functionNumber, "remote.key.functionNumber")                                                        \
    X(controlMac, "remote.key.controlMac")                                                                \
    X(optionMac, "remote.key.optionMac")                                                                  \
    X(commandMac, "remote.key.commandMac")                                                                \
    X(shiftMac, "remote.key.shiftMac")                                                                    \
    X(controlWindows, "remote.key.controlWindows")                                                        \
    X(altWindows, "remote.key.altWindows")                                                                \
    X(windowsKey, "remote.key.windowsKey")                                                                \
    X(shiftWindows, "remote.key.shiftWindows")                                                            \
    X(arrowLeft, "remote.key.arrowLeft")                                                                  \
    X(arrowRight, "remote.key.arrowRight")                                                                \
    X(arrowUp, "remote.key.arrowUp")                                                                      \
    X(arrowDown, "remote.key.arrowDown")                                                                  \
    X(home, "remote.key.home")                                                                            \
    X(endKey, "remote.key.end")                                                                           \
    X(pageUp, "remote.key.pageUp")                                                                        \
    X(pageDown, "remote.key.pageDown")                                                                    \
    X(forwardDeleteMac, "remote.key.forwardDeleteMac")                                                    \
    X(forwardDeleteWindows, "remote.key.forwardDeleteWindows")                                            \
    X(controlName, "remote.key.controlName")                                                              \
    X(optionName, "remote.key.optionName")                                                                \
    X(commandName, "remote.key.commandName")                                                              \
    X(windowsName, "remote.key.windowsName")                                                              \
    X(shiftName, "remote.key.shiftName")                                                                  \
    X(forwardDeleteName, "remote.key.forwardDeleteName")                                                  \
    X(hideKeyboard, "remote.key.hideKeyboard")
OV_TEXT_KEYS(RemoteKeyboardWordingKey, OV_REMOTE_KEYBOARD_WORDING_KEYS)
#undef OV_REMOTE_KEYBOARD_WORDING_KEYS

#define OV_REMOTE_PAIRING_WORDING_KEYS(X)                                                                \
    X(deviceNamePhone, "remote.pairing.deviceNamePhone")                                                  \
    X(deviceNamePad, "remote.pairing.deviceNamePad")                                                      \
    X(linkTitle, "remote.pairing.linkTitle")                                                              \
    X(linkBody, "remote.pairing.linkBody")                                                                \
    X(addNamed, "remote.pairing.addNamed")                                                                \
    X(confirmMac, "remote.pairing.confirmMac")                                                            \
    X(confirmWindows, "remote.pairing.confirmWindows")                                                    \
    X(sameNameBody, "remote.pairing.sameNameBody")                                                        \
    X(digitsTitle, "remote.pairing.digitsTitle")                                                          \
    X(readyTitle, "remote.pairing.readyTitle")                                                            \
    X(unreachablePhone, "remote.pairing.unreachablePhone")                                                \
    X(unreachablePad, "remote.pairing.unreachablePad")                                                    \
    X(removeNamed, "remote.pairing.removeNamed")
OV_TEXT_KEYS(RemotePairingWordingKey, OV_REMOTE_PAIRING_WORDING_KEYS)
#undef OV_REMOTE_PAIRING_WORDING_KEYS

#define OV_REMOTE_SETTINGS_WORDING_KEYS(X)                                                               \
    X(face, "remote.settings.faceID")                                                                     \
    X(fingerprint, "remote.settings.touchID")                                                             \
    X(iris, "remote.settings.opticID")                                                                    \
    X(passcode, "remote.settings.passcode")                                                               \
    X(requireOwnerCheck, "remote.settings.requireOwnerCheck")                                             \
    X(connectReason, "remote.settings.connectReason")                                                     \
    X(protectionReason, "remote.settings.protectionReason")                                               \
    X(noPasscodePhone, "remote.settings.noPasscodePhone")                                                 \
    X(noPasscodePad, "remote.settings.noPasscodePad")                                                     \
    X(allowPasscode, "remote.settings.allowPasscode")                                                     \
    X(allowPasscodeFooterPhone, "remote.settings.allowPasscodeFooterPhone")                               \
    X(allowPasscodeFooterPad, "remote.settings.allowPasscodeFooterPad")                                   \
    X(pointerAndTouch, "remote.settings.pointerAndTouch")                                                 \
    X(pinchZooms, "remote.settings.pinchZooms")                                                           \
    X(pinchThisScreen, "remote.settings.pinchThisScreen")                                                 \
    X(pinchComputer, "remote.settings.pinchComputer")                                                     \
    X(followPointer, "remote.settings.followPointer")                                                     \
    X(defaultQuality, "remote.settings.defaultQuality")                                                   \
    X(showStatistics, "remote.settings.showStatistics")                                                   \
    X(connectionDetails, "remote.settings.connectionDetails")                                             \
    X(path, "remote.settings.path")                                                                       \
    X(pathSameNetwork, "remote.settings.pathSameNetwork")                                                 \
    X(pathInternetIPv6, "remote.settings.pathInternetIPv6")                                               \
    X(pathMappedPort, "remote.settings.pathMappedPort")                                                   \
    X(pathInternetIPv4, "remote.settings.pathInternetIPv4")                                               \
    X(pathRelay, "remote.settings.pathRelay")                                                             \
    X(latency, "remote.settings.latency")                                                                 \
    X(privacy, "remote.settings.privacy")                                                                 \
    X(gestureOneFingerDrag, "remote.settings.gestureOneFingerDrag")                                       \
    X(gestureHoldAndDrag, "remote.settings.gestureHoldAndDrag")                                           \
    X(gestureSwipeSideways, "remote.settings.gestureSwipeSideways")                                       \
    X(gestureSwipeUp, "remote.settings.gestureSwipeUp")                                                   \
    X(gestureTwoFingerDragZoomed, "remote.settings.gestureTwoFingerDragZoomed")                           \
    X(gestureDoubleTapViewOnly, "remote.settings.gestureDoubleTapViewOnly")                               \
    X(resultMovePicture, "remote.settings.resultMovePicture")                                             \
    X(resultZoom, "remote.settings.resultZoom")                                                           \
    X(resultMovePointer, "remote.settings.resultMovePointer")                                             \
    X(resultChangeScreen, "remote.settings.resultChangeScreen")                                           \
    X(cameraFooter, "remote.settings.cameraFooter")                                                       \
    X(microphoneFooter, "remote.settings.microphoneFooter")                                               \
    X(microphoneNoPC, "remote.settings.microphoneNoPC")
OV_TEXT_KEYS(RemoteSettingsWordingKey, OV_REMOTE_SETTINGS_WORDING_KEYS)
#undef OV_REMOTE_SETTINGS_WORDING_KEYS

#define OV_REMOTE_STATUS_WORDING_KEYS(X)                                                                 \
    X(offlineTitle, "remote.status.offlineTitle")                                                         \
    X(offlineBody, "remote.status.offlineBody")                                                           \
    X(accessOffTitle, "remote.status.accessOffTitle")                                                     \
    X(accessOffBody, "remote.status.accessOffBody")                                                       \
    X(removedTitlePhone, "remote.status.removedTitlePhone")                                               \
    X(removedTitlePad, "remote.status.removedTitlePad")                                                   \
    X(removedBody, "remote.status.removedBody")                                                           \
    X(removeComputer, "remote.status.removeComputer")                                                     \
    X(cannotConnectTitle, "remote.status.cannotConnectTitle")                                             \
    X(cannotConnectBodyPhone, "remote.status.cannotConnectBodyPhone")                                     \
    X(cannotConnectBodyPad, "remote.status.cannotConnectBodyPad")                                         \
    X(networkTitle, "remote.status.networkTitle")                                                         \
    X(networkBody, "remote.status.networkBody")                                                           \
    X(updatePhone, "remote.status.updatePhone")                                                           \
    X(updatePad, "remote.status.updatePad")                                                               \
    X(lockedTitle, "remote.status.lockedTitle")                                                           \
    X(lockedBody, "remote.status.lockedBody")                                                             \
    X(noScreen, "remote.status.noScreen")                                                                 \
    X(endedTitle, "remote.status.endedTitle")                                                             \
    X(endedBodyPhone, "remote.status.endedBodyPhone")                                                     \
    X(endedBodyPad, "remote.status.endedBodyPad")                                                         \
    X(pictureFailedTitle, "remote.status.pictureFailedTitle")                                             \
    X(pictureFailedBody, "remote.status.pictureFailedBody")                                               \
    X(codeExpired, "remote.status.codeExpired")                                                           \
    X(codeUsed, "remote.status.codeUsed")                                                                 \
    X(newCode, "remote.status.newCode")                                                                   \
    X(differentComputerTitle, "remote.status.differentComputerTitle")                                     \
    X(differentComputerBody, "remote.status.differentComputerBody")                                       \
    X(soundPaused, "remote.status.soundPaused")
OV_TEXT_KEYS(RemoteStatusWordingKey, OV_REMOTE_STATUS_WORDING_KEYS)
#undef OV_REMOTE_STATUS_WORDING_KEYS

#define OV_REMOTE_VIEWER_WORDING_KEYS(X)                                                                 \
    X(connectedOnThisNetwork, "remote.viewer.connectedOnThisNetwork")                                     \
    X(connectedOverInternet, "remote.viewer.connectedOverInternet")                                       \
    X(overInternet, "remote.viewer.overInternet")                                                         \
    X(gestureHint, "remote.viewer.gestureHint")                                                           \
    X(screenPosition, "remote.viewer.screenPosition")                                                     \
    X(allScreens, "remote.viewer.allScreens")                                                             \
    X(screens, "remote.viewer.screens")                                                                   \
    X(nextScreen, "remote.viewer.nextScreen")                                                             \
    X(previousScreen, "remote.viewer.previousScreen")                                                     \
    X(zoomHint, "remote.viewer.zoomHint")                                                                 \
    X(allScreensHint, "remote.viewer.allScreensHint")
OV_TEXT_KEYS(RemoteViewerWordingKey, OV_REMOTE_VIEWER_WORDING_KEYS)
#undef OV_REMOTE_VIEWER_WORDING_KEYS

namespace {
// The shared helpers carry a prefix because the namespaces below define short names of their own.
// A helper called text, for example, would be hidden inside RemoteStatusWording by that
// namespace's own text function.
const TextCatalog& remoteCatalog() { return TextCatalog::own(); }
// Looks up a text that needs no values. K is deduced from the argument, so the one helper serves
// the enums of all nine lists.
template <TextKey K>
std::string remoteText(K key) { return remoteCatalog().string(key); }
// Takes the key as a string, for keys that belong to another list or are chosen at run time. No
// enumerator stands behind such a literal, so a misspelled one still compiles and shows only when
// the text is looked up.
std::string remoteLiteral(std::string_view key) { return remoteCatalog().string(key); }
// Looks up a text with places for values and fills them in. The values are handed over in the
// order of the arguments, so that order has to agree with the text in the catalog. At least one
// value is required, because the array below cannot be declared with an empty list in standard
// C++.
template <class... Texts>
std::string remoteFill(std::string_view key, Texts&&... texts) {
    // Makes a string of each value first. Temporaries, such as a formatted number, are moved in
    // and named strings are copied. The array lives until the function returns, so it is still
    // there for the whole of the fill call.
    const std::string arguments[] = {std::string(std::forward<Texts>(texts))...};
    return remoteCatalog().fill(key, arguments);
}
// Chooses between the phone and the pad text, then looks up just the chosen one. Both keys must
// come from the same enum, since K is deduced from both. The text is returned unfilled, so a
// variant that has a place for a value must instead pass its chosen key to remoteFill, as
// allowPasscodeFooter does.
template <TextKey K>
std::string remoteVariant(DeviceKind device, K phone, K pad) {
    return remoteLiteral(TouchDeviceWords::variant(device, rawValue(phone), rawValue(pad)));
}
// Every path but the same network goes over the internet, relayed or not.
bool remoteIsLocal(RemotePathKind path) { return path == RemotePathKind::sameNetwork; }
} // namespace

namespace RemoteClipboardWording {

namespace {
using Key = RemoteClipboardWordingKey;
} // namespace

// Key is an alias inside this namespace for RemoteClipboardWordingKey. Each namespace below sets
// its own, so Key::title here and Key::title in RemoteComputersWording are different catalog keys.
std::string title() { return remoteText(Key::title); }
std::string pasteAlertTitle() { return remoteText(Key::pasteAlertTitle); }
std::string pasteAlertMessage() { return remoteText(Key::pasteAlertMessage); }
// The name may be absent. nameOrYourComputer settles which words stand in for it, so the text gets
// exactly one value either way. The denied and tooLarge texts are built in the same way.
std::string footer(const std::optional<std::string>& computerName) {
    return remoteFill(rawValue(Key::footer), TouchDeviceWords::nameOrYourComputer(computerName));
}
std::string denied(const std::optional<std::string>& computerName) {
    return remoteFill(rawValue(Key::denied), TouchDeviceWords::nameOrYourComputer(computerName));
}
std::string tooLarge(const std::optional<std::string>& computerName) {
    return remoteFill(rawValue(Key::tooLarge), TouchDeviceWords::nameOrYourComputer(computerName));
}
// No computer is passed in here, so the place for a name takes the text under common.yourComputer.
std::string settingsFooter() { return remoteFill(rawValue(Key::settingsFooter), remoteLiteral("common.yourComputer")); }
// Both button titles come from shared namespaces and have no key in the clipboard list. Changing
// their words changes them wherever else those namespaces are used.
std::string notNowTitle() { return CommonWording::notNowTitle(); }
std::string openSettingsTitle() { return MobileStatusWording::openSettingsTitle(); }

} // namespace RemoteClipboardWording

namespace RemoteComputersWording {

namespace {
using Key = RemoteComputersWordingKey;
} // namespace

std::string title() { return remoteText(Key::title); }
// Tests for onThisNetwork alone and treats any other status as connected. A status added to
// RemoteComputerStatus would therefore read as connected until it gets a test of its own here.
std::string statusLine(RemoteComputerStatus status) {
    return status == RemoteComputerStatus::onThisNetwork ? remoteText(Key::onThisNetwork)
                                                         : remoteLiteral("mobile.controls.connected");
}
std::string renameTitle() { return remoteText(Key::rename); }
// Borrows the title from the pairing texts, which own the key remote.pairing.removeNamed. The body
// below is this namespace's own and depends on the device instead of the name.
std::string removeConfirmationTitle(const std::string& computerName) {
    return RemotePairingWording::removeTitle(computerName);
}
std::string removeConfirmationBody(DeviceKind device) { return remoteVariant(device, Key::removeBodyPhone, Key::removeBodyPad); }
std::string addComputerTitle() { return remoteText(Key::addComputer); }
std::string newGroupTitle() { return remoteText(Key::newGroup); }
std::string groupNameTitle() { return remoteText(Key::groupName); }
std::string renameGroupTitle() { return remoteText(Key::renameGroup); }
std::string deleteGroupTitle() { return remoteText(Key::deleteGroup); }
// The group's name goes into the shared delete question, so this list has a key for the body only.
// The body takes no name.
std::string deleteGroupConfirmationTitle(const std::string& groupName) { return CommonWording::deleteQuestion(groupName); }
std::string deleteGroupConfirmationBody() { return remoteText(Key::deleteGroupBody); }
std::string moveToGroupTitle() { return remoteText(Key::moveToGroup); }
// Differs from moveToGroupTitle, which is a fixed text: this one names the group that is the
// target of the move.
std::string moveToGroupAction(const std::string& groupName) {
    return remoteFill(rawValue(Key::moveToGroupAction), groupName);
}
std::string removeFromGroupTitle() { return remoteText(Key::removeFromGroup); }
std::string localNetworkHint() { return remoteText(Key::localNetworkHint); }
// abbreviatedDate takes the time zone before the locale, the reverse of the parameters here. Both
// are string views, so swapping them would still compile.
std::string added(WallClockDate date, std::string_view locale, std::string_view timeZone) {
    return remoteFill(rawValue(Key::added), ValueFormat::abbreviatedDate(date, timeZone, locale));
}
// Covers the keys of this namespace's enum. The literal mobile.controls.connected used by
// statusLine is not in that list and so is not part of this result.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace RemoteComputersWording

namespace RemoteControlsWording {

namespace {
using Key = RemoteControlsWordingKey;
} // namespace

// Joins three parts by nesting two pairs. For a relayed connection at high quality the inner pair
// holds the text of remote.viewer.overInternet and the name of the high level, and the outer pair
// puts the connected word in front of them.
std::string statusLine(RemotePathKind path, QualityLevel level) {
    // Both path words belong to other lists, hence the literals. RemoteViewerWording::pathName
    // makes the same choice between the same two keys, so a change to one has to be made in the
    // other for the two to keep agreeing.
    const auto pathWord = remoteIsLocal(path) ? remoteLiteral("remote.computers.onThisNetwork")
                                              : remoteLiteral("remote.viewer.overInternet");
    return ValueFormat::pair(remoteLiteral("mobile.controls.connected"),
                             ValueFormat::pair(pathWord, TouchDeviceWords::levelName(level)));
}
std::string keyboardTitle() { return ControlsWording::keyboardTitle(); }
// The key is in the keyboard list, so the title is taken from there and reads the same as the name
// RemoteKeyboardWording gives.
std::string hideKeyboardTitle() { return RemoteKeyboardWording::hideKeyboard(); }
std::string screensTitle() { return remoteLiteral("remote.viewer.screens"); }
std::string fitToScreenTitle() { return remoteText(Key::fitToScreen); }
std::string pointerTitle() { return remoteText(Key::pointer); }
// The mode's own name is used for all modes except direct.
std::string pointerModeName(TouchMode mode) {
    // Direct touch is named as the touch section is, not as its mode.
    return mode == TouchMode::direct ? TouchPencilWording::touchSectionTitle() : TouchPencilWording::modeName(mode);
}
std::string viewOnlyTitle() { return remoteText(Key::viewOnly); }
std::string soundPausedCaption() { return remoteLiteral("remote.status.soundPaused"); }
// Gives the line that explains the state of the camera, or nothing when there is nothing to
// explain. The pause counts only while the camera is available: if it is off on the computer or
// denied by the system, that reason is shown whether or not the session is paused.
std::optional<std::string> cameraCaption(ConsentAvailability availability, bool isPaused, DeviceKind /*device*/,
                                         const std::optional<std::string>& computerName) {
    switch (availability) {
    case ConsentAvailability::available:
        if (isPaused) {
            return soundPausedCaption();
        }
        break;
    case ConsentAvailability::offOnComputer:
        return remoteFill(rawValue(Key::cameraSetUp), TouchDeviceWords::nameOrYourComputer(computerName));
    // Reuses the title of the alert for a denied camera, so the caption and the alert give the
    // reason in the same words.
    case ConsentAvailability::deniedBySystem: return ControlsWording::deniedAlertTitle(ConsentFeature::camera);
    case ConsentAvailability::turnedOff: break;
    }
    // Reached for an available camera that is not paused and for one that is turned off. The
    // result is absent instead of an empty string, so a caller can tell that there is no caption.
    return std::nullopt;
}
std::string qualityTitle() { return remoteLiteral("quality.title"); }
// Takes the level's name from TouchDeviceWords, as statusLine does, so the quality choice and the
// status line call a level by the same word.
std::string qualityName(QualityLevel level) { return TouchDeviceWords::levelName(level); }
std::string recommendedTag() { return remoteLiteral("common.recommended"); }
std::string disconnectTitle() { return ControlsWording::disconnectTitle(); }

} // namespace RemoteControlsWording

namespace RemoteFirstRunWording {

namespace {
using Key = RemoteFirstRunWordingKey;
} // namespace

std::string appName() { return remoteText(Key::appName); }
std::string welcomeTitle() { return remoteText(Key::welcomeTitle); }
std::string welcomeBody(DeviceKind device) { return remoteVariant(device, Key::welcomeBodyPhone, Key::welcomeBodyPad); }
std::string setupTitle() { return remoteText(Key::setupTitle); }
// Fills three places in this order: the words of the Mac link, the words of the PC link and the
// website text. The Mac words are the same text that macLinkTitle returns, so they can be found
// again inside the finished sentence.
std::string setupBody() {
    return remoteFill(rawValue(Key::setupBody), remoteText(Key::macLink), remoteText(Key::pcLink),
                      remoteLiteral("about.website"));
}
std::string macLinkTitle() { return remoteText(Key::macLink); }
std::string addTitle() { return remoteText(Key::addTitle); }
std::string addBody(DeviceKind device) { return remoteVariant(device, Key::addBodyPhone, Key::addBodyPad); }
std::string scanCodeTitle() { return remoteText(Key::scanCode); }
std::string cameraOffTitle() { return remoteText(Key::cameraOff); }
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace RemoteFirstRunWording

namespace RemoteKeyboardWording {

namespace {
using Key = RemoteKeyboardWordingKey;

// Keys whose cap does not depend on the platform, and whose spoken name is the cap.
std::optional<Key> plainCap(RowKey key) {
    // The default is meant for the keys whose cap depends on the platform: control, alternate,
    // command, shift and forwardDelete. It also takes in any RowKey added later, and label would
    // then give that key the forward delete cap, so a new key needs a case here or in label.
    switch (key) {
    case RowKey::escape: return Key::escape;
    case RowKey::tab: return Key::tab;
    case RowKey::arrowLeft: return Key::arrowLeft;
    case RowKey::arrowRight: return Key::arrowRight;
    case RowKey::arrowUp: return Key::arrowUp;
    case RowKey::arrowDown: return Key::arrowDown;
    // This is the cap of the function key itself. The numbered function keys have no RowKey case
    // here and get their caps from functionKey below.
    case RowKey::function: return Key::functionKey;
    case RowKey::home: return Key::home;
    case RowKey::end: return Key::endKey;
    case RowKey::pageUp: return Key::pageUp;
    case RowKey::pageDown: return Key::pageDown;
    default: return std::nullopt;
    }
}
} // namespace

// Gives the words on the key's cap. Caps that are the same on all platforms are answered first, so
// the platform counts only for the keys plainCap turns down. Command, for example, gives
// commandMac for a Mac and windowsKey otherwise.
std::string label(RowKey key, ComputerPlatform platform) {
    if (const auto cap = plainCap(key)) {
        return remoteText(*cap);
    }
    // The choice is between Mac and everything else, so any other platform gets the Windows caps.
    const bool mac = platform == ComputerPlatform::mac;
    switch (key) {
    case RowKey::control: return remoteText(mac ? Key::controlMac : Key::controlWindows);
    case RowKey::alternate: return remoteText(mac ? Key::optionMac : Key::altWindows);
    case RowKey::command: return remoteText(mac ? Key::commandMac : Key::windowsKey);
    case RowKey::shift: return remoteText(mac ? Key::shiftMac : Key::shiftWindows);
    default: break;
    }
    // forwardDelete has no case above and arrives here through the default.
    return remoteText(mac ? Key::forwardDeleteMac : Key::forwardDeleteWindows);
}

// Gives the name to be spoken, which can differ from the cap. Control and shift each have a single
// spoken name although their caps differ by platform, while command has one name for a Mac and
// another for the rest.
std::string spokenName(RowKey key, ComputerPlatform platform) {
    const bool mac = platform == ComputerPlatform::mac;
    switch (key) {
    case RowKey::control: return remoteText(Key::controlName);
    // Only the Mac has a separate spoken name for this key. Elsewhere label returns the altWindows
    // cap, which also serves as the name, so the list has no further key for it.
    case RowKey::alternate: return mac ? remoteText(Key::optionName) : label(key, platform);
    case RowKey::command: return remoteText(mac ? Key::commandName : Key::windowsName);
    case RowKey::shift: return remoteText(Key::shiftName);
    case RowKey::forwardDelete: return remoteText(Key::forwardDeleteName);
    // For the keys handled by plainCap, the cap is also the spoken name and the platform makes no
    // difference.
    default: return label(key, platform);
    }
}

// Formats the number for the locale before it goes into the text, so functionKey(5, locale) fills
// in the 5 as that locale writes it. The number is used as it is given, without a range check, so
// the caller decides which function keys exist.
std::string functionKey(std::int64_t number, std::string_view locale) {
    return remoteFill(rawValue(Key::functionNumber), ValueFormat::integer(number, locale));
}
std::string hideKeyboard() { return remoteText(Key::hideKeyboard); }
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace RemoteKeyboardWording

namespace RemotePairingWording {

namespace {
using Key = RemotePairingWordingKey;
} // namespace

// The title asks about the device in the user's hand, so it varies by DeviceKind, while the texts
// below that take a name concern the computer.
std::string deviceNameTitle(DeviceKind device) { return remoteVariant(device, Key::deviceNamePhone, Key::deviceNamePad); }
std::string linkTitle() { return remoteText(Key::linkTitle); }
std::string linkBody() { return remoteText(Key::linkBody); }
std::string addTitle(const std::string& name) { return remoteFill(rawValue(Key::addNamed), name); }
// Any platform that is not a Mac gets the Windows text, the same split that label makes for the
// key caps.
std::string confirmBody(ComputerPlatform platform) {
    return remoteText(platform == ComputerPlatform::mac ? Key::confirmMac : Key::confirmWindows);
}
std::string sameNameBody() { return remoteText(Key::sameNameBody); }
std::string digitsTitle(const std::string& computerName) { return remoteFill(rawValue(Key::digitsTitle), computerName); }
std::string readyTitle(const std::string& computerName) { return remoteFill(rawValue(Key::readyTitle), computerName); }
std::string unreachable(DeviceKind device) { return remoteVariant(device, Key::unreachablePhone, Key::unreachablePad); }
// RemoteComputersWording::removeConfirmationTitle returns this text too, so a new wording shows in
// both places.
std::string removeTitle(const std::string& name) { return remoteFill(rawValue(Key::removeNamed), name); }
// The key belongs to the connect texts outside this list, so keys() below does not cover it.
std::string connectTitle() { return remoteLiteral("connect.connectButton"); }
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace RemotePairingWording

namespace RemoteSettingsWording {

namespace {
using Key = RemoteSettingsWordingKey;

// Gives the word for a feature inside a longer label. The microphone leaves the switch and shares
// the final return, which also covers a value outside the enumerators. With no default in the
// switch, a compiler can still warn when a feature is added. Several switches below follow this
// pattern.
std::string featureWord(ConsentFeature feature) {
    switch (feature) {
    case ConsentFeature::sound: return remoteLiteral("sound.switchTitle");
    case ConsentFeature::camera: return remoteLiteral("camera.tabTitle");
    case ConsentFeature::microphone: break;
    }
    return remoteLiteral("mobile.controls.microphone");
}
} // namespace

// Only pointerAndTouch has a title in this list. The clipboard section uses the title of its own
// namespace, and the others read literal keys. Sound, camera and microphone use the same keys as
// featureWord, so a section and the switch labels for that feature share one word.
std::string sectionTitle(Section section) {
    switch (section) {
    case Section::general: return remoteLiteral("settings.general");
    case Section::display: return remoteLiteral("role.display");
    case Section::pointerAndTouch: return remoteText(Key::pointerAndTouch);
    case Section::sound: return remoteLiteral("sound.switchTitle");
    case Section::camera: return remoteLiteral("camera.tabTitle");
    case Section::microphone: return remoteLiteral("mobile.controls.microphone");
    case Section::clipboard: return RemoteClipboardWording::title();
    case Section::advanced: return remoteLiteral("settings.advanced");
    case Section::about: break;
    }
    return remoteLiteral("settings.about");
}

// The default is deliberate here: a method that is not face, fingerprint or iris is named as the
// passcode. A new biometric method needs its own case, or the settings would call it a passcode.
std::string ownerCheckName(OwnerPresenceMethod method) {
    switch (method) {
    case OwnerPresenceMethod::face: return remoteText(Key::face);
    case OwnerPresenceMethod::fingerprint: return remoteText(Key::fingerprint);
    case OwnerPresenceMethod::iris: return remoteText(Key::iris);
    default: return remoteText(Key::passcode);
    }
}
// Fills in the method's name, so one text serves all of them. For face, ownerCheckName returns the
// text of Key::face and that word goes into the text of requireOwnerCheck.
std::string requireOwnerCheckTitle(OwnerPresenceMethod method) {
    return remoteFill(rawValue(Key::requireOwnerCheck), ownerCheckName(method));
}
std::string connectReason() { return remoteText(Key::connectReason); }
std::string protectionReason() { return remoteText(Key::protectionReason); }
std::string noPasscodeFooter(DeviceKind device) { return remoteVariant(device, Key::noPasscodePhone, Key::noPasscodePad); }
std::string allowPasscodeTitle() { return remoteText(Key::allowPasscode); }
// Needs both a device variant and a filled-in name. The key is chosen first and the chosen text is
// then filled, because remoteVariant would return it with its place still empty.
std::string allowPasscodeFooter(OwnerPresenceMethod method, DeviceKind device) {
    return remoteFill(TouchDeviceWords::variant(device, rawValue(Key::allowPasscodeFooterPhone),
                                                rawValue(Key::allowPasscodeFooterPad)),
                      ownerCheckName(method));
}
std::string pinchZoomsTitle() { return remoteText(Key::pinchZooms); }
// Any target other than thisScreen is named as the computer.
std::string pinchTargetName(PinchTarget target) {
    return remoteText(target == PinchTarget::thisScreen ? Key::pinchThisScreen : Key::pinchComputer);
}
std::string followPointerTitle() { return remoteText(Key::followPointer); }

// Names the gesture itself, while result below says what it does. The two switches list the same
// gestures, so a new one has to be added to both. Gestures that have a text under mobile.touch are
// read by literal key, and the others have a key in this list.
std::string name(Gesture gesture) {
    switch (gesture) {
    case Gesture::drag: return remoteText(Key::gestureOneFingerDrag);
    case Gesture::tap: return remoteLiteral("mobile.touch.gestureTap");
    case Gesture::doubleTap: return remoteLiteral("mobile.touch.gestureDoubleTap");
    case Gesture::doubleTapViewOnly: return remoteText(Key::gestureDoubleTapViewOnly);
    case Gesture::touchAndHold: return remoteLiteral("mobile.touch.gestureTouchAndHold");
    case Gesture::holdAndDrag: return remoteText(Key::gestureHoldAndDrag);
    case Gesture::twoFingerDrag: return remoteLiteral("mobile.touch.gestureTwoFingerDrag");
    case Gesture::twoFingerDragZoomed: return remoteText(Key::gestureTwoFingerDragZoomed);
    case Gesture::twoFingerTap: return remoteLiteral("mobile.touch.gestureTwoFingerTap");
    case Gesture::pinch: return remoteLiteral("mobile.touch.gesturePinch");
    case Gesture::threeFingerTap: return remoteLiteral("mobile.touch.gestureThreeFingerTap");
    case Gesture::threeFingerSwipeSideways: return remoteText(Key::gestureSwipeSideways);
    case Gesture::threeFingerSwipeUp: break;
    }
    // The text for threeFingerSwipeUp, which breaks out of the switch to get here.
    return remoteText(Key::gestureSwipeUp);
}

// Says what a gesture does, which for some depends on the state that the enumerator names. A
// two-finger drag scrolls, but moves the picture while zoomed, and a double tap is a double click,
// but zooms in view-only mode.
std::string result(Gesture gesture) {
    switch (gesture) {
    case Gesture::drag: return remoteText(Key::resultMovePointer);
    case Gesture::tap: return remoteLiteral("mobile.touch.resultClick");
    case Gesture::doubleTap: return remoteLiteral("mobile.touch.resultDoubleClick");
    case Gesture::doubleTapViewOnly: return remoteText(Key::resultZoom);
    // Two gestures lead to the same right click, so they share a text here although name gives
    // each its own.
    case Gesture::touchAndHold:
    case Gesture::twoFingerTap: return remoteLiteral("mobile.touch.resultRightClick");
    // The key is that of a gesture, but the text serves as a result: what holding and then
    // dragging does is a drag. A plain one-finger drag moves the pointer instead.
    case Gesture::holdAndDrag: return remoteLiteral("mobile.touch.gestureDrag");
    case Gesture::twoFingerDrag: return remoteLiteral("mobile.touch.resultScroll");
    case Gesture::twoFingerDragZoomed: return remoteText(Key::resultMovePicture);
    // The pinch and the view-only double tap both zoom but read different keys, menu.zoom and
    // resultZoom, so rewording one leaves the other as it was.
    case Gesture::pinch: return remoteLiteral("menu.zoom");
    case Gesture::threeFingerTap: return remoteLiteral("mobile.touch.resultControls");
    case Gesture::threeFingerSwipeSideways: return remoteText(Key::resultChangeScreen);
    case Gesture::threeFingerSwipeUp: break;
    }
    // The result of the swipe up is the text that RemoteViewerWording::allScreensTitle returns, so
    // the gesture list and the viewer name that view alike.
    return remoteLiteral("remote.viewer.allScreens");
}

std::string defaultQualityTitle() { return remoteText(Key::defaultQuality); }
std::string showStatisticsTitle() { return remoteText(Key::showStatistics); }
std::string connectionDetailsTitle() { return remoteText(Key::connectionDetails); }
std::string pathTitle() { return remoteText(Key::path); }
// Tells the paths apart more finely than RemoteViewerWording::pathName. A mapped port has its own
// text here, while pathName puts it together with the relay and the other internet paths.
std::string pathDetail(RemotePathKind path) {
    switch (path) {
    case RemotePathKind::sameNetwork: return remoteText(Key::pathSameNetwork);
    case RemotePathKind::internetIPv6: return remoteText(Key::pathInternetIPv6);
    case RemotePathKind::mappedPort: return remoteText(Key::pathMappedPort);
    case RemotePathKind::internetIPv4: return remoteText(Key::pathInternetIPv4);
    case RemotePathKind::relay: break;
    }
    // The text for a relayed connection, which is also what a value outside the enumerators would
    // get.
    return remoteText(Key::pathRelay);
}
std::string latencyTitle() { return remoteText(Key::latency); }
// The span is formatted for the locale on its own. The label that goes with it comes from
// latencyTitle, so the two can stand in separate places.
std::string latency(TimeSpan span, std::string_view locale) { return ValueFormat::delay(span, locale); }
std::string privacyTitle() { return remoteText(Key::privacy); }
// Reads the same key as RemoteComputersWording::title, but by literal. If that key's string
// changes in the list above, it must change here as well.
std::string computersHeader() { return remoteLiteral("remote.computers.title"); }
std::string connectedCaption() { return remoteLiteral("mobile.controls.connected"); }
// There are footers for the microphone and the camera only. Any other feature, sound included,
// would get the camera's text, so this is to be called for those two.
std::string consentFooter(ConsentFeature feature, DeviceKind device) {
    const auto key = feature == ConsentFeature::microphone ? Key::microphoneFooter : Key::cameraFooter;
    // The device's word is filled in, so one text covers both phone and pad and no pair of
    // variants is needed.
    return remoteFill(rawValue(key), TouchDeviceWords::deviceWord(device));
}
std::string microphoneNoPC() { return remoteText(Key::microphoneNoPC); }
// Puts the computer's name before the feature, which keeps the labels apart when several computers
// have the same switch. For a computer named Studio and the camera, the pair is Studio and the
// text of camera.tabTitle.
std::string consentSwitchLabel(const std::string& computerName, ConsentFeature feature) {
    return ValueFormat::commaPair(computerName, featureWord(feature));
}
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace RemoteSettingsWording

namespace RemoteStatusWording {

namespace {
using Key = RemoteStatusWordingKey;

// Gives the words for a failed connection as title, body and action title, in that order. The last
// two may be absent and both are texts, so putting one in the other's place would compile. An
// action is given for five failures: a removed device, a failed connection, an update of this
// device, a session ended by the computer and a failed picture.
RemoteStatusText failedText(RemoteFailure failure, const std::string& name, DeviceKind device) {
    // Holds the name by reference, which is fine because the lambda is used only before this
    // function returns. It takes an enumerator, so a key string chosen by device has to go to
    // remoteFill directly.
    const auto named = [&name](Key key) { return remoteFill(rawValue(key), name); };
    // Looked up before the switch because three of the cases use it: cannotConnect,
    // computerEndedSession and computerPictureFailed.
    const auto tryAgain = CommonWording::tryAgainTitle();
    switch (failure) {
    case RemoteFailure::computerOffline: return {named(Key::offlineTitle), remoteText(Key::offlineBody), std::nullopt};
    case RemoteFailure::remoteAccessOff: return {named(Key::accessOffTitle), remoteText(Key::accessOffBody), std::nullopt};
    // The title varies by device and also names the computer, so the key is chosen first and then
    // filled. The action offers to remove the computer instead of trying again.
    case RemoteFailure::deviceRemoved:
        return {remoteFill(TouchDeviceWords::variant(device, rawValue(Key::removedTitlePhone), rawValue(Key::removedTitlePad)),
                           name),
                remoteText(Key::removedBody), remoteText(Key::removeComputer)};
    case RemoteFailure::cannotConnect:
        return {named(Key::cannotConnectTitle), remoteVariant(device, Key::cannotConnectBodyPhone, Key::cannotConnectBodyPad),
                tryAgain};
    // Kept apart from cannotConnect, which has a body by device and offers another try. Here the
    // text is about the network and there is no action.
    case RemoteFailure::cannotConnectFromThisNetwork:
        return {named(Key::networkTitle), remoteText(Key::networkBody), std::nullopt};
    case RemoteFailure::computerNeedsUpdate: return {NoticeWording::updateOrvane(name), std::nullopt, std::nullopt};
    // The update is needed on this device, so the title varies by device and the computer's name
    // is not used. In the case above it is the computer that needs the update, and its name goes
    // into the title.
    case RemoteFailure::thisDeviceNeedsUpdate:
        return {remoteVariant(device, Key::updatePhone, Key::updatePad), std::nullopt, MobileStatusWording::openAppStoreTitle()};
    case RemoteFailure::computerLocked: return {named(Key::lockedTitle), remoteText(Key::lockedBody), std::nullopt};
    case RemoteFailure::noScreen: return {named(Key::noScreen), std::nullopt, std::nullopt};
    // Shares its title with computerEndedSession below. This one explains itself with a body and
    // offers no action, while the other has no body and offers to try again.
    case RemoteFailure::endedAtComputer:
        return {named(Key::endedTitle), remoteVariant(device, Key::endedBodyPhone, Key::endedBodyPad), std::nullopt};
    case RemoteFailure::computerEndedSession: return {named(Key::endedTitle), std::nullopt, tryAgain};
    case RemoteFailure::computerPictureFailed:
        return {named(Key::pictureFailedTitle), remoteText(Key::pictureFailedBody), tryAgain};
    // An expired and a used code differ in the title alone. Both have the body that belongs to
    // newCode, and neither text names the computer.
    case RemoteFailure::pairingCodeExpired: return {remoteText(Key::codeExpired), remoteText(Key::newCode), std::nullopt};
    case RemoteFailure::pairingCodeUsed: return {remoteText(Key::codeUsed), remoteText(Key::newCode), std::nullopt};
    case RemoteFailure::pairingDifferentComputer: break;
    }
    // The text for pairingDifferentComputer, where both the title and the body name the computer.
    // A value outside the enumerators would end here too.
    return {named(Key::differentComputerTitle), named(Key::differentComputerBody), std::nullopt};
}
} // namespace

// Turns a status into its words by testing which alternative the variant holds. It holds one at a
// time, so the order of the tests does not affect the result. The computer's name is used for a
// failure and while connecting, and the device for a failure only.
RemoteStatusText text(const RemoteStatus& status, const std::string& computerName, DeviceKind device) {
    // The pointer leads into status.value and is used at once, while the caller's status is still
    // alive.
    if (const auto* computer = std::get_if<RemoteStatus::Computer>(&status.value)) {
        return {RemoteComputersWording::statusLine(computer->status), std::nullopt, std::nullopt};
    }
    if (const auto* failed = std::get_if<RemoteStatus::Failed>(&status.value)) {
        return failedText(failed->failure, computerName, device);
    }
    if (std::holds_alternative<RemoteStatus::Connecting>(status.value)) {
        // The text for connecting is shared with the mobile texts and read by its literal key,
        // with the computer's name filled in.
        return {remoteFill("mobile.waiting.connectingTo", computerName), std::nullopt, std::nullopt};
    }
    if (std::holds_alternative<RemoteStatus::SoundPaused>(status.value)) {
        return {remoteText(Key::soundPaused), std::nullopt, std::nullopt};
    }
    // Whatever is not matched above gets the local network hint and the button that opens the
    // settings. A new alternative of RemoteStatus therefore needs its own test before this line,
    // or it would show this hint.
    return {remoteLiteral("remote.computers.localNetworkHint"), std::nullopt, MobileStatusWording::openSettingsTitle()};
}

// The literals used in text, such as mobile.waiting.connectingTo, are not in the status list and
// so are not covered here.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace RemoteStatusWording

namespace RemoteViewerWording {

namespace {
using Key = RemoteViewerWordingKey;
} // namespace

// Here the connected word and the path are a single text, where RemoteControlsWording::statusLine
// joins separate ones. For the same network at medium quality, the pair is the text of
// connectedOnThisNetwork and the name of the medium level.
std::string connectedToast(RemotePathKind path, QualityLevel level) {
    return ValueFormat::pair(remoteText(remoteIsLocal(path) ? Key::connectedOnThisNetwork : Key::connectedOverInternet),
                             TouchDeviceWords::levelName(level));
}
// The name for the local path belongs to the computers list and is read by literal. The one for
// the internet is this list's own and stands for all other paths, relayed or direct.
std::string pathName(RemotePathKind path) {
    return remoteIsLocal(path) ? remoteLiteral("remote.computers.onThisNetwork") : remoteText(Key::overInternet);
}
// Fills in the screen's name, its number and the count, in that order. Nothing is added to the
// number, so it has to count from one: the second of three screens is passed as 2 and 3. Both
// numbers are formatted for the locale.
std::string screenToast(const std::string& screenName, std::int64_t number, std::int64_t count, std::string_view locale) {
    return remoteFill(rawValue(Key::screenPosition), screenName, ValueFormat::integer(number, locale),
                      ValueFormat::integer(count, locale));
}
std::string gestureHint() { return remoteText(Key::gestureHint); }
std::string zoomHint() { return remoteText(Key::zoomHint); }
std::string allScreensHint() { return remoteText(Key::allScreensHint); }
std::string allScreensTitle() { return remoteText(Key::allScreens); }
// RemoteControlsWording::screensTitle reads this same key by its literal string, so a change of
// the string in the list has to be made there too.
std::string screensTitle() { return remoteText(Key::screens); }
// Names an action with words already used elsewhere where they exist: the controls and keyboard
// texts are shared, and allScreens matches allScreensTitle. Only the next and previous screen have
// keys used just for this.
std::string actionName(Action action) {
    switch (action) {
    case Action::controls: return remoteLiteral("mobile.touch.resultControls");
    case Action::keyboard: return ControlsWording::keyboardTitle();
    case Action::nextScreen: return remoteText(Key::nextScreen);
    case Action::previousScreen: return remoteText(Key::previousScreen);
    case Action::allScreens: return remoteText(Key::allScreens);
    case Action::disconnect: break;
    }
    // The title for disconnect comes from ControlsWording, as in
    // RemoteControlsWording::disconnectTitle, so both places use one text.
    return ControlsWording::disconnectTitle();
}
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace RemoteViewerWording

} // namespace ov
