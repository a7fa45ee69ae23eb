// The computer role's permissions, link choice, sound, camera and done pages with their buttons.
#include "presentation/onboarding/OnboardingPresenter.h"

#include "presentation/settings/OpenAtLoginPresentation.h"
#include "text/AttentionWording.h"
#include "text/CameraWording.h"
#include "text/CommonWording.h"
#include "text/OnboardingStepWording.h"
#include "text/OnboardingWording.h"
#include "text/PermissionsWording.h"
#include "text/SoundWording.h"

#include <algorithm>

namespace ov::presentation {

using Intent = OnboardingIntent;
using Item = OnboardingPermissionItem;

namespace {

// Maps the presenter's approval place one to one onto the wording's own enum. The switch has no
// default, so a compiler can warn when an enumerator is added; the return after it only serves a
// value outside the enumerators.
CameraWording::ApprovalPlace cameraWordingPlace(CameraApprovalPlace place) {
    switch (place) {
    case CameraApprovalPlace::privacyAndSecurity: return CameraWording::ApprovalPlace::privacyAndSecurity;
    case CameraApprovalPlace::loginItemsAndExtensions: return CameraWording::ApprovalPlace::loginItemsAndExtensions;
    case CameraApprovalPlace::extensionsByCategory: return CameraWording::ApprovalPlace::extensionsByCategory;
    }
    return CameraWording::ApprovalPlace::loginItemsAndExtensions;
}

// Keeps "no display remembered" distinct from a name: soundPage and cameraPage hand the result to
// CommonWording::otherComputer, which takes the optional and gives the name to put in their texts.
std::optional<std::string> displayNameOf(const std::optional<RememberedPeer>& display) {
    return display ? std::optional<std::string>(display->name) : std::nullopt;
}

} // namespace

// Builds the rows in a fixed order: screen recording always, then local network, then
// accessibility. The last two are left out when they don't apply, so a step with `notRequired` and
// no accessibility status gives a single row.
OnboardingStepPage OnboardingPresenter::permissionsPage(const OnboardingPermissionsStep& step) const {
    std::vector<Item> items{screenRecordingItem(step.screenRecording)};
    if (auto local = localNetworkItem(step.localNetwork)) {
        items.push_back(std::move(*local));
    }
    if (step.accessibility) {
        items.push_back(accessibilityItem(*step.accessibility));
    }
    return {OnboardingWording::permissionsTitle(), OnboardingWording::permissionsMessage(),
            OnboardingHero::symbol("rectangle.inset.filled.badge.record", StepHeroStyle::accent),
            {OnboardingStepBody::Permissions{std::move(items), OnboardingWording::recordingIndicatorNote()}}};
}

// Sets the ordinary caption first; only the revoked and relaunch cases replace it with a text that
// explains the problem.
OnboardingPermissionItem OnboardingPresenter::screenRecordingItem(ScreenRecordingPermission permission) const {
    Item item;
    item.symbolName = "rectangle.inset.filled.badge.record";
    item.title = OnboardingWording::screenRecordingTitle();
    item.caption = OnboardingWording::screenRecordingCaption();
    // Shared by the not-granted and revoked cases, so both send the same request and map to the
    // same activity. It is a lambda so that the action is built only in a case that shows it.
    const auto ask = [&] { return intentAction(CommonWording::openSystemSettingsTitle(), Intent::of(Intent::Kind::requestScreenRecording)); };
    switch (permission) {
    case ScreenRecordingPermission::granted: item.status = Item::Granted{OnboardingWording::allowedTitle()}; break;
    case ScreenRecordingPermission::notGranted: item.status = Item::AskAction{ask()}; break;
    case ScreenRecordingPermission::revoked:
        item.caption = AttentionWording::screenRecording(ScreenRecordingProblem::revoked);
        item.status = Item::Attention{ask()};
        break;
    // Here the request is not offered again: the button sends `relaunchApp` instead, and the
    // caption says why.
    case ScreenRecordingPermission::relaunchRequired:
        item.caption = OnboardingWording::relaunchNote();
        item.status = Item::Attention{intentAction(CommonWording::quitAndReopenTitle(), Intent::of(Intent::Kind::relaunchApp))};
        break;
    }
    return item;
}

std::optional<OnboardingPermissionItem> OnboardingPresenter::localNetworkItem(LocalNetworkAccess access) const {
    // Returning early lets permissionsPage leave the row out. It also means the `notRequired` case
    // in the switch below is never reached; that case just keeps the switch complete.
    if (access == LocalNetworkAccess::notRequired) {
        return std::nullopt;
    }
    Item item;
    item.symbolName = "point.3.connected.trianglepath.dotted";
    item.title = OnboardingWording::localNetworkTitle();
    item.caption = OnboardingWording::localNetworkCaption(access);
    switch (access) {
    // The one case that depends on the presenter's memory as well as on `access`: the same
    // undetermined value gives a button before the request and a plain status after it.
    case LocalNetworkAccess::undetermined:
        // Once asked, the answer is the system's: the item stops offering to ask again.
        if (hasAskedForLocalNetwork_) {
            item.status = Item::Neutral{OnboardingWording::localNetworkRequestedTitle()};
        } else {
            item.status = Item::AskAction{
                intentAction(OnboardingWording::allowTitle(), Intent::of(Intent::Kind::requestLocalNetworkAccess))};
        }
        break;
    case LocalNetworkAccess::allowed: item.status = Item::Granted{OnboardingWording::allowedTitle()}; break;
    // After a refusal the button leads to the system's privacy pane instead of sending
    // `requestLocalNetworkAccess`. The intent carries the pane, so it is busy separately from
    // buttons that open other panes.
    case LocalNetworkAccess::denied:
        item.status = Item::Attention{intentAction(CommonWording::openSystemSettingsTitle(),
                                                   Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy))};
        break;
    case LocalNetworkAccess::notRequired: break;
    }
    return item;
}

