#include "presentation/settings/OpenAtLoginPresentation.h"

#include "core/common/Overloaded.h"
#include "text/CommonWording.h"
#include "text/SettingsWording.h"

namespace ov::presentation {

namespace {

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

} // namespace

OpenAtLoginPresentation::OpenAtLoginPresentation(const OpenAtLoginStatus& status,
                                                 std::optional<OpenAtLoginProblem> problem) {
    using Status = OpenAtLoginStatus;
    const bool hasProblem = problem.has_value();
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
                       if (hasProblem) {
                           action = Action::openLoginItems;
                       }
                   },
                   [&](const Status::Disabled&) {
                       control = Control::off;
                       if (hasProblem) {
                           action = Action::openLoginItems;
                       }
                   },
                   [&](const Status::RequiresApproval&) {
                       control = Control::on;
                       note = SettingsWording::loginItemNeedsApproval();
                       action = Action::openLoginItems;
                   },
                   [&](const Status::Unsupported&) {
                       control = Control::hidden;
                       note = SettingsWording::loginItemsHelp();
                       action = Action::openLoginItemsInSystemPreferences;
                   },
               },
               status.value);
    if (problem && !std::holds_alternative<Status::Unsupported>(status.value)) {
        note = problemNote(*problem);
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
    case Action::reopen:
        break;
    }
    return SettingsWording::reopenTitle();
}

} // namespace ov::presentation
