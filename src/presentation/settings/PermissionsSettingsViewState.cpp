#include "presentation/settings/PermissionsSettingsViewState.h"

#include "presentation/settings/DisplayAccountRequirementRow.h"
#include "text/AttentionWording.h"
#include "text/CommonWording.h"
#include "text/OnboardingStepWording.h"
#include "text/OnboardingWording.h"
#include "text/PermissionsWording.h"
#include "text/StageWording.h"

namespace ov::presentation {

namespace {

using Intent = PermissionsSettingsIntent;
using Row = PermissionsSettingsViewState::Row;

Row screenRecordingRow(ScreenRecordingPermission permission) {
    Row row{"rectangle.inset.filled.badge.record", OnboardingWording::screenRecordingTitle(),
            OnboardingWording::screenRecordingCaption(), Row::Allowed{}};
    switch (permission) {
    case ScreenRecordingPermission::granted:
        break;
    case ScreenRecordingPermission::notGranted:
        row.status = Row::Action{CommonWording::openSystemSettingsTitle(), Intent::requestScreenRecording};
        break;
    case ScreenRecordingPermission::revoked:
        row.caption = AttentionWording::screenRecording(ScreenRecordingProblem::revoked);
        row.status = Row::Attention{CommonWording::openSystemSettingsTitle(), Intent::requestScreenRecording};
        break;
    case ScreenRecordingPermission::relaunchRequired:
        row.caption = OnboardingWording::relaunchNote();
        row.status = Row::Attention{CommonWording::quitAndReopenTitle(), Intent::relaunch};
        break;
    }
    return row;
}

std::optional<Row> localNetworkRow(LocalNetworkAccess access, Role role) {
    Row row{"point.3.connected.trianglepath.dotted", OnboardingWording::localNetworkTitle(),
            PermissionsWording::localNetworkCaption(access, role), Row::Allowed{}};
    switch (access) {
    case LocalNetworkAccess::notRequired:
        return std::nullopt;
    case LocalNetworkAccess::undetermined:
        row.status = Row::Neutral{PermissionsWording::notConfirmedTitle()};
        break;
    case LocalNetworkAccess::allowed:
        break;
    case LocalNetworkAccess::denied:
        row.status = Row::Attention{CommonWording::openSystemSettingsTitle(), Intent::openLocalNetworkSettings};
        break;
    }
    return row;
}

Row linkLocalRow(const LinkLocalStatus& status, SettingsAppStyle settingsApp) {
    Row row{"network", PermissionsWording::linkLocalTitle(),
            PermissionsWording::linkLocalCaption(status.verdict, status.canRepair, status.repairDidNotHelp, settingsApp),
            Row::Met{PermissionsWording::linkLocalReady()}};
    if (const auto cause = status.verdict.cause()) {
        if (std::holds_alternative<LinkLocalCause::CgaBroken>(cause->value) && status.canRepair) {
            row.status = Row::Attention{PermissionsWording::linkLocalRepairTitle(), Intent::repairLinkLocal};
        } else {
            row.status = Row::AttentionNote{PermissionsWording::linkLocalNotReady()};
        }
    }
    return row;
}

Row accessibilityRow(const AccessibilityStatus& status) {
    Row row{"accessibility", PermissionsWording::accessibilityTitle(), PermissionsWording::accessibilityCaption(),
            Row::Allowed{}};
    if (status.permission == AccessibilityPermission::notGranted) {
        if (status.suggestsTogglingEntry) {
            row.caption = PermissionsWording::toggleEntryNote();
        }
        row.status = Row::Action{CommonWording::openSystemSettingsTitle(), Intent::requestAccessibility};
    }
    return row;
}

Row::Status deviceStatus(DeviceGrant grant, Intent request, Intent openSettings, const std::string& openTitle) {
    switch (grant) {
    case DeviceGrant::notAsked:
        return Row::Action{OnboardingWording::allowTitle(), request};
    case DeviceGrant::denied:
        return Row::Action{openTitle, openSettings};
    case DeviceGrant::allowed:
        break;
    }
    return Row::Allowed{};
}

} // namespace

PermissionsSettingsViewState::PermissionsSettingsViewState(const PermissionsSettingsSnapshot& snapshot,
                                                           bool asksToRepair_,
                                                           const std::function<bool(PermissionsSettingsIntent)>& isRunning)
    : asksToRepair(asksToRepair_) {
    if (snapshot.screenRecording) {
        rows.push_back(screenRecordingRow(*snapshot.screenRecording));
    }
    const Role role = !snapshot.screenRecording && !snapshot.accessibility ? Role::display : Role::computer;
    if (auto row = localNetworkRow(snapshot.localNetwork, role)) {
        rows.push_back(std::move(*row));
    }
    const auto settingsApp = snapshot.display ? snapshot.display->settingsApp : SettingsAppStyle::systemSettings;
    rows.push_back(linkLocalRow(snapshot.linkLocal, settingsApp));
    if (snapshot.accessibility) {
        rows.push_back(accessibilityRow(*snapshot.accessibility));
    }
    if (const auto& display = snapshot.display) {
        const auto openTitle = CommonWording::openTitle(display->settingsApp);
        if (display->desktopControl) {
            rows.push_back({"accessibility", ControlAndFilesWording::controlTitle(),
                            PermissionsWording::displayAccessibilityCaption(),
                            *display->desktopControl == AccessibilityPermission::granted
                                ? Row::Status(Row::Allowed{})
                                : Row::Status(Row::Action{openTitle, Intent::requestDesktopControl})});
        }
        if (display->sharesFiles) {
            const bool on = *display->sharesFiles;
            rows.push_back({"folder", ControlAndFilesWording::filesTitle(), ControlAndFilesWording::filesCaption(),
                            Row::SwitchControl{on, on ? Intent::stopSharingFiles : Intent::shareFiles,
                                               isRunning(Intent::shareFiles) || isRunning(Intent::stopSharingFiles)}});
        }
        if (display->camera) {
            rows.push_back({"camera", PermissionsWording::cameraTitle(), PermissionsWording::cameraCaption(),
                            deviceStatus(*display->camera, Intent::requestCamera, Intent::openCameraSettings, openTitle)});
        }
        if (display->microphone) {
            rows.push_back({"mic", PermissionsWording::microphoneTitle(), PermissionsWording::microphoneCaption(),
                            deviceStatus(*display->microphone, Intent::requestMicrophone, Intent::openMicrophoneSettings,
                                         openTitle)});
        }
    }
    if (const auto& account = snapshot.displayAccount) {
        for (const auto& requirement :
             DisplayAccountRequirementRow::rows(account->fileVaultOn, account->oldAccount, account->settingsApp)) {
            Row row{requirement.symbolName, requirement.title, requirement.caption, Row::Neutral{""}};
            if (const auto* met = std::get_if<DisplayAccountRequirementRow::Met>(&requirement.state)) {
                row.status = Row::Met{met->text};
            } else if (const auto* unmet = std::get_if<DisplayAccountRequirementRow::Unmet>(&requirement.state)) {
                row.status = Row::Action{unmet->actionTitle,
                                         requirement.requirement == DisplayAccountRequirementRow::Requirement::oldAccount
                                             ? Intent::openUsersAndGroups
                                             : Intent::turnOffFileVault};
            }
            rows.push_back(std::move(row));
        }
    }
    if (snapshot.accessibility) {
        footer = PermissionsWording::footer();
    }
    for (const auto intent : allPermissionsSettingsIntents) {
        if (isRunning(intent)) {
            running.insert(intent);
        }
    }
    if (snapshot.linkLocal.isRepairing) {
        running.insert(Intent::repairLinkLocal);
    }
}

DesktopControlPermissionState DesktopControlPermissionState::forComputer(const std::string& computerName,
                                                                         SettingsAppStyle settingsApp) {
    return {StageWording::desktopControlTitle(computerName), StageWording::desktopControlBody(),
            StageWording::desktopControlNotNow(), CommonWording::openTitle(settingsApp)};
}

} // namespace ov::presentation