OnboardingPermissionItem OnboardingPresenter::accessibilityItem(const AccessibilityStatus& status) const {
    Item item;
    item.symbolName = "accessibility";
    item.title = PermissionsWording::accessibilityTitle();
    const bool notGranted = status.permission == AccessibilityPermission::notGranted;
    // The note about toggling the entry needs both conditions. A status that suggests toggling but
    // whose permission is no longer `notGranted` gets the ordinary caption, beside the granted
    // state set below.
    item.caption = status.suggestsTogglingEntry && notGranted ? PermissionsWording::toggleEntryNote()
                                                              : PermissionsWording::accessibilityCaption();
    if (notGranted) {
        item.status = Item::AskAction{
            intentAction(CommonWording::openSystemSettingsTitle(), Intent::of(Intent::Kind::requestAccessibility))};
    } else {
        item.status = Item::Granted{OnboardingWording::allowedTitle()};
    }
    return item;
}

OnboardingStepPage OnboardingPresenter::linkChoicePage(const OnboardingLinkChoiceStep& step) const {
    std::vector<OnboardingConnectionOption> options;
    // The order of this list is the order of the cards. Only the cable card receives the
    // recommended tag, whichever card is selected.
    for (const auto choice : {ConnectionChoice::cable, ConnectionChoice::network}) {
        OnboardingConnectionOption option;
        option.connection = choice;
        option.symbolName = choice == ConnectionChoice::cable ? "cable.connector" : "wifi";
        option.title = OnboardingWording::connectionCardTitle(choice);
        option.caption = OnboardingWording::connectionCardCaption(choice);
        if (choice == ConnectionChoice::cable) {
            option.recommendedTag = OnboardingWording::recommendedTag();
        }
        option.isSelected = step.selectedConnection == choice;
        options.push_back(std::move(option));
    }
    return {OnboardingWording::linkChoiceTitle(), std::nullopt, OnboardingHero::none(),
            {OnboardingStepBody::Connections{std::move(options)}}};
}

