/*
 * Derives all that the General tab shows from a snapshot, the open question and a predicate
 * telling which intents run. The main constructor fills the members, leaving the keyboard and file
 * groups to their own constructors and the question's texts to confirmationFor(). The predicate is
 * called only during construction and is not kept, so a state never changes with the runner
 * afterwards. tabHeight() works from the finished members alone, which means a change to a caption
 * or line count also changes the height.
 */
#include "presentation/settings/GeneralSettingsViewState.h"

#include "core/common/Overloaded.h"
#include "presentation/files/FilesApprovalPrompt.h"
#include "text/CommonWording.h"
#include "text/DisplayFilesWording.h"
#include "text/ScaleWording.h"
#include "text/SettingsWording.h"
#include "wire/text/Base64.h"

#include <algorithm>

namespace ov::presentation {

namespace {

// The checks run in order of precedence: a held login item takes one line whatever the note, no
// note takes none, and Unsupported takes two. Otherwise a second line needs both a listed action
// and a long problem: notMoved beside moveToInstalledPlace gives 2, and the same problem with an
// unlisted action gives 1.
int loginItemLinesFor(const GeneralSettingsSnapshot& s, const OpenAtLoginPresentation& loginItem) {
    if (s.openAtLoginHeld) {
        return 1;
    }
    if (!loginItem.note) {
        return 0;
    }
    using Action = OpenAtLoginPresentation::Action;
    // Why open at login is not supported is told at length, with no button beside it.
    if (std::holds_alternative<OpenAtLoginStatus::Unsupported>(s.opensAtLogin.value)) {
        return 2;
    }
    const bool opensOrMoves =
        loginItem.action == Action::openLoginItems || loginItem.action == Action::openLoginItemsInSystemPreferences ||
        loginItem.action == Action::showAutostartFolder || loginItem.action == Action::moveToInstalledPlace;
    const bool longNote =
        s.openAtLoginProblem == OpenAtLoginProblem::notMoved || s.openAtLoginProblem == OpenAtLoginProblem::notReopened;
    return opensOrMoves && longNote ? 2 : 1;
}

} // namespace

KeyboardMouseGroupState::KeyboardMouseGroupState(const KeyboardMouseSettings& settings,
                                                 const std::function<bool(const GeneralSettingsIntent&)>& isRunning)
    : isAvailable(settings.accessibility == AccessibilityPermission::granted) {
    for (const auto& row : settings.rows) {
        // Asks with this display's own key, so switching one display does not mark the other rows
        // busy.
        rows.push_back({row.id, row.name, row.isOn, isRunning(GeneralSettingsIntent::keyboardMouse(row.id))});
    }
    if (!isAvailable) {
        caption = WindowsWording::needsAccessibility();
    }
}

DisplayFilesGroupState::DisplayFilesGroupState(const DisplayFilesSettings& settings,
                                               const std::function<bool(const GeneralSettingsIntent&)>& isRunning)
    : sharesFiles(settings.sharesFiles), sharesExternalDisks(settings.sharesExternalDisks),
      isSharingBusy(isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::sharesFiles))),
      isDisksBusy(isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::sharesExternalDisks))) {
    for (const auto& computer : settings.allowedComputers) {
        // The id is read as Base64 text of the key. If it does not decode, the caption stays empty
        // and tabHeight() adds no caption line for that computer.
        const auto key = wire::Base64::decode(computer.id);
        computers.push_back({computer, isRunning(GeneralSettingsIntent::removeAllowedComputer(computer.id)),
                             key ? DisplayFilesWording::allowedComputerCaption(FilesApprovalPrompt::fingerprint(*key))
                                 : std::string()});
    }
}

std::string GeneralSettingsViewState::roleCaptionFor(Role role, const ComputerRoleAvailability& availability) {
    // The reason is shown only while the display role is selected, where the computer option may
    // be disabled. In the computer role its own caption stays, even with a reason present.
    if (role == Role::display) {
        if (const auto& reason = availability.unavailableReason) {
            return SettingsWording::roleUnavailableReason(*reason);
        }
    }
    return SettingsWording::roleCaption(role);
}

GeneralSettingsViewState::Confirmation GeneralSettingsViewState::confirmationFor(const PendingConfirmation& pending) {
    const auto& names = pending.connectedComputers;
    // The visitor has one case for each alternative of Action, so adding an alternative without a
    // case here does not compile.
    return std::visit(
        Overloaded{
            [&](const PendingConfirmation::ChangeRole& change) {
                return Confirmation{SettingsWording::roleSwitchTitle(change.to),
                                    SettingsWording::roleSwitchMessage(names), CommonWording::switchTitle(), true};
            },
            [&](const PendingConfirmation::MoveToInstalledPlace&) {
                return Confirmation{SettingsWording::moveQuestionTitle(), SettingsWording::moveQuestionMessage(names),
                                    SettingsWording::moveQuestionButtonTitle(), true};
            },
            [&](const PendingConfirmation::Reopen&) {
                return Confirmation{SettingsWording::reopenQuestionTitle(),
                                    SettingsWording::reopenQuestionMessage(names), SettingsWording::reopenTitle(),
                                    true};
            },
            [&](const PendingConfirmation::StopUsingDisplayAccount&) {
                return Confirmation{SettingsWording::stopTitle(), SettingsWording::stopMessage(),
                                    SettingsWording::stopButtonTitle(), true};
            },
        },
        pending.action);
}

