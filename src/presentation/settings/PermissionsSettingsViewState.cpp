/*
 * Turns one permissions snapshot into the ordered rows, the footer and the set of busy buttons
 * that the Permissions page shows. The row helpers start from a satisfied status and replace it
 * where the condition is not met, while the status helpers return the status alone for rows built
 * in the constructor. The constructor appends rows from top to bottom, so the order of its blocks
 * is the order on the page, and an absent optional leaves its row out. Both callbacks are asked
 * during construction and not kept, so a later change in what is running shows only in a newly
 * built state.
 */
#include "presentation/settings/PermissionsSettingsViewState.h"

#include "presentation/files/FilesApprovalPrompt.h"
#include "presentation/settings/DisplayAccountRequirementRow.h"
#include "text/AttentionWording.h"
#include "text/CommonWording.h"
#include "text/OnboardingStepWording.h"
#include "text/OnboardingWording.h"
#include "text/PermissionsWording.h"

namespace ov::presentation {

namespace {

using PermissionsRow = PermissionsSettingsViewState::Row;

// `granted` needs no work because the row starts as allowed. `notGranted` keeps the onboarding
// caption and gets a plain button; the other two states replace the caption with their reason and
// ask for attention.
PermissionsRow screenRecordingRow(ScreenRecordingPermission permission) {
    PermissionsRow row{"rectangle.inset.filled.badge.record", OnboardingWording::screenRecordingTitle(),
                       OnboardingWording::screenRecordingCaption(), PermissionsRow::Allowed{}};
    switch (permission) {
    case ScreenRecordingPermission::granted:
        break;
    case ScreenRecordingPermission::notGranted:
        row.status = PermissionsRow::Action{CommonWording::openSystemSettingsTitle(),
                                            PermissionsSettingsIntent::requestScreenRecording};
        break;
    case ScreenRecordingPermission::revoked:
        row.caption = AttentionWording::screenRecording(ScreenRecordingProblem::revoked);
        // Runs the same intent as `notGranted`, so both states share one key in `running` and a
        // button of either kind turns busy with it.
        row.status = PermissionsRow::Attention{CommonWording::openSystemSettingsTitle(),
                                               PermissionsSettingsIntent::requestScreenRecording};
        break;
    // The one state whose button restarts the program instead of requesting the permission.
    case ScreenRecordingPermission::relaunchRequired:
        row.caption = OnboardingWording::relaunchNote();
        row.status =
            PermissionsRow::Attention{CommonWording::quitAndReopenTitle(), PermissionsSettingsIntent::relaunch};
        break;
    }
    return row;
}

// Gives no row when the system does not ask for this permission; the caller then appends nothing.
// `role` affects the caption alone, never the status.
std::optional<PermissionsRow> localNetworkRow(LocalNetworkAccess access, Role role) {
    PermissionsRow row{"point.3.connected.trianglepath.dotted", OnboardingWording::localNetworkTitle(),
                       PermissionsWording::localNetworkCaption(access, role), PermissionsRow::Allowed{}};
    switch (access) {
    case LocalNetworkAccess::notRequired:
        return std::nullopt;
    // Neither allowed nor denied is known yet, so the row carries a neutral text and offers no
    // button.
    case LocalNetworkAccess::undetermined:
        row.status = PermissionsRow::Neutral{PermissionsWording::notConfirmedTitle()};
        break;
    case LocalNetworkAccess::allowed:
        break;
    case LocalNetworkAccess::denied:
        row.status = PermissionsRow::Attention{CommonWording::openSystemSettingsTitle(),
                                               PermissionsSettingsIntent::openLocalNetworkSettings};
        break;
    }
    return row;
}

// The caption is worked out from the whole status up front, for the ready and the failing case
// alike; the code below decides only between the ready text, a repair button and a warning without
// a button.
PermissionsRow linkLocalRow(const LinkLocalStatus& status, SettingsAppStyle settingsApp) {
    PermissionsRow row{
        "network", PermissionsWording::linkLocalTitle(),
        PermissionsWording::linkLocalCaption(status.verdict, status.canRepair, status.repairDidNotHelp, settingsApp,
                                             status.repairFailure, status.canAskForAdministrator),
        PermissionsRow::Met{PermissionsWording::linkLocalReady()}};
    // A verdict without a cause counts as ready and keeps `Met`, whatever the repair fields say.
    if (status.verdict.cause()) {
        // The button stands wherever the monitor offers this system's repair.
        if (status.offersRepair()) {
            row.status = PermissionsRow::Attention{PermissionsWording::linkLocalRepairTitle(),
                                                   PermissionsSettingsIntent::repairLinkLocal};
        } else {
            row.status = PermissionsRow::AttentionNote{PermissionsWording::linkLocalNotReady()};
        }
    }
    return row;
}

PermissionsRow accessibilityRow(const AccessibilityStatus& status) {
    PermissionsRow row{"accessibility", PermissionsWording::accessibilityTitle(),
                       PermissionsWording::accessibilityCaption(), PermissionsRow::Allowed{}};
    if (status.permission == AccessibilityPermission::notGranted) {
        // The hint to toggle the entry counts only while the permission is missing; with the
        // permission granted the flag is ignored and the usual caption stays.
        if (status.suggestsTogglingEntry) {
            row.caption = PermissionsWording::toggleEntryNote();
        }
        row.status = PermissionsRow::Action{CommonWording::openSystemSettingsTitle(),
                                            PermissionsSettingsIntent::requestAccessibility};
    }
    return row;
}

// Shared by camera and microphone, which differ only in the intents and texts passed in. For
// example, a microphone in `notAsked` gets the allow title with `requestMicrophone`, while one in
// `denied` gets `openTitle` with `openMicrophoneSettings`.
PermissionsRow::Status deviceStatus(DeviceGrant grant, PermissionsSettingsIntent request,
                                    PermissionsSettingsIntent openSettings, const std::string& openTitle,
                                    const std::string& noDevice) {
    switch (grant) {
    case DeviceGrant::notAsked:
        return PermissionsRow::Action{OnboardingWording::allowTitle(), request};
    case DeviceGrant::denied:
        return PermissionsRow::Action{openTitle, openSettings};
    case DeviceGrant::noDevice:
        return PermissionsRow::Neutral{noDevice};
    case DeviceGrant::allowed:
        break;
    }
    // Serves `allowed`. The switch has no default case, so a compiler can warn when a new grant
    // value is not handled.
    return PermissionsRow::Allowed{};
}

/// The desktop-control row's status: allowed, a button to allow it, or, where this desktop cannot
/// take posted input at all, no button (nothing here could open it): the caption says what is
/// missing.
PermissionsRow::Status desktopControlStatus(const DisplayPermissions& display, const std::string& openTitle) {
    // Granted is tested first, so it wins over an input gap; the gap matters here only while the
    // permission is missing.
    if (display.desktopControl == AccessibilityPermission::granted) {
        return PermissionsRow::Allowed{};
    }
    if (display.desktopInputGap) {
        return PermissionsRow::Neutral{PermissionsWording::desktopControlUnavailable()};
    }
    return PermissionsRow::Action{openTitle, PermissionsSettingsIntent::requestDesktopControl};
}

} // namespace

// `isRunning` must hold a callable, because it is called without a check and an empty
// `std::function` throws `std::bad_function_call`. `isForgetting` may be empty.
PermissionsSettingsViewState::PermissionsSettingsViewState(
    const PermissionsSettingsSnapshot& snapshot, bool asksToRepair_,
    const std::function<bool(PermissionsSettingsIntent)>& isRunning,
    const std::function<bool(const PeerIdentityKey&)>& isForgetting)
    : asksToRepair(asksToRepair_) {
    if (snapshot.screenRecording) {
        rows.push_back(screenRecordingRow(*snapshot.screenRecording));
    }
    // The role is inferred from which statuses are present: either one of the two computer
    // permissions is enough for `computer`, and only a snapshot with neither counts as a display.
    // It is used for the local-network caption alone.
    const Role role = !snapshot.screenRecording && !snapshot.accessibility ? Role::display : Role::computer;
    if (auto row = localNetworkRow(snapshot.localNetwork, role)) {
        rows.push_back(std::move(*row));
    }
    // Without a display part the snapshot names no settings app here, so the link-local caption
    // falls back to the System Settings style.
    const auto settingsApp = snapshot.display ? snapshot.display->settingsApp : SettingsAppStyle::systemSettings;
    // The one row added for every snapshot; each other row depends on a status being present or
    // required.
    rows.push_back(linkLocalRow(snapshot.linkLocal, settingsApp));
    if (snapshot.accessibility) {
        rows.push_back(accessibilityRow(*snapshot.accessibility));
    }
    if (const auto& display = snapshot.display) {
        const auto openTitle = CommonWording::openTitle(display->settingsApp);
        // Tests whether the status is present, not whether control is granted. Without it the rows
        // of the allowed computers are left out too.
        if (display->desktopControl) {
            // An absent list and an empty one both add no computer rows, but only the empty one
            // selects the caption for no allowed computers.
            const auto& computers = display->desktopControlComputers;
            static const std::vector<DesktopControlApproval> noComputers;
            // The caption goes by the first match: an input gap, then an empty list, then the
            // general text.
            rows.push_back(
                {"accessibility", ControlAndFilesWording::controlTitle(),
                 display->desktopInputGap ? PermissionsWording::desktopInputGap(*display->desktopInputGap)
                 : computers && computers->empty() ? PermissionsWording::displayAccessibilityCaptionNoneAllowed()
                                                   : PermissionsWording::displayAccessibilityCaption(),
                 desktopControlStatus(*display, openTitle)});
            // Rows of the page, not a list inside it: the page grows and scrolls as a whole.
            for (const auto& computer : computers ? *computers : noComputers) {
                // The fingerprint tells apart computers that share a name. The row carries the
                // whole approval, so the Forget button knows which one to take back, and busy is
                // decided per key, so forgetting one computer leaves the other buttons usable.
                rows.push_back({"desktopcomputer", CommonWording::shortComputerName(computer.name),
                                PermissionsWording::desktopControlComputerCaption(
                                    FilesApprovalPrompt::fingerprint(computer.computerKey.bytes)),
                                PermissionsRow::Forget{CommonWording::forgetTitle(), computer,
                                                       isForgetting && isForgetting(computer.computerKey)}});
            }
        }
        if (display->sharesFiles) {
            // The test above asks only whether a value is present, so `false` still gives a row,
            // with the switch off.
            const bool on = *display->sharesFiles;
            // The switch carries the intent that leads to the opposite state. Since that intent
            // changes as soon as the value flips, busy tests both: with sharing just turned on,
            // the row already holds `stopSharingFiles` while `shareFiles` may still be running.
            rows.push_back({"folder", ControlAndFilesWording::filesTitle(), ControlAndFilesWording::filesCaption(),
                            PermissionsRow::SwitchControl{on,
                                                          on ? PermissionsSettingsIntent::stopSharingFiles
                                                             : PermissionsSettingsIntent::shareFiles,
                                                          isRunning(PermissionsSettingsIntent::shareFiles) ||
                                                              isRunning(PermissionsSettingsIntent::stopSharingFiles)}});
        }
        // An empty optional never equals `denied`, so an absent camera status fails this test and
        // the next one and gets no row. This test must come first, as `deviceStatus` would answer
        // `denied` with a button.
        if (display->camera == DeviceGrant::denied) {
            // Linux lets a program open a camera by the rights on its device node, which no settings
            // pane governs: the row gives the cure instead of a button.
            rows.push_back({"camera", PermissionsWording::cameraTitle(),
                            PermissionsWording::cameraNotInVideoGroup(display->accountName),
                            PermissionsRow::AttentionNote{PermissionsWording::cameraNotAllowed()}});
        } else if (display->camera) {
            rows.push_back({"camera", PermissionsWording::cameraTitle(), PermissionsWording::cameraCaption(),
                            deviceStatus(*display->camera, PermissionsSettingsIntent::requestCamera,
                                         PermissionsSettingsIntent::openCameraSettings, openTitle,
                                         PermissionsWording::noCamera())});
        }
        // A denied microphone has no branch of its own and gets the settings button from
        // `deviceStatus`.
        if (display->microphone) {
            rows.push_back({"mic", PermissionsWording::microphoneTitle(), PermissionsWording::microphoneCaption(),
                            deviceStatus(*display->microphone, PermissionsSettingsIntent::requestMicrophone,
                                         PermissionsSettingsIntent::openMicrophoneSettings, openTitle,
                                         PermissionsWording::noMicrophone())});
        }
    }
    if (const auto& account = snapshot.displayAccount) {
        for (const auto& requirement :
             DisplayAccountRequirementRow::rows(account->diskEncryptionOn, account->oldAccount, account->settingsApp)) {
            // The neutral status remains only for a requirement that is neither met nor unmet.
            PermissionsRow row{requirement.symbolName, requirement.title, requirement.caption,
                               PermissionsRow::Neutral{""}};
            if (const auto* met = std::get_if<DisplayAccountRequirementRow::Met>(&requirement.state)) {
                row.status = PermissionsRow::Met{met->text};
            } else if (const auto* unmet = std::get_if<DisplayAccountRequirementRow::Unmet>(&requirement.state)) {
                // Every unmet requirement other than `oldAccount` leads to
                // `turnOffDiskEncryption`, so a new kind of requirement needs its own case here.
                row.status = PermissionsRow::Action{
                    unmet->actionTitle, requirement.requirement == DisplayAccountRequirementRow::Requirement::oldAccount
                                            ? PermissionsSettingsIntent::openUsersAndGroups
                                            : PermissionsSettingsIntent::turnOffDiskEncryption};
            }
            rows.push_back(std::move(row));
        }
    }
    if (snapshot.accessibility) {
        footer = PermissionsWording::footer();
    }
    // Asks about each listed intent, whether or not a row offers it. An intent missing from the
    // array would never be reported as busy here.
    for (const auto intent : allPermissionsSettingsIntents) {
        if (isRunning(intent)) {
            running.insert(intent);
        }
    }
    // A repair can also be known from the snapshot alone, without the runner. `running` is a set,
    // so a repair reported by both is held once.
    if (snapshot.linkLocal.isRepairing) {
        running.insert(PermissionsSettingsIntent::repairLinkLocal);
    }
}

} // namespace ov::presentation