// Joins two signs of the same work: the state carried by the step and the intent still in flight.
// Either is enough. soundPage and both sound buttons ask this method, so the checkboxes and
// buttons lock and unlock together.
bool OnboardingPresenter::isApplying(const OnboardingSoundStep& step) const {
    return step.state == OnboardingSoundState::turningOn || busy(Intent::of(Intent::Kind::continueFromSound));
}

OnboardingStepPage OnboardingPresenter::soundPage(const OnboardingSoundStep& step) const {
    const std::string displayName = CommonWording::otherComputer(displayNameOf(step.display));
    const bool applying = isApplying(step);
    OnboardingStepBody::Sound body;
    body.speakers = OnboardingCheckbox{SoundStepWording::speakers(), step.usesSound, false, !applying};
    // The microphone setting has three states: no value leaves the checkbox out, false shows it
    // unchecked and true shows it checked. Testing the optional here, and its content only inside,
    // keeps the first two apart.
    if (step.usesMicrophone) {
        body.microphone = OnboardingCheckbox{SoundStepWording::microphone(), *step.usesMicrophone, false, !applying};
    }
    // The install note appears only while sound is chosen and the device is missing, so clearing
    // the speakers checkbox removes it too.
    if (step.usesSound && !step.isDeviceInstalled) {
        body.note = SoundStepWording::installNote();
    }
    // There is room for one line, and a missing connection wins over a failed install: with both
    // true, only the not-connected line shows.
    if (!step.isDisplayConnected) {
        body.line = SoundStepWording::notConnected(displayName);
    } else if (step.state == OnboardingSoundState::failed) {
        body.line = SoundWording::installFailedLine();
    }
    return {SoundStepWording::title(displayName), SoundStepWording::message(),
            OnboardingHero::symbol("speaker.wave.2", StepHeroStyle::accent), {std::move(body)}};
}

// Continue and Try again are one button with one intent; a failed state changes only its title.
// Say the display is disconnected and nothing is being applied: with choices to apply the button
// is disabled, without them it stays enabled and the person can go on.
Action OnboardingPresenter::soundPrimary(const OnboardingSoundStep& step) const {
    const bool applying = isApplying(step);
    // Without the display connected, choices waiting to be applied hold the step: they could not
    // reach it.
    const bool free = step.isDisplayConnected ? !applying : !applying && !step.hasChoicesToApply;
    // Moving in either direction blocks the button as well, so `continueFromSound` can't be
    // started from here while the window is already leaving the step.
    const bool enabled = free && !busy(Intent::goToNextStep()) && !busy(Intent::goToPreviousStep());
    return Action{step.state == OnboardingSoundState::failed ? SoundWording::tryAgainTitle() : CommonWording::continueTitle(),
                  enabled, applying, Intent::of(Intent::Kind::continueFromSound), std::nullopt};
}

// Sends `goToNextStep` rather than `continueFromSound`, so it moves on without asking for the
// sound choices to be applied. A forward move in flight is passed as busy rather than disabled;
// `isActionable` refuses both.
Action OnboardingPresenter::soundSecondary(const OnboardingSoundStep& step) const {
    return Action{SoundStepWording::notNowTitle(), !isApplying(step) && !busy(Intent::goToPreviousStep()),
                  busy(Intent::goToNextStep()), Intent::goToNextStep(), std::nullopt};
}

