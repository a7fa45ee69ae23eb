/*
 * Puts the camera's state into words: a line with the actions that can help, a short reason beside
 * a display in the picker, and a status for the camera extension. One path starts from a camera
 * fact, whose unavailable case passes its reason on to the other overload of line(). A second path
 * starts from the extension's own state and gives a status title and, where there is something to
 * tell, a line. Both paths use the same keys and actions for the same trouble, so a change to one
 * usually needs the matching change in the other.
 */
#include "text/CameraWording.h"

#include "core/common/Overloaded.h"

#include "text/CommonWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

namespace ov {

// The enumerator and the key string need not match: outsideInstalledPlace stands for
// "camera.outsideApplications". The enumerator can be renamed in this file alone, but the string
// is what the catalog looks up.
#define OV_CAMERA_WORDING_KEYS(X)                                                                            \
    X(tabTitle, "camera.tabTitle")                                                                           \
    X(footer, "camera.footer")                                                                               \
    X(pickerTitle, "camera.pickerTitle")                                                                     \
    X(caption, "camera.caption")                                                                             \
    X(reasonNoCamera, "camera.reasonNoCamera")                                                               \
    X(reasonUnsupported, "camera.reasonUnsupported")                                                         \
    X(worksWhenConnected, "camera.worksWhenConnected")                                                       \
    X(settingUp, "camera.settingUp")                                                                         \
    X(allowExtension, "camera.allowExtension")                                                               \
    X(waitingForApproval, "camera.waitingForApproval")                                                       \
    X(turnOnExtension, "camera.turnOnExtension")                                                             \
    X(turnOnExtensionIn, "camera.turnOnExtensionIn")                                                         \
    X(allowExtensionInSecurity, "camera.allowExtensionInSecurity")                                           \
    X(placeLoginItemsAndExtensions, "camera.place.loginItemsAndExtensions")                                  \
    X(allowOnDisplay, "camera.allowOnDisplay")                                                               \
    X(starting, "camera.starting")                                                                           \
    X(ready, "camera.ready")                                                                                 \
    X(readyReopen, "camera.readyReopen")                                                                     \
    X(inUse, "camera.inUse")                                                                                 \
    X(displayNeedsUpdate, "camera.displayNeedsUpdate")                                                       \
    X(noCamera, "camera.noCamera")                                                                           \
    X(unsupported, "camera.unsupported")                                                                     \
    X(denied, "camera.denied")                                                                               \
    X(suspended, "camera.suspended")                                                                         \
    X(outsideInstalledPlace, "camera.outsideApplications")                                                     \
    X(extensionTurnedOff, "camera.extensionTurnedOff")                                                       \
    X(needsRestart, "camera.needsRestart")                                                                   \
    X(extensionBlocked, "camera.extensionBlocked")                                                           \
    X(administratorApprovalNotGiven, "camera.administratorApprovalNotGiven")                                 \
    X(extensionFailed, "camera.extensionFailed")                                                             \
    X(absentFromBuild, "camera.absentFromBuild")                                                             \
    X(failed, "camera.failed")                                                                               \
    X(extensionTitle, "camera.extensionTitle")                                                               \
    X(extensionAwaitingApproval, "camera.extensionAwaitingApproval")                                         \
    X(extensionOff, "camera.extensionOff")                                                                   \
    X(learnMore, "camera.learnMore")                                                                         \
    X(removeQuestion, "camera.removeQuestion")                                                               \
    X(removeMessage, "camera.removeMessage")
OV_TEXT_KEYS(CameraWordingKey, OV_CAMERA_WORDING_KEYS)
#undef OV_CAMERA_WORDING_KEYS

namespace CameraWording {

namespace {

using Key = CameraWordingKey;

std::string text(Key key) { return TextCatalog::own().string(key); }
std::string named(Key key, const std::string& name) { return TextCatalog::own().format(key, name); }
// Builds a line without a name in it and with the last field false. In this file that field is
// true only for the settingUp and starting lines, where work is under way, so those are built in
// full.
Line plain(Key key, std::vector<LineAction> actions = {}) { return Line{text(key), std::move(actions), false}; }

} // namespace

std::string sectionTitle() { return text(Key::tabTitle); }
std::string footer() { return text(Key::footer); }
std::string pickerTitle() { return text(Key::pickerTitle); }
std::string caption() { return text(Key::caption); }
std::string extensionTitle() { return text(Key::extensionTitle); }
std::string settingUpLine() { return text(Key::settingUp); }
std::string allowExtensionLine() { return text(Key::allowExtension); }
// Mind the crossed names: this title comes from removeActionTitle() of the common wording, while
// removeButtonTitle() below takes the common removeTitle().
std::string removeTitle() { return CommonWording::removeActionTitle(); }
std::string removeQuestion() { return text(Key::removeQuestion); }
std::string removeMessage() { return text(Key::removeMessage); }
std::string removeButtonTitle() { return CommonWording::removeTitle(); }

std::string option(const std::string& displayName, const std::optional<std::string>& unavailableBecause) {
    // Tests whether a reason is present, not whether it has text. With no reason the name comes
    // back unchanged; with one, name and reason are joined by dashed().
    return unavailableBecause ? ValueFormat::dashed(displayName, *unavailableBecause) : displayName;
}

// Gives the short reason that option() can append to a display's name. States that do not rule the
// display out, such as Off, Starting, Ready and InUse, give none.
std::optional<std::string> optionReason(const CameraFact& fact) {
    if (const auto* notConnected = std::get_if<CameraFact::NotConnected>(&fact.value)) {
        // A camera that is switched on gets no reason here, because line() then tells that it
        // works once the display is connected. When it is switched off it is the other way round:
        // a reason here and no line there.
        if (notConnected->isOn) {
            return std::nullopt;
        }
        // The text is shared with the sound table and is asked for by its key string, so it does
        // not belong to this file's enum.
        return TextCatalog::own().string(std::string_view("sound.reasonNotConnected"));
    }
    if (const auto* unavailable = std::get_if<CameraFact::Unavailable>(&fact.value)) {
        switch (unavailable->reason) {
        case CameraUnavailableReason::displayNeedsUpdate:
            return TextCatalog::own().string(std::string_view("sound.reasonDisplayNeedsUpdate"));
        case CameraUnavailableReason::noCamera: return text(Key::reasonNoCamera);
        case CameraUnavailableReason::unsupported: return text(Key::reasonUnsupported);
        // The other reasons, such as denied or suspended, leave the picker entry without a remark.
        // They are still told by line().
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string actionTitle(LineAction action) {
    switch (action) {
    case LineAction::install: return TextCatalog::own().string(std::string_view("sound.installButton"));
    case LineAction::openSystemSettings: return CommonWording::openSystemSettingsTitle();
    case LineAction::tryAgain: return CommonWording::tryAgainTitle();
    case LineAction::learnMore: return text(Key::learnMore);
    case LineAction::moveToInstalledPlace:
        return TextCatalog::own().string(std::string_view("settings.moveToApplications"));
    }
    // A value without a case gets the title for trying again, so a button is never left without
    // words.
    return CommonWording::tryAgainTitle();
}

// Folds ten kinds into four words: installed, not installed, awaiting approval and off. The finer
// differences, such as a failure or a needed restart, are told by extensionLine().
std::string extensionStateTitle(const CameraExtensionState& state) {
    using K = CameraExtensionState::Kind;
    switch (state.kind) {
    case K::enabled: return CommonWording::installedStatus();
    // A failed extension counts as not installed here, and so does one that is being removed.
    case K::failed:
    case K::notInstalled:
    case K::needsInstalledPlace:
    case K::removing:
    case K::absentFromBuild: return CommonWording::notInstalledStatus();
    // Activating and needsRestart also read as awaiting approval, although extensionLine() has a
    // separate line for each of them.
    case K::activating:
    case K::awaitingApproval:
    case K::needsRestart: return text(Key::extensionAwaitingApproval);
    case K::turnedOff: return text(Key::extensionOff);
    }
    return CommonWording::notInstalledStatus();
}

// Reasons that concern the display or its camera put the display's name into the text and offer no
// action. Those about the extension or the program's place leave the name out and, apart from
// needsRestart and absentFromBuild, bring at least one action.
Line line(CameraUnavailableReason reason, const std::string& displayName) {
    using R = CameraUnavailableReason;
    // Holds the name by reference, which is fine because the lambda is used only within this call.
    auto withName = [&displayName](Key key) { return Line{named(key, displayName), {}, false}; };
    switch (reason) {
    case R::displayNeedsUpdate: return withName(Key::displayNeedsUpdate);
    case R::noCamera: return withName(Key::noCamera);
    case R::unsupported: return withName(Key::unsupported);
    case R::denied: return withName(Key::denied);
    case R::suspended: return withName(Key::suspended);
    case R::outsideInstalledPlace: return plain(Key::outsideInstalledPlace, {LineAction::moveToInstalledPlace});
    case R::extensionTurnedOff: return plain(Key::extensionTurnedOff, {LineAction::openSystemSettings});
    case R::needsRestart: return plain(Key::needsRestart);
    // The actions are listed with trying again first, the same pair in the same order as
    // extensionLine() gives for a blocked extension.
    case R::extensionBlocked: return plain(Key::extensionBlocked, {LineAction::tryAgain, LineAction::learnMore});
    case R::extensionFailed: return plain(Key::extensionFailed, {LineAction::tryAgain});
    case R::failed: return withName(Key::failed);
    case R::absentFromBuild: return plain(Key::absentFromBuild);
    }
    // A reason without a case is told as a general failure with the display's name, so an
    // unavailable camera always gets a line.
    return withName(Key::failed);
}

std::optional<Line> line(const CameraFact& fact, const std::string& displayName) {
    using Result = std::optional<Line>;
    // Each handler states its return type because std::visit needs the same type from all of them,
    // while the bodies return a Line, an optional or nullopt. Naming every alternative without a
    // catch-all makes a newly added one fail to compile until it is handled.
    return std::visit(
        Overloaded{
            [&](const CameraFact::NotConnected& notConnected) -> Result {
                // No line when the camera is switched off; the picker's reason from optionReason()
                // covers that case.
                if (!notConnected.isOn) {
                    return std::nullopt;
                }
                return Line{named(Key::worksWhenConnected, displayName), {}, false};
            },
            [&](const CameraFact::Starting& starting) -> Result {
                switch (starting.step) {
                case CameraStartStep::settingUpExtension: return Line{text(Key::settingUp), {}, true};
                // Only says that approval is awaited and offers no action. The button that opens
                // the settings comes with the awaitingApproval case of extensionLine().
                case CameraStartStep::awaitingApproval: return plain(Key::waitingForApproval);
                case CameraStartStep::askingDisplay: return Line{named(Key::allowOnDisplay, displayName), {}, false};
                case CameraStartStep::waitingForCamera: return Line{named(Key::starting, displayName), {}, true};
                }
                return std::nullopt;
            },
            [&](const CameraFact::Ready& ready) -> Result {
                // When apps may need reopening, that advice replaces the usual ready line, and the
                // display's name is not shown.
                if (ready.appsMayNeedReopening) {
                    return plain(Key::readyReopen);
                }
                return Line{named(Key::ready, displayName), {}, false};
            },
            [&](const CameraFact::Unavailable& unavailable) -> Result { return line(unavailable.reason, displayName); },
            [](const CameraFact::Off&) -> Result { return std::nullopt; },
            [](const CameraFact::InUse&) -> Result { return plain(Key::inUse); },
        },
        fact.value);
}

// Gives the line for the extension itself, without regard to any display. The approval place
// matters only while the extension awaits approval; in the other states it is not read.
std::optional<Line> extensionLine(const CameraExtensionState& state, bool administratorApprovalNotGiven,
                                  ApprovalPlace approvalPlace) {
    // Tested before the state, so it wins over every kind: even an enabled extension gets this
    // line while the flag is set. The caller has to clear the flag once it no longer holds.
    if (administratorApprovalNotGiven) {
        return plain(Key::administratorApprovalNotGiven, {LineAction::tryAgain});
    }
    using K = CameraExtensionState::Kind;
    switch (state.kind) {
    // These kinds need nothing from the person, so there is no line; extensionStateTitle() still
    // gives them a status.
    case K::enabled:
    case K::notInstalled:
    case K::removing: return std::nullopt;
    case K::failed:
        // A failure comes in two forms. A blocked one adds the action to learn more, any other
        // offers only another try. The wording matches extensionBlocked and extensionFailed in
        // line().
        if (state.isBlocked()) {
            return plain(Key::extensionBlocked, {LineAction::tryAgain, LineAction::learnMore});
        }
        return plain(Key::extensionFailed, {LineAction::tryAgain});
    case K::needsInstalledPlace: return plain(Key::outsideInstalledPlace, {LineAction::moveToInstalledPlace});
    case K::activating: return Line{text(Key::settingUp), {}, true};
    case K::awaitingApproval:
        // The place decides which settings the text points to, while the action is the same for
        // all three.
        switch (approvalPlace) {
        case ApprovalPlace::privacyAndSecurity:
            return plain(Key::allowExtensionInSecurity, {LineAction::openSystemSettings});
        case ApprovalPlace::loginItemsAndExtensions:
            // Two lookups make one sentence: the name of the settings place is itself a catalog
            // text and is filled into the surrounding one.
            return Line{TextCatalog::own().format(Key::turnOnExtensionIn, text(Key::placeLoginItemsAndExtensions)),
                        {LineAction::openSystemSettings},
                        false};
        case ApprovalPlace::extensionsByCategory:
            return plain(Key::turnOnExtension, {LineAction::openSystemSettings});
        }
        // Needed because the inner switch has no default. Without this return, a place with no
        // case would run on into turnedOff and report an extension awaiting approval as turned
        // off.
        return std::nullopt;
    case K::turnedOff: return plain(Key::extensionTurnedOff, {LineAction::openSystemSettings});
    case K::needsRestart: return plain(Key::needsRestart);
    case K::absentFromBuild: return plain(Key::absentFromBuild);
    }
    return std::nullopt;
}

// Asks for the keys of this file's enum alone. The sound and settings keys used above as strings,
// and the texts taken from the common wording, are not part of it.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace CameraWording

} // namespace ov