GeneralSettingsViewState::GeneralSettingsViewState(const GeneralSettingsSnapshot& s,
                                                   const std::optional<PendingConfirmation>& pending,
                                                   const std::function<bool(const GeneralSettingsIntent&)>& isRunning)
    : role(s.role), roleCaption(roleCaptionFor(s.role, s.computerAvailability)),
      isRoleBusy(isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::role))),
      loginItem(s.opensAtLogin, s.openAtLoginProblem, s.loginItemsOpening, s.loginEntryHold) {
    const bool computerAvailable = s.computerAvailability.isAvailable();
    for (const Role option : {Role::computer, Role::display}) {
        // The current role stays enabled even when it is unavailable, so the selection is never a
        // disabled option. With the computer role unavailable, its option is disabled in the
        // display role but enabled in the computer role.
        roleOptions.push_back({option, SettingsWording::roleName(option),
                               option == s.role || option == Role::display || computerAvailable});
    }
    if (pending) {
        confirmation = confirmationFor(*pending);
    }
    // Reads loginItem, which the initializer list has already built.
    loginItemLines = loginItemLinesFor(s, loginItem);
    isLoginItemBusy = isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::opensAtLogin));
    isSystemSettingsBusy = isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::systemSettings));
    isMoveBusy = isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::moveToInstalledPlace));
    showsMenuBarItem = s.showsMenuBarItem;
    isMenuBarItemBusy = isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::showsMenuBarItem));
    isDisplayAccount = s.isDisplayAccount();
    if (s.displayAccount) {
        displayAccount = DisplayAccountSettingsRow(*s.displayAccount, s.settingsApp);
    }
    openAtLoginHeld = s.openAtLoginHeld;
    // Both setup buttons start the same intent, so they are busy together.
    if (isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::setUpDisplayAccount))) {
        busyKinds.insert({Kind::setUp, Kind::setUpAgain});
    }
    // Stopping is busy through this tab's own intent or because the snapshot reports the account
    // as busy.
    if (isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::stopUsing)) ||
        (s.displayAccount && s.displayAccount->isBusy)) {
        busyKinds.insert(Kind::stopUsing);
    }
    if (isSystemSettingsBusy) {
        busyKinds.insert({Kind::turnOffDiskEncryption, Kind::openUsersAndGroups});
    }
    if (s.windows) {
        // The caption is set exactly when the permission is missing; tabHeight() counts the
        // caption and the missing permission separately.
        const bool granted = s.windows->accessibility == AccessibilityPermission::granted;
        windows = WindowsGroupState{s.windows->returnsWindows, granted,
                                    granted ? std::nullopt : std::optional(WindowsWording::needsAccessibility()),
                                    isRunning(GeneralSettingsIntent::of(GeneralSettingsIntent::Kind::returnsWindows))};
    }
    if (s.keyboardMouse) {
        keyboardMouse = KeyboardMouseGroupState(*s.keyboardMouse, isRunning);
    }
    if (s.files) {
        files = DisplayFilesGroupState(*s.files, isRunning);
    }
}

double GeneralSettingsViewState::tabHeight() const {
    if (isDisplayAccount) {
        return 122;
    }
    double height = 0;
    // Tests whether the menu bar item exists, not whether it is on, as the row takes space either
    // way. With the item and a two-line note the sum so far is 186.5 + 14 = 200.5.
    if (!showsMenuBarItem) {
        height += loginItemLines <= 0 ? 133.5 : 149;
    } else {
        height += loginItemLines <= 0 ? 171 : 186.5;
    }
    if (loginItemLines >= 2) {
        height += 14;
    }
    if (windows) {
        // The constructor sets the caption only without the permission, so this group adds either
        // 90 or 105.5 + 42 = 147.5.
        height += windows->returnsCaption ? 105.5 : 90;
        if (!windows->isAvailable) {
            height += 42;
        }
    }
    if (keyboardMouse) {
        // The caption makes each row taller: two rows add 76.5 + 2 * 37.5 = 151.5 with the
        // permission, and 76.5 + 2 * 56 + 42 = 230.5 without it.
        height += 76.5 + static_cast<double>(keyboardMouse->rows.size()) * (keyboardMouse->caption ? 56 : 37.5);
        if (!keyboardMouse->isAvailable) {
            height += 42;
        }
    }
    if (files) {
        // A computer's row holds its name and, beneath it, its key's fingerprint where the key reads.
        const auto captioned = std::count_if(files->computers.begin(), files->computers.end(),
                                             [](const DisplayFilesGroupState::Computer& c) { return !c.caption.empty(); });
        // An empty list has a fixed height of its own. Two computers, one of them with a
        // fingerprint, add 181 + 82 + 18.5 = 281.5.
        height += files->computers.empty() ? 197
                                           : 181 + 41 * static_cast<double>(files->computers.size()) +
                                                 18.5 * static_cast<double>(captioned);
    }
    if (displayAccount) {
        // One line gives 96 and two give 108; each further line adds 14, so four lines give 136,
        // or 190 with the row about an earlier account.
        height += displayAccount->lines < 2 ? 96 : 108;
        if (displayAccount->lines > 2) {
            height += 14 * (displayAccount->lines - 2);
        }
        if (displayAccount->oldAccount) {
            height += 54;
        }
    }
    return height;
}

} // namespace ov::presentation