// Reduces the extension's many states to four row states: done, working, awaiting the person, or
// problem. cameraPage calls it only while the camera is on.
OnboardingCameraRow OnboardingPresenter::thisMachineRow(const OnboardingCameraStep& step) const {
    using Kind = CameraExtensionState::Kind;
    using Row = OnboardingCameraRow;
    Row row;
    row.symbolName = "laptopcomputer";
    switch (step.extensionState.kind) {
    case Kind::enabled:
        row.text = CameraWording::allowExtensionLine();
        row.state = Row::Done{OnboardingWording::allowedTitle()};
        break;
    // All three kinds, removal included, show the same text and a spinner-like working state, with
    // no action for the person.
    case Kind::notInstalled:
    case Kind::activating:
    case Kind::removing:
        row.text = CameraStepWording::thisMachineLine(false).text;
        row.state = Row::Working{};
        break;
    case Kind::awaitingApproval: {
        const auto line = CameraStepWording::thisMachineLine(true);
        row.text = line.text;
        Row::AwaitingPerson awaiting;
        // The wording decides whether the button exists: it appears only if the line lists
        // `openSystemSettings` among its actions, so text and button can't disagree. Without it
        // the row still awaits the person, but has no action.
        if (std::ranges::find(line.actions, CameraWording::LineAction::openSystemSettings) != line.actions.end()) {
            // Three approval places lead to two panes: `extensionsByCategory`, for example, opens
            // `cameraExtensions`, just as `loginItemsAndExtensions` does.
            const auto pane = step.approvalPlace == CameraApprovalPlace::privacyAndSecurity
                                  ? SystemSettingsPane::privacyAndSecurity
                                  : SystemSettingsPane::cameraExtensions;
            awaiting.action = intentAction(CommonWording::openSystemSettingsTitle(), Intent::openSystemSettings(pane));
        }
        row.state = std::move(awaiting);
        break;
    }
    case Kind::failed:
    case Kind::needsInstalledPlace:
    case Kind::turnedOff:
    case Kind::needsRestart:
    case Kind::absentFromBuild: {
        const auto line = CameraWording::extensionLine(step.extensionState, false, cameraWordingPlace(step.approvalPlace));
        // extensionLine may have no text for a state, so the setting-up line fills in and the row
        // is never built from an empty optional. The row state is a problem either way.
        row.text = line ? line->text : CameraWording::settingUpLine();
        row.state = Row::Problem{};
        break;
    }
    }
    return row;
}

OnboardingStepPage OnboardingPresenter::cameraPage(const OnboardingCameraStep& step) const {
    const std::string displayName = CommonWording::otherComputer(displayNameOf(step.display));
    OnboardingStepBody::Camera body;
    // While the camera is off the body has no rows; the page is then only title, message and hero,
    // with the buttons from cameraPrimary and cameraSecondary.
    if (step.isOn) {
        body.rows.push_back(thisMachineRow(step));
        OnboardingCameraRow display{"display", CameraStepWording::displayLine(displayName).text, {}};
        // Unlike this machine's row, the display's row never carries an action while it waits:
        // only its state changes once the display has answered.
        if (step.hasDisplayAnswered) {
            display.state = OnboardingCameraRow::Done{OnboardingWording::allowedTitle()};
        } else {
            display.state = OnboardingCameraRow::AwaitingPerson{};
        }
        body.rows.push_back(std::move(display));
    }
    return {CameraStepWording::title(displayName), CameraStepWording::message(),
            OnboardingHero::symbol("web.camera", StepHeroStyle::accent), {std::move(body)}};
}

Action OnboardingPresenter::cameraPrimary(const OnboardingCameraStep& step) const {
    const bool goingBack = busy(Intent::goToPreviousStep());
    const bool goingOn = busy(Intent::goToNextStep());
    // Once the camera is on, the button becomes Continue and sends `goToNextStep`. It no longer
    // looks at the connection, so a display that disconnects afterwards does not hold the step.
    if (step.isOn) {
        return Action{CameraStepWording::continueTitle(), !goingBack, goingOn, Intent::goToNextStep(), std::nullopt};
    }
    const auto turnOn = Intent::of(Intent::Kind::turnOnCamera);
    // The step's own flag and the intent in flight both count as turning on, so the button stays
    // busy if only one of them is set.
    const bool turning = step.isTurningOn || busy(turnOn);
    return Action{CameraStepWording::turnOnTitle(), step.isDisplayConnected && !turning && !goingOn && !goingBack, turning,
                  turnOn, std::nullopt};
}

