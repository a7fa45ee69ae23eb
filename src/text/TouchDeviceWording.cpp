/*
 * Builds the touch device's wording: controls, loss messages, first-run steps, settings, status
 * notices, paging, file sharing and touch or pencil gestures. The key lists at the top become
 * enumerations with matching key strings; the functions below choose a key by feature, device,
 * platform or state and pass it to the shared catalogue through a few small helpers. Some texts
 * are instead fetched by literal key or taken from neighbouring wording namespaces. The functions
 * keep no state of their own, so each call builds its text afresh.
 */
#include "text/TouchDeviceWording.h"

#include "text/AttentionWording.h"
#include "text/CameraWording.h"
#include "text/CommonWording.h"
#include "text/LinkWording.h"
#include "text/QualityWording.h"
#include "text/SettingsWording.h"
#include "text/SoundWording.h"
#include "text/SpeedTestWording.h"
#include "text/StageWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

namespace ov {

// `OV_TEXT_KEYS` expands a list like this twice, once for the enumeration cases and once for the
// key strings. `rawValue` uses the case's number as an index into the strings, so both must come
// from the same list: `connected` is 0 and finds "mobile.controls.connected", `disconnect` is 1
// and finds "mobile.controls.disconnect". A new key needs just one new X line, with a backslash on
// every line but the last.
#define OV_CONTROLS_WORDING_KEYS(X)                                                                      \
    X(connected, "mobile.controls.connected")                                                             \
    X(disconnect, "mobile.controls.disconnect")                                                           \
    X(control, "mobile.controls.control")                                                                 \
    X(controlFooter, "mobile.controls.controlFooter")                                                     \
    X(microphone, "mobile.controls.microphone")                                                           \
    X(chooseThisDevice, "mobile.controls.chooseThisDevice")                                               \
    X(cameraDenied, "mobile.controls.cameraDenied")                                                       \
    X(microphoneDenied, "mobile.controls.microphoneDenied")                                               \
    X(cameraDeniedMessage, "mobile.controls.cameraDeniedMessage")                                         \
    X(microphoneDeniedMessage, "mobile.controls.microphoneDeniedMessage")                                 \
    X(soundFooter, "mobile.controls.soundFooter")                                                         \
    X(cameraFooter, "mobile.controls.cameraFooter")                                                       \
    X(microphoneFooter, "mobile.controls.microphoneFooter")                                               \
    X(thisPad, "mobile.controls.thisPad")                                                                 \
    X(thisPhone, "mobile.controls.thisPhone")                                                             \
    X(lens, "mobile.controls.lens")                                                                       \
    X(lensFront, "mobile.controls.lensFront")                                                             \
    X(wantsToConnect, "mobile.controls.wantsToConnect")                                                   \
    X(keyboard, "mobile.controls.keyboard")                                                               \
    X(keyboardNeedsUpdate, "mobile.controls.keyboardNeedsUpdate")                                         \
    X(gestureHint, "mobile.controls.gestureHint")                                                         \
    X(gestureHintPaged, "mobile.controls.gestureHintPaged")                                               \
    X(joinMessageOne, "mobile.controls.joinMessageOne")                                                   \
    X(joinMessageMany, "mobile.controls.joinMessageMany")                                                 \
    X(joinPagedMessage, "mobile.controls.joinPagedMessage")                                               \
    X(joinShow, "mobile.controls.joinShow")                                                               \
    X(joinFooter, "mobile.controls.joinFooter")
// The list is expanded here, not at its #define, so it may be undefined only after this line. The
// macro specialises `TextKeyTable` and therefore has to stand directly in namespace ov, outside
// the nested namespaces below.
OV_TEXT_KEYS(ControlsWordingKey, OV_CONTROLS_WORDING_KEYS)
#undef OV_CONTROLS_WORDING_KEYS

#define OV_ERROR_WORDING_KEYS(X)                                                                         \
    X(signingOut, "mobile.error.signingOut")                                                              \
    X(restarting, "mobile.error.restarting")                                                              \
    X(keepOpen, "mobile.error.keepOpen")                                                                  \
    X(disconnected, "mobile.error.disconnected")
OV_TEXT_KEYS(ErrorWordingKey, OV_ERROR_WORDING_KEYS)
#undef OV_ERROR_WORDING_KEYS

#define OV_FIRST_RUN_WORDING_KEYS(X)                                                                     \
    X(welcomeTitlePad, "mobile.firstRun.welcomeTitlePad")                                                 \
    X(welcomeTitlePhone, "mobile.firstRun.welcomeTitlePhone")                                             \
    X(welcomeBody, "mobile.firstRun.welcomeBody")                                                         \
    X(computerTitle, "mobile.firstRun.computerTitle")                                                     \
    X(computerBody, "mobile.firstRun.computerBody")                                                       \
    X(networkTitle, "mobile.firstRun.networkTitle")                                                       \
    X(networkBody, "mobile.firstRun.networkBody")                                                         \
    X(openMacTitle, "mobile.firstRun.openMacTitle")                                                       \
    X(openMacBodyPad, "mobile.firstRun.openMacBodyPad")                                                   \
    X(openMacBodyPhone, "mobile.firstRun.openMacBodyPhone")
OV_TEXT_KEYS(FirstRunWordingKey, OV_FIRST_RUN_WORDING_KEYS)
#undef OV_FIRST_RUN_WORDING_KEYS

#define OV_MOBILE_SETTINGS_WORDING_KEYS(X)                                                               \
    X(name, "mobile.settings.name")                                                                       \
    X(nameFromSystem, "mobile.settings.nameFromSystem")                                                   \
    X(keepScreenOn, "mobile.settings.keepScreenOn")                                                       \
    X(showConnectedMessage, "mobile.settings.showConnectedMessage")                                       \
    X(testConnection, "mobile.settings.testConnection")                                                   \
    X(availableWhenConnected, "mobile.settings.availableWhenConnected")                                   \
    X(encryptConnections, "mobile.settings.encryptConnections")                                           \
    X(showStatisticsOverlay, "mobile.settings.showStatisticsOverlay")                                     \
    X(archiveFileName, "mobile.settings.archiveFileName")
OV_TEXT_KEYS(MobileSettingsWordingKey, OV_MOBILE_SETTINGS_WORDING_KEYS)
#undef OV_MOBILE_SETTINGS_WORDING_KEYS

#define OV_MOBILE_STATUS_WORDING_KEYS(X)                                                                 \
    X(localNetworkTitle, "mobile.status.localNetworkTitle")                                               \
    X(localNetworkDetailPad, "mobile.status.localNetworkDetailPad")                                       \
    X(localNetworkDetailPhone, "mobile.status.localNetworkDetailPhone")                                   \
    X(openSettings, "mobile.status.openSettings")                                                         \
    X(wifiOffTitle, "mobile.status.wifiOffTitle")                                                         \
    X(wifiOffDetail, "mobile.status.wifiOffDetail")                                                       \
    X(noComputerAwake, "mobile.status.noComputerAwake")                                                   \
    X(noComputerSameNetwork, "mobile.status.noComputerSameNetwork")                                       \
    X(cableUnplugged, "mobile.status.cableUnplugged")                                                     \
    X(stoppedSharing, "mobile.status.stoppedSharing")                                                     \
    X(updatePad, "mobile.status.updatePad")                                                               \
    X(updatePhone, "mobile.status.updatePhone")                                                           \
    X(openAppStore, "mobile.status.openAppStore")                                                         \
    X(pictureFailed, "mobile.status.pictureFailed")                                                       \
    X(reconnect, "mobile.status.reconnect")
OV_TEXT_KEYS(MobileStatusWordingKey, OV_MOBILE_STATUS_WORDING_KEYS)
#undef OV_MOBILE_STATUS_WORDING_KEYS

#define OV_PAGER_WORDING_KEYS(X)                                                                         \
    X(page, "mobile.stage.page")
OV_TEXT_KEYS(PagerWordingKey, OV_PAGER_WORDING_KEYS)
#undef OV_PAGER_WORDING_KEYS

#define OV_TOUCH_FILES_WORDING_KEYS(X)                                                                   \
    X(share, "mobile.files.share")                                                                        \
    X(shareCaption, "mobile.files.shareCaption")                                                          \
    X(folders, "mobile.files.folders")                                                                    \
    X(appFolderPad, "mobile.files.appFolderPad")                                                          \
    X(appFolderPhone, "mobile.files.appFolderPhone")                                                      \
    X(unavailable, "mobile.files.unavailable")                                                            \
    X(addFolder, "mobile.files.addFolder")                                                                \
    X(approvalTitlePad, "mobile.files.approvalTitlePad")                                                  \
    X(approvalTitlePhone, "mobile.files.approvalTitlePhone")                                              \
    X(approvalMessagePad, "mobile.files.approvalMessagePad")                                              \
    X(approvalMessagePhone, "mobile.files.approvalMessagePhone")                                          \
    X(approvalMessageWithFoldersPad, "mobile.files.approvalMessageWithFoldersPad")                        \
    X(approvalMessageWithFoldersPhone, "mobile.files.approvalMessageWithFoldersPhone")
OV_TEXT_KEYS(TouchFilesWordingKey, OV_TOUCH_FILES_WORDING_KEYS)
#undef OV_TOUCH_FILES_WORDING_KEYS

#define OV_TOUCH_PENCIL_WORDING_KEYS(X)                                                                  \
    X(title, "mobile.touch.title")                                                                        \
    X(touchSection, "mobile.touch.touchSection")                                                          \
    X(touchFooter, "mobile.touch.touchFooter")                                                            \
    X(modeDirect, "mobile.touch.modeDirect")                                                              \
    X(modeTrackpad, "mobile.touch.modeTrackpad")                                                          \
    X(touchControls, "mobile.touch.touchControls")                                                        \
    X(holdRightClicks, "mobile.touch.holdRightClicks")                                                    \
    X(gestures, "mobile.touch.gestures")                                                                  \
    X(gestureTap, "mobile.touch.gestureTap")                                                              \
    X(gestureTwoFingerTap, "mobile.touch.gestureTwoFingerTap")                                            \
    X(gestureTouchAndHold, "mobile.touch.gestureTouchAndHold")                                            \
    X(gestureDrag, "mobile.touch.gestureDrag")                                                            \
    X(gestureTwoFingerDrag, "mobile.touch.gestureTwoFingerDrag")                                          \
    X(gesturePinch, "mobile.touch.gesturePinch")                                                          \
    X(gestureDoubleTap, "mobile.touch.gestureDoubleTap")                                                  \
    X(gestureThreeFingerTap, "mobile.touch.gestureThreeFingerTap")                                        \
    X(resultClick, "mobile.touch.resultClick")                                                            \
    X(resultRightClick, "mobile.touch.resultRightClick")                                                  \
    X(resultMoveOrSelect, "mobile.touch.resultMoveOrSelect")                                              \
    X(resultScroll, "mobile.touch.resultScroll")                                                          \
    X(resultDoubleClick, "mobile.touch.resultDoubleClick")                                                \
    X(resultControls, "mobile.touch.resultControls")                                                      \
    X(pencilSection, "mobile.touch.pencilSection")                                                        \
    X(pencilControls, "mobile.touch.pencilControls")                                                      \
    X(pencilCaption, "mobile.touch.pencilCaption")                                                        \
    X(pencilPlainCaption, "mobile.touch.pencilPlainCaption")                                              \
    X(showHover, "mobile.touch.showHover")                                                                \
    X(doubleTap, "mobile.touch.doubleTap")                                                                \
    X(squeeze, "mobile.touch.squeeze")                                                                    \
    X(actionSwitchTool, "mobile.touch.actionSwitchTool")                                                  \
    X(actionEraser, "mobile.touch.actionEraser")                                                          \
    X(actionRightClick, "mobile.touch.actionRightClick")                                                  \
    X(actionShowControls, "mobile.touch.actionShowControls")                                              \
    X(pencilFooter, "mobile.touch.pencilFooter")                                                          \
    X(needsPermissionTitle, "mobile.touch.needsPermissionTitle")                                          \
    X(needsPermissionDetail, "mobile.touch.needsPermissionDetail")
OV_TEXT_KEYS(TouchPencilWordingKey, OV_TOUCH_PENCIL_WORDING_KEYS)
#undef OV_TOUCH_PENCIL_WORDING_KEYS

namespace {
// The helpers below all go through this one catalogue, whose languages are settled on its first
// use.
const TextCatalog& touchCatalog() { return TextCatalog::own(); }
// For keys from the lists above. The text is returned as stored, without a pass through the
// template filler, so a "%%" in it would not be reduced to "%".
template <TextKey K>
std::string touchText(K key) { return touchCatalog().string(key); }
// For keys spelled out on the spot or picked by `variant`. The compiler checks nothing here: a
// misspelt key is no error but comes back as the text itself.
std::string touchLiteral(std::string_view key) { return touchCatalog().string(key); }
// The texts become arguments 1, 2, 3 in the order passed, which a translation may rearrange with
// "%2$@". At least one text is needed, because an array without elements is ill-formed. If the
// template asks for more than were passed, the key is returned instead.
template <class... Texts>
std::string touchFill(std::string_view key, Texts&&... texts) {
    // Each text is copied into the array, which lives until `fill` returns; the span `fill` takes
    // only refers to it.
    const std::string arguments[] = {std::string(std::forward<Texts>(texts))...};
    return touchCatalog().fill(key, arguments);
}
} // namespace

namespace TouchDeviceWords {

// Phone key first, pad key second; swapping them compiles without complaint. Each device kind
// other than iPhone gets the pad key. The view returned is one of the two passed in and lives as
// long as that key does.
std::string_view variant(DeviceKind device, std::string_view phoneKey, std::string_view padKey) {
    return device == DeviceKind::iPhone ? phoneKey : padKey;
}

// The noun put into sentences for the device in hand, such as the second argument of
// `keyboardNeedsUpdate`. As in `variant`, anything but an iPhone is called a pad.
std::string deviceWord(DeviceKind device) {
    return touchText(device == DeviceKind::iPhone ? ControlsWordingKey::thisPhone : ControlsWordingKey::thisPad);
}

// No platform gives a text of its own; `controlFooter` relies on this when its computers differ.
// Of the known platforms, each that is not a Mac gets the Windows word.
std::string platformWord(std::optional<ComputerPlatform> platform) {
    if (!platform) {
        return touchLiteral("common.computerUnknown");
    }
    return touchLiteral(*platform == ComputerPlatform::mac ? "common.computerMac" : "common.computerWindows");
}

std::string levelName(QualityLevel level) { return QualityWording::name(level); }

std::string nameOrYourComputer(const std::optional<std::string>& name, bool sentenceStart) {
    if (name) {
        return *name;
    }
    return touchLiteral(sentenceStart ? "common.yourComputerStart" : "common.yourComputer");
}

} // namespace TouchDeviceWords

namespace ControlsWording {

using namespace TouchDeviceWords;

namespace {
using Key = ControlsWordingKey;
// `touchFill` takes a string key, so an enumeration case has to be turned into its dotted key
// first.
std::string_view rawOf(Key key) { return rawValue(key); }
} // namespace

std::string keyboardTitle() { return touchText(Key::keyboard); }
std::string disconnectTitle() { return touchText(Key::disconnect); }
std::string controlTitle() { return touchText(Key::control); }
std::string lensTitle() { return touchText(Key::lens); }
// Shares its key with the status notices, so `MobileStatusWording::openSettingsTitle` gives the
// same words and one translation serves both.
std::string openSettingsTitle() { return touchText(MobileStatusWordingKey::openSettings); }
// Fetched without filling: a conversion such as "%@" in a translation of this key would appear as
// written.
std::string joinPagedMessage() { return touchText(Key::joinPagedMessage); }
std::string joinShowTitle() { return touchText(Key::joinShow); }
std::string joinFooter() { return touchText(Key::joinFooter); }
// This and the next two come from `CommonWording`, so their keys are not part of this namespace's
// `keys()`.
std::string cancelTitle() { return CommonWording::cancelTitle(); }
std::string doneTitle() { return CommonWording::doneTitle(); }
std::string notNowTitle() { return CommonWording::notNowTitle(); }
std::string settingsTitle() { return touchLiteral("common.settings"); }

// The microphone leaves the switch by `break` and is answered after it. That gives the function a
// return on every path, even for a value outside the enumeration, while the compiler can still
// warn when a new case is not listed. The switches below that have no default share this shape.
std::string title(ConsentFeature feature) {
    switch (feature) {
    case ConsentFeature::sound: return touchLiteral("sound.switchTitle");
    case ConsentFeature::camera: return touchLiteral("camera.tabTitle");
    case ConsentFeature::microphone: break;
    }
    return touchText(Key::microphone);
}

std::string gestureHint(bool isPaged) { return touchText(isPaged ? Key::gestureHintPaged : Key::gestureHint); }

// Only the camera is told apart; each other feature, sound included, gets the microphone title.
std::string deniedAlertTitle(ConsentFeature feature) {
    return touchText(feature == ConsentFeature::camera ? Key::cameraDenied : Key::microphoneDenied);
}

// Splits the features the same way as `deniedAlertTitle`, so title and message speak of the same
// one.
std::string deniedAlertMessage(ConsentFeature feature) {
    return touchText(feature == ConsentFeature::camera ? Key::cameraDeniedMessage : Key::microphoneDeniedMessage);
}

// The front lens has its own key; each other lens takes the common word for back.
std::string lensName(CameraLens lens) {
    return lens == CameraLens::front ? touchText(Key::lensFront) : CommonWording::backTitle();
}

// The name is inserted as plain text, so a '%' in it is not read as a conversion.
std::string wantsToConnect(const std::string& name) { return touchFill(rawOf(Key::wantsToConnect), name); }

// The names are joined into one quoted list before filling, so both templates take a single
// argument. Exactly one name picks the first wording; two or more, and also an empty list, pick
// the other. This is a plain choice between two keys and does not go through the catalogue's
// plural rules.
std::string joinMessage(const std::vector<std::string>& shownNames) {
    const auto key = shownNames.size() == 1 ? Key::joinMessageOne : Key::joinMessageMany;
    return touchFill(rawOf(key), CommonWording::quotedList(shownNames));
}

// Names a platform only when all computers share it: two Macs give the Mac word, while a Mac
// beside a Windows computer, or an empty list, leaves `shared` empty and gives the word for an
// unknown computer.
std::string controlFooter(const std::vector<ComputerPlatform>& computers) {
    std::optional<ComputerPlatform> shared;
    if (!computers.empty()) {
        shared = computers.front();
        for (const auto platform : computers) {
            if (platform != *shared) {
                // The `break` has to follow: the next round would read `*shared` from an empty
                // optional.
                shared.reset();
                break;
            }
        }
    }
    return touchFill(rawOf(Key::controlFooter), platformWord(shared));
}

// Takes the title from `TouchPencilWording`, so both places ask for the permission in the same
// words.
std::string keyboardNeedsPermission(std::optional<ComputerPlatform> platform) {
    return TouchPencilWording::needsPermissionTitle(platform);
}

// Argument 1 is the computer, argument 2 this device. Translations may swap them by position, but
// code that changes the order here changes the meaning of every plain "%@" in them.
std::string keyboardNeedsUpdate(DeviceKind device, const std::optional<std::string>& computerName) {
    return touchFill(rawOf(Key::keyboardNeedsUpdate), nameOrYourComputer(computerName), deviceWord(device));
}

// All three templates are handed the platform word as argument 1 and the device word as argument
// 2. A template may use just one of them, since unused arguments are ignored, but asking for a
// third makes it unusable.
std::string footer(ConsentFeature feature, DeviceKind device, std::optional<ComputerPlatform> platform) {
    const auto key = feature == ConsentFeature::sound    ? Key::soundFooter
                     : feature == ConsentFeature::camera ? Key::cameraFooter
                                                         : Key::microphoneFooter;
    return touchFill(rawOf(key), platformWord(platform), deviceWord(device));
}

// A line exists for two of the states: switched off on the computer, and denied by the system. For
// a feature that is available or merely turned off the result is empty, which callers must tell
// apart from a text.
std::optional<std::string> caption(ConsentAvailability availability, ConsentFeature feature, DeviceKind device,
                                   const std::optional<std::string>& computerName) {
    switch (availability) {
    case ConsentAvailability::offOnComputer: {
        // The third argument comes from each feature's own wording namespace and not from `title`,
        // so the word in this sentence can differ from the feature's title.
        const auto featureWord = feature == ConsentFeature::sound    ? SoundWording::outputTitle()
                                 : feature == ConsentFeature::camera ? CameraWording::pickerTitle()
                                                                     : MicrophoneWording::inputTitle();
        return touchFill(rawOf(Key::chooseThisDevice), nameOrYourComputer(computerName), deviceWord(device),
                         featureWord);
    }
    // Same words as the alert's title, so the two stay in step.
    case ConsentAvailability::deniedBySystem: return deniedAlertTitle(feature);
    case ConsentAvailability::available:
    case ConsentAvailability::turnedOff: break;
    }
    return std::nullopt;
}

// Gives one of three answers in falling priority: the reason for a restriction, then the text for
// a level with a note, then the plain description. `computerName` matters only for a restriction,
// and `platform` only for the other two.
std::string qualityDescription(QualityLevel level, const QualityAvailability& availability, std::optional<QualityNote> note,
                               const std::optional<std::string>& computerName, std::optional<ComputerPlatform> platform) {
    if (const auto restriction = availability.restriction()) {
        return QualityWording::unavailableReason(*restriction, level, nameOrYourComputer(computerName));
    }
    // Just the presence of a note counts; its value is not looked at. The level's own description
    // becomes argument 1 and its name argument 2.
    if (note) {
        return touchFill("quality.measuredSlower", QualityWording::levelDescription(level, platform), levelName(level));
    }
    // Only the high level's text takes the platform word, so it alone is filled; low, medium and
    // highest are fetched as they stand.
    switch (level) {
    case QualityLevel::low: return touchLiteral("quality.lowDescription");
    case QualityLevel::medium: return touchLiteral("quality.mediumDescription");
    case QualityLevel::high: return touchFill("quality.highDescription", platformWord(platform));
    case QualityLevel::highest: break;
    }
    return touchLiteral("quality.highestDescription");
}

// The fullest line comes while connected: the connected word, then the link's name, then the
// level's, the last two only if known. With a link but no level the line has two parts; with
// neither it is the connected word alone. In other phases `link` and `level` are ignored.
std::string statusLine(const StagePhase& phase, std::optional<LinkKind> link, std::optional<QualityLevel> level,
                       const std::optional<std::string>& computerName) {
    switch (phase.kind) {
    case StagePhase::Kind::connected: {
        auto line = touchText(Key::connected);
        if (link) {
            // `pair` joins two texts at a time, so the line so far goes back in as its first half.
            line = ValueFormat::pair(line, LinkWording::name(*link));
        }
        if (level) {
            line = ValueFormat::pair(line, levelName(*level));
        }
        return line;
    }
    case StagePhase::Kind::lost:
        // A loss without a cause goes on to the phase title below. The text for a known cause
        // comes from `StageWording`, so the special wordings of `ErrorWording::pill` do not apply
        // here.
        if (phase.lossCause) {
            return StageWording::pill(*phase.lossCause, computerName);
        }
        break;
    default: break;
    }
    // `title` may have nothing for a phase, and then the connecting text stands in. `value_or`
    // takes a ready value, so that text is looked up even when it is not needed; this costs a
    // lookup and does not affect the result.
    return StageWording::title(phase, computerName).value_or(touchLiteral("status.connecting"));
}

// Lists this namespace's own key table only; keys spelled out as literals above, such as
// "sound.switchTitle" or "quality.highDescription", are not among them. The other `keys` functions
// below work alike.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace ControlsWording

namespace ErrorWording {

using namespace TouchDeviceWords;

namespace {
using Key = ErrorWordingKey;
} // namespace

// Worded by a common key, so `ErrorWordingKey` has no case for it.
std::string returningFromBackground() { return touchLiteral("common.reconnecting"); }

// Rewords three causes for the touch device and leaves every other one to `StageWording::pill`, so
// a new cause gets its text from there without a change here.
std::string pill(LossCause cause, const std::optional<std::string>& computerName) {
    switch (cause) {
    case LossCause::cableUnplugged: return touchText(MobileStatusWordingKey::cableUnplugged);
    case LossCause::computerSigningOut: return touchFill(rawValue(Key::signingOut), nameOrYourComputer(computerName));
    case LossCause::computerRestarting:
        return touchFill(rawValue(Key::restarting), nameOrYourComputer(computerName, true));
    default: return StageWording::pill(cause, computerName);
    }
}

// Groups causes more coarsely than `pill`: a computer signing in, signing out or restarting shares
// one text, and a lost link and a pulled cable share another, so the line does not tell which of
// them occurred. The remaining causes get the same text that `pill` gives them.
std::string endedLine(LossCause cause, const std::optional<std::string>& computerName) {
    switch (cause) {
    // Signing in has no case of its own in `pill`, so there it keeps the general wording, while
    // here it joins the other two.
    case LossCause::computerSigningIn:
    case LossCause::computerSigningOut:
    case LossCause::computerRestarting: return touchFill(rawValue(Key::keepOpen), nameOrYourComputer(computerName));
    case LossCause::linkLost:
    case LossCause::cableUnplugged:
        return touchFill(rawValue(Key::disconnected), nameOrYourComputer(computerName, true));
    default: return StageWording::pill(cause, computerName);
    }
}

} // namespace ErrorWording

namespace FirstRunWording {

using namespace TouchDeviceWords;

namespace {
using Key = FirstRunWordingKey;
} // namespace

// Only the welcome title differs between phone and pad; the other steps ignore `device`.
std::string title(Step step, DeviceKind device) {
    switch (step) {
    case Step::welcome:
        return touchLiteral(variant(device, rawValue(Key::welcomeTitlePhone), rawValue(Key::welcomeTitlePad)));
    case Step::computerApp: return touchText(Key::computerTitle);
    case Step::localNetwork: return touchText(Key::networkTitle);
    case Step::openMac: break;
    }
    return touchText(Key::openMacTitle);
}

// The device split is not the one in `title`: here the `openMac` step, not the welcome one, has a
// phone and a pad text. Rewording a step may therefore touch one key in one function and two in
// the other.
std::string body(Step step, DeviceKind device) {
    switch (step) {
    case Step::welcome: return touchText(Key::welcomeBody);
    case Step::computerApp: return touchText(Key::computerBody);
    case Step::localNetwork: return touchText(Key::networkBody);
    case Step::openMac: break;
    }
    return touchLiteral(variant(device, rawValue(Key::openMacBodyPhone), rawValue(Key::openMacBodyPad)));
}

// Only the `computerApp` step has an address. It is a catalogue text like the others, so a table
// can vary it by language, and a missing entry yields the key in its place.
std::optional<std::string> address(Step step) {
    if (step == Step::computerApp) {
        return touchLiteral("about.website");
    }
    return std::nullopt;
}

// Only `openMac` is answered with the done word; each other step gets the continue word.
std::string actionTitle(Step step) {
    return step == Step::openMac ? CommonWording::doneTitle() : CommonWording::continueTitle();
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace FirstRunWording

namespace MobileSettingsWording {

using namespace TouchDeviceWords;

namespace {
using Key = MobileSettingsWordingKey;
} // namespace

// The texts from here to `archiveFileName` have keys of their own and are reported by `keys()`.
std::string nameTitle() { return touchText(Key::name); }
std::string nameFromSystemCaption() { return touchText(Key::nameFromSystem); }
std::string keepScreenOnTitle() { return touchText(Key::keepScreenOn); }
std::string showConnectedMessageTitle() { return touchText(Key::showConnectedMessage); }
std::string testConnectionTitle() { return touchText(Key::testConnection); }
std::string availableWhenConnectedCaption() { return touchText(Key::availableWhenConnected); }
std::string encryptConnectionsTitle() { return touchText(Key::encryptConnections); }
std::string showStatisticsOverlayTitle() { return touchText(Key::showStatisticsOverlay); }
// A file name that goes through translation like any other text; if no table has the key, the
// dotted key itself becomes the name.
std::string archiveFileName() { return touchText(Key::archiveFileName); }
// From here on the texts come from "advanced." keys or from other wordings, so `keys()` does not
// report them. Renaming such a key needs a matching change in these literals, which the compiler
// cannot check.
std::string encryptConnectionsCaption() { return touchLiteral("advanced.encryptConnectionsDisplayCaption"); }
std::string advancedHeader() { return touchLiteral("advanced.header"); }
std::string stageLayoutTitle() { return touchLiteral("advanced.stageLayout"); }
std::string diagnosticsTitle() { return touchLiteral("advanced.diagnostics"); }
std::string exportDiagnosticsTitle() { return touchLiteral("advanced.exportDiagnostics"); }
std::string resetAllTitle() { return touchLiteral("advanced.resetAll"); }
std::string resetAllConfirmationTitle() { return touchLiteral("advanced.resetAllTitle"); }
std::string resetAllConfirmationMessage() { return touchLiteral("advanced.resetAllMessage"); }
// The confirmation has its own title and message, but its button takes the common reset word.
std::string resetAllConfirmButtonTitle() { return CommonWording::resetTitle(); }
std::string cancelTitle() { return CommonWording::cancelTitle(); }
// Page titles follow the tab titles of `SettingsWording`, so renaming a tab renames its page here.
std::string pageTitle(SettingsTab tab) { return SettingsWording::tabTitle(tab); }

// `separate` has its own name, and each other layout is called side by side. `stageLayoutCaption`
// splits them the same way, so name and caption match.
std::string stageLayoutName(StageLayout layout) {
    return touchLiteral(layout == StageLayout::separate ? "advanced.stageLayoutSeparate" : "advanced.stageLayoutSideBySide");
}

std::string stageLayoutCaption(StageLayout layout) {
    return touchLiteral(layout == StageLayout::separate ? "advanced.stageLayoutSeparateTouchCaption"
                                                        : "advanced.stageLayoutSideBySideTouchCaption");
}

// The two texts are joined in code by a single space, so neither translation needs to bring one,
// and their order is the same in every language.
std::string stageLayoutFooter(StageLayout layout) {
    return stageLayoutCaption(layout) + " " + touchLiteral("advanced.stageLayoutTakesEffect");
}

// `pair` is nested to join three parts in a fixed order: when the test ran, its link and its
// level. `now` and `timeZone` serve only the first part.
std::string lastTest(const LastSpeedTest& test, WallClockDate now, std::string_view timeZone) {
    return ValueFormat::pair(ValueFormat::pair(SpeedTestWording::tested(test.date, now, timeZone), LinkWording::name(test.link)),
                             levelName(test.level));
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace MobileSettingsWording

namespace MobileStatusWording {

using namespace TouchDeviceWords;

namespace {
using Key = MobileStatusWordingKey;
} // namespace

std::string openAppStoreTitle() { return touchText(Key::openAppStore); }
std::string reconnectTitle() { return touchText(Key::reconnect); }
std::string openSettingsTitle() { return touchText(Key::openSettings); }
// Accepting reads as the common switch word and declining as the common not-now word. The
// suggestion they answer is worded by `details` for a slow connection.
std::string acceptSuggestion() { return CommonWording::switchTitle(); }
std::string declineSuggestion() { return CommonWording::notNowTitle(); }

// `device` and `computerName` each matter for a few kinds only: the device when it needs an update
// itself, the name when the computer stopped sharing or needs an update. The picture failure is
// answered after the switch and also covers a value no case matches.
std::string title(const MobileStatus& status, DeviceKind device, const std::optional<std::string>& computerName) {
    using K = MobileStatus::Kind;
    switch (status.kind) {
    case K::slowConnection: return touchLiteral("speedTest.slow");
    case K::localNetworkDenied: return touchText(Key::localNetworkTitle);
    case K::wifiOff: return touchText(Key::wifiOffTitle);
    case K::noComputerFound: return touchLiteral("onboarding.waitingTitle");
    // Same key as `ErrorWording::pill` uses for a pulled cable, so both places say the same.
    case K::cableUnpluggedReconnecting: return touchText(Key::cableUnplugged);
    case K::computerStoppedSharing:
        // Passing true gives an unnamed computer in its sentence-opening form.
        return touchFill(rawValue(Key::stoppedSharing), nameOrYourComputer(computerName, true));
    case K::computerNeedsUpdate: return NoticeWording::updateOrvane(nameOrYourComputer(computerName));
    // Speaks of this device and not of the computer, so the text depends on phone or pad and
    // `computerName` is unused.
    case K::thisDeviceNeedsUpdate:
        return touchLiteral(variant(device, rawValue(Key::updatePhone), rawValue(Key::updatePad)));
    case K::pictureFailed: break;
    }
    return touchText(Key::pictureFailed);
}

// Gives zero, one or two lines to go with `title`. An empty list is a normal answer: it comes for
// a slow connection without a suggestion and for each kind that falls to the default.
std::vector<std::string> details(const MobileStatus& status, DeviceKind device) {
    using K = MobileStatus::Kind;
    switch (status.kind) {
    case K::slowConnection:
        // `suggested` is optional and has to be checked before it is read; when present, the
        // level's name fills the text.
        if (status.suggested) {
            return {touchFill("quality.switchTo", levelName(*status.suggested))};
        }
        return {};
    case K::localNetworkDenied:
        return {touchLiteral(variant(device, rawValue(Key::localNetworkDetailPhone), rawValue(Key::localNetworkDetailPad)))};
    case K::wifiOff: return {touchText(Key::wifiOffDetail)};
    // Two separate entries, not one joined text, so the caller decides how to set them apart.
    case K::noComputerFound: return {touchText(Key::noComputerAwake), touchText(Key::noComputerSameNetwork)};
    // Unlike `title`, this switch has a default, so a new kind gets no details and the compiler
    // does not point it out.
    default: return {};
    }
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace MobileStatusWording

namespace PagerWording {

// The numbers are written out in the caller's `locale` before filling, so the template takes three
// text arguments and no integer: a "%d" in it would be refused and the key returned. Argument 1 is
// the computer's name, 2 the page number and 3 the count. Both numbers are used as given.
std::string page(const std::string& computerName, std::int64_t number, std::int64_t count, std::string_view locale) {
    return touchFill(rawValue(PagerWordingKey::page), computerName, ValueFormat::integer(number, locale),
                     ValueFormat::integer(count, locale));
}

} // namespace PagerWording

namespace TouchFilesWording {

using namespace TouchDeviceWords;

namespace {
using Key = TouchFilesWordingKey;
} // namespace

// Texts under "displayFiles." and "common." mix here with this namespace's own; `keys()` reports
// only the latter.
std::string pageTitle() { return touchLiteral("displayFiles.group"); }
std::string shareTitle() { return touchText(Key::share); }
std::string shareCaption() { return touchText(Key::shareCaption); }
std::string foldersHeader() { return touchText(Key::folders); }
std::string unavailableLine() { return touchText(Key::unavailable); }
std::string addFolderTitle() { return touchText(Key::addFolder); }
std::string allowedComputersHeader() { return touchLiteral("displayFiles.allowedComputers"); }
std::string noComputers() { return touchLiteral("displayFiles.noComputers"); }
// The two answers come from different places: sharing from the common words, refusing from a
// "displayFiles." key.
std::string answerShareTitle() { return CommonWording::shareTitle(); }
std::string answerDontShareTitle() { return touchLiteral("displayFiles.answerDontShare"); }
std::string removeTitle() { return touchLiteral("common.remove"); }
// The folder goes by the program's name, so it has no key of its own here.
std::string appFolderName() { return CommonWording::appName(); }

// `touchLiteral` is used and not `touchText`, since `variant` hands back a dotted key and no
// longer an enumeration case.
std::string appFolderLine(DeviceKind device) {
    return touchLiteral(variant(device, rawValue(Key::appFolderPhone), rawValue(Key::appFolderPad)));
}

std::string approvalTitle(const std::string& computerName, DeviceKind device) {
    return touchFill(variant(device, rawValue(Key::approvalTitlePhone), rawValue(Key::approvalTitlePad)), computerName);
}

// Four texts cover two choices, with or without folders and phone or pad. Each is stored whole, so
// a translation never has to be put together from pieces.
std::string approvalMessage(bool includesFolders, DeviceKind device) {
    if (includesFolders) {
        return touchLiteral(
            variant(device, rawValue(Key::approvalMessageWithFoldersPhone), rawValue(Key::approvalMessageWithFoldersPad)));
    }
    return touchLiteral(variant(device, rawValue(Key::approvalMessagePhone), rawValue(Key::approvalMessagePad)));
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace TouchFilesWording

namespace TouchPencilWording {

using namespace TouchDeviceWords;

namespace {
using Key = TouchPencilWordingKey;

// The touch and pencil controls name the computer's kind; without one, plainly "Computer".
std::string controlsKind(std::optional<ComputerPlatform> platform) {
    // Differs from `platformWord` only when the platform is absent: that gives "role.computer"
    // here and "common.computerUnknown" there.
    return platform ? platformWord(platform) : touchLiteral("role.computer");
}
} // namespace

std::string title() { return touchText(Key::title); }
std::string touchSectionTitle() { return touchText(Key::touchSection); }
// Same key as `touchSectionTitle`, so section and mode choice carry the same words and change
// together.
std::string modeTitle() { return touchText(Key::touchSection); }
std::string touchFooter() { return touchText(Key::touchFooter); }
std::string holdRightClicksTitle() { return touchText(Key::holdRightClicks); }
std::string gesturesTitle() { return touchText(Key::gestures); }
std::string pencilSectionTitle() { return touchText(Key::pencilSection); }
std::string showHoverTitle() { return touchText(Key::showHover); }
std::string doubleTapTitle() { return touchText(Key::doubleTap); }
std::string squeezeTitle() { return touchText(Key::squeeze); }
// Each mode but `direct` is named as the trackpad.
std::string modeName(TouchMode mode) { return touchText(mode == TouchMode::direct ? Key::modeDirect : Key::modeTrackpad); }
// This and `pencilControlsTitle` name the computer through `controlsKind`; the captions, the
// footer and the permission title below use `platformWord`, so an absent platform is worded by a
// different key in the two groups.
std::string touchControlsTitle(std::optional<ComputerPlatform> platform) {
    return touchFill(rawValue(Key::touchControls), controlsKind(platform));
}
std::string pencilControlsTitle(std::optional<ComputerPlatform> platform) {
    return touchFill(rawValue(Key::pencilControls), controlsKind(platform));
}
std::string pencilCaption(std::optional<ComputerPlatform> platform) {
    return touchFill(rawValue(Key::pencilCaption), platformWord(platform));
}
std::string pencilPlainCaption(std::optional<ComputerPlatform> platform) {
    return touchFill(rawValue(Key::pencilPlainCaption), platformWord(platform));
}
std::string pencilFooter(std::optional<ComputerPlatform> platform) {
    return touchFill(rawValue(Key::pencilFooter), platformWord(platform));
}
// Also the text behind `ControlsWording::keyboardNeedsPermission`, so a change of wording shows in
// both places.
std::string needsPermissionTitle(std::optional<ComputerPlatform> platform) {
    return touchFill(rawValue(Key::needsPermissionTitle), platformWord(platform));
}
std::optional<std::string> needsPermissionDetail(std::optional<ComputerPlatform> platform) {
    // An empty optional compares unequal to any value, so an absent platform gets no detail, just
    // like each one that is not a Mac.
    if (platform == ComputerPlatform::mac) {
        return touchText(Key::needsPermissionDetail);
    }
    return std::nullopt;
}

// Names the gesture itself, while `result` names what it does. Both switch over the same cases, so
// a new gesture needs an entry in each; without one it would be answered with the three-finger
// tap's text.
std::string name(Gesture gesture) {
    switch (gesture) {
    case Gesture::tap: return touchText(Key::gestureTap);
    case Gesture::twoFingerTap: return touchText(Key::gestureTwoFingerTap);
    case Gesture::touchAndHold: return touchText(Key::gestureTouchAndHold);
    case Gesture::drag: return touchText(Key::gestureDrag);
    case Gesture::twoFingerDrag: return touchText(Key::gestureTwoFingerDrag);
    case Gesture::pinch: return touchText(Key::gesturePinch);
    case Gesture::doubleTap: return touchText(Key::gestureDoubleTap);
    case Gesture::threeFingerTap: break;
    }
    return touchText(Key::gestureThreeFingerTap);
}

// Read together with `name`: a drag, for example, pairs "mobile.touch.gestureDrag" with
// "mobile.touch.resultMoveOrSelect". A two-finger tap and touch-and-hold share the right-click
// text, so a result does not identify its gesture.
std::string result(Gesture gesture) {
    switch (gesture) {
    case Gesture::tap: return touchText(Key::resultClick);
    case Gesture::twoFingerTap:
    case Gesture::touchAndHold: return touchText(Key::resultRightClick);
    case Gesture::drag: return touchText(Key::resultMoveOrSelect);
    case Gesture::twoFingerDrag: return touchText(Key::resultScroll);
    // The zoom text comes from a "menu." key, so it is missing from `keys()` below.
    case Gesture::pinch: return touchLiteral("menu.zoom");
    case Gesture::doubleTap: return touchText(Key::resultDoubleClick);
    case Gesture::threeFingerTap: break;
    }
    return touchText(Key::resultControls);
}

// `off` is answered after the switch with the common off word; the four other actions have keys
// here.
std::string actionName(PencilAction action) {
    switch (action) {
    case PencilAction::switchTool: return touchText(Key::actionSwitchTool);
    case PencilAction::eraser: return touchText(Key::actionEraser);
    case PencilAction::rightClick: return touchText(Key::actionRightClick);
    case PencilAction::showControls: return touchText(Key::actionShowControls);
    case PencilAction::off: break;
    }
    return CommonWording::offTitle();
}

// The one table covers section titles, gestures, results and pencil actions alike, but not
// "menu.zoom" or "role.computer", which are looked up as literals.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace TouchPencilWording

} // namespace ov
