/*
 * Derives what the open-at-login control shows in three layers, each able to overwrite the one
 * before. The login item's status first picks the switch, the note and the button; a failed change
 * then replaces the note; a hold on the entry finally replaces both note and button, but only
 * where a switch is shown. Wording comes from the text helpers, and the result depends on the
 * constructor's arguments alone, so callers build a new value whenever one of them changes.
 */
#include "presentation/settings/OpenAtLoginPresentation.h"

#include "core/common/Overloaded.h"
#include "text/CommonWording.h"
#include "text/SettingsWording.h"

namespace ov::presentation {

namespace {

// notReopened leaves the switch and shares the final return, so every path yields a text. With no
// default label, a compiler that warns about unhandled enumerators can point here when a problem
// is added.
std::string problemNote(OpenAtLoginProblem problem) {
    switch (problem) {
    case OpenAtLoginProblem::notTurnedOn:
        return SettingsWording::loginItemNotTurnedOn();
    case OpenAtLoginProblem::notTurnedOff:
        return SettingsWording::loginItemNotTurnedOff();
    case OpenAtLoginProblem::anotherCopyOpen:
        return SettingsWording::moveBlockedByOpenCopy();
    case OpenAtLoginProblem::notMoved:
        return SettingsWording::moveNotCopied();
    case OpenAtLoginProblem::notReopened:
        break;
    }
    return SettingsWording::moveNotReopened();
}

/// The button to the programs that start at login, where something here opens them.
std::optional<OpenAtLoginPresentation::Action> loginItemsAction(SettingsPaneOpening opening) {
    switch (opening) {
    case SettingsPaneOpening::settingsProgram:
        return OpenAtLoginPresentation::Action::openLoginItems;
    case SettingsPaneOpening::folder:
        return OpenAtLoginPresentation::Action::showAutostartFolder;
    case SettingsPaneOpening::none:
        break;
    }
    return std::nullopt;
}

} // namespace

OpenAtLoginPresentation::OpenAtLoginPresentation(const OpenAtLoginStatus& status,
                                                 std::optional<OpenAtLoginProblem> problem,
                                                 SettingsPaneOpening loginItems,
                                                 const std::optional<LoginEntryHold>& held) {
    using Status = OpenAtLoginStatus;
    const bool hasProblem = problem.has_value();
    // Worked out once because three statuses and the hold below use it. It is empty when nothing
    // here opens the login items, and assigning it then leaves the presentation without a button.
    const auto opensLoginItems = loginItemsAction(loginItems);
    std::visit(Overloaded{
                   [&](const Status::NeedsInstalledPlace& s) {
                       control = Control::hidden;
                       note = SettingsWording::loginItemNeedsInstalledPlace();
                       if (s.canMove) {
                           action = Action::moveToInstalledPlace;
                       }
                   },
                   [&](const Status::NeedsReopening& s) {
                       control = Control::hidden;
                       note = SettingsWording::reopenNeeded();
                       if (s.canReopen) {
                           action = Action::reopen;
                       }
                   },
                   [&](const Status::Enabled&) {
                       control = Control::on;
                       // Without a problem an enabled or disabled item needs no button. After a
                       // failed change, Disabled with notTurnedOn and a folder opening gives the
                       // switch off, the notTurnedOn text and showAutostartFolder.
                       if (hasProblem) {
                           action = opensLoginItems;
                       }
                   },
                   [&](const Status::Disabled&) {
                       control = Control::off;
                       if (hasProblem) {
                           action = opensLoginItems;
                       }
                   },
                   [&](const Status::RequiresApproval&) {
                       control = Control::on;
                       note = SettingsWording::loginItemNeedsApproval();
                       action = opensLoginItems;
                   },
                   // Nothing here keeps a login item, so nothing a button opened could make one.
                   [&](const Status::Unsupported&) {
                       control = Control::hidden;
                       note = SettingsWording::loginItemsHelp();
                   },
               },
               status.value);
    // Runs after the visit so that it overwrites the status's note. Only the note changes: a
    // NeedsInstalledPlace item that can be moved keeps its move button beside the text of a failed
    // move.
    if (problem && !std::holds_alternative<Status::Unsupported>(status.value)) {
        note = problemNote(*problem);
    }
    // Comes last so that a hold wins over a problem and over the approval note, since
    // RequiresApproval also shows the switch as on. Hidden controls keep what the status gave
    // them. The assignment can also clear a button, when nothing opens the login items.
    if (held && (control == Control::on || control == Control::off)) {
        // The switch shows what the session will do with the entry; the note says why it stays so.
        note = SettingsWording::loginEntryHeld(*held);
        action = opensLoginItems;
    }
}

std::string OpenAtLoginPresentation::title(Action action) {
    switch (action) {
    case Action::openLoginItems:
        return CommonWording::openSystemSettingsTitle();
    case Action::openLoginItemsInSystemPreferences:
        return CommonWording::openSystemPreferencesTitle();
    case Action::moveToInstalledPlace:
        return SettingsWording::moveToInstalledPlaceTitle();
    case Action::showAutostartFolder:
        return SettingsWording::showAutostartFolderTitle();
    case Action::reopen:
        break;
    }
    return SettingsWording::reopenTitle();
}

} // namespace ov::presentation