// Offers a way past the step only while the camera is off; afterwards the primary button already
// goes forward and a second one would send the same intent.
std::optional<Action> OnboardingPresenter::cameraSecondary(const OnboardingCameraStep& step) const {
    if (step.isOn) {
        return std::nullopt;
    }
    // The connection is left out of this condition on purpose of the flow: with no display
    // connected, cameraPrimary's button is disabled and this one is the way onward.
    const bool enabled =
        !step.isTurningOn && !busy(Intent::of(Intent::Kind::turnOnCamera)) && !busy(Intent::goToPreviousStep());
    return Action{CameraStepWording::notNowTitle(), enabled, busy(Intent::goToNextStep()), Intent::goToNextStep(),
                  std::nullopt};
}

OnboardingStepPage OnboardingPresenter::donePage(const OnboardingDoneStep& step) const {
    const bool hasDisplay = !step.isWithoutDisplay && !step.isRemoteOnly;
    const OpenAtLoginPresentation presentation(step.opensAtLogin, step.openAtLoginProblem, step.loginItemsOpening);
    std::string title;
    // Picks one of three titles. A first run with a remembered iMac gets the general title, while
    // a first run with a MacBook Pro, or an iMac added in another flow, gets the title with the
    // display's name. A missing display is tested first, so the last branch can read the name.
    if (!hasDisplay) {
        title = DisplayLaterWording::doneTitle();
    } else if (!step.display ||
               (snapshot_.flow == OnboardingFlow::firstRun && step.display->modelFamily == ComputerModelFamily::iMac)) {
        title = OnboardingWording::doneTitle();
    } else {
        title = OnboardingWording::addedDisplayTitle(step.display->name);
    }

    OnboardingDoneBody body;
    if (presentation.control != OpenAtLoginPresentation::Control::hidden) {
        // The busy flag looks up the same activity that `setOpensAtLogin` maps to. Pane and
        // display must stay empty here, because they take part in the comparison and the lookup
        // would otherwise miss.
        body.openAtLogin = OnboardingCheckbox{
            OnboardingWording::openAtLoginTitle(), presentation.control == OpenAtLoginPresentation::Control::on,
            activities_.contains(OnboardingActivity{OnboardingActivity::Kind::changingOpenAtLogin, std::nullopt, std::nullopt}),
            true};
    }
    body.loginItemNote = presentation.note;
    if (presentation.action) {
        using A = OpenAtLoginPresentation::Action;
        const std::string actionTitle = OpenAtLoginPresentation::title(*presentation.action);
        // Five actions fill two buttons. The three login-item variants all open the `loginItems`
        // pane, and the other two both send `moveToInstalledPlace`; only the title tells the
        // variants apart.
        switch (*presentation.action) {
        case A::openLoginItems:
        case A::openLoginItemsInSystemPreferences:
        case A::showAutostartFolder:
            body.openLoginItems = intentAction(actionTitle, Intent::openSystemSettings(SystemSettingsPane::loginItems));
            break;
        case A::moveToInstalledPlace:
        case A::reopen:
            body.moveToInstalledPlace = intentAction(actionTitle, Intent::of(Intent::Kind::moveToInstalledPlace));
            break;
        }
    }
    if (hasDisplay) {
        body.arrangeDisplays =
            intentAction(CommonWording::arrangeDisplaysTitle(), Intent::openSystemSettings(SystemSettingsPane::displays));
        body.note = OnboardingWording::doneRecordingIndicatorNote();
    } else if (step.isWithoutDisplay && !step.isRemoteOnly && step.displayLaterFrom == OnboardingStep::cable) {
        body.note = DisplayLaterWording::cableNote();
    }
    return {std::move(title),
            step.isWithoutDisplay ? DisplayLaterWording::doneMessage() : OnboardingWording::doneMessage(),
            OnboardingHero::symbol("checkmark.circle.fill", StepHeroStyle::success), {std::move(body)}};
}

} // namespace ov::presentation
