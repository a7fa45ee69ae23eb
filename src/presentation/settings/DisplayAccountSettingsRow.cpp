/*
 * Works out the title, caption, buttons and line count of the Display account row from one section
 * value. The visit over the status sets the base texts and buttons, then the facts around it may
 * replace the caption, and for a kept account the buttons too. That order matters, because the
 * later step checks whether the visit left any buttons. The old account's row and the line count
 * follow at the end.
 */
#include "presentation/settings/DisplayAccountSettingsRow.h"

#include "core/common/Overloaded.h"
#include "text/CommonWording.h"
#include "text/DisplayAccountWording.h"
#include "text/OnboardingWording.h"
#include "text/SettingsWording.h"
#include "text/StageWording.h"

namespace ov::presentation {

DisplayAccountSettingsRow::DisplayAccountSettingsRow(const DisplayAccountSection& d, SettingsAppStyle settingsApp) {
    using Status = DisplayAccountStatus;
    const bool setUpEnabled = d.isChecked && !d.isBusy;
    // Stopping also needs that no computer is connected and that no old account still waits to be
    // deleted.
    const bool stopEnabled =
        d.isChecked && !d.isBusy && !d.hasComputer && d.canStop && d.oldAccount != OldDisplayAccount::toDelete;
    // Built once for all the branches that offer it. A failed stop changes only the title, not
    // whether the button is enabled.
    const Button stop{Kind::stopUsing,
                      d.stopFailed ? CommonWording::tryAgainTitle() : SettingsWording::stopUsingTitle(), stopEnabled};
    const bool isHere = std::holds_alternative<Status::ThisIsTheDisplayAccount>(d.status.value);
    const bool isNotSetUp = std::holds_alternative<Status::NotSetUp>(d.status.value);

    int titleLines = 1;
    int captionLines = 1;
    std::visit(Overloaded{
                   [&](const Status::NotSetUp& s) {
                       title = SettingsWording::displayAccountOfferTitle();
                       if (s.availability.isAvailable()) {
                           caption = SettingsWording::displayAccountOfferCaption();
                           buttons = {{Kind::setUp, SettingsWording::setUpTitle(), setUpEnabled}};
                       } else {
                           // No buttons are set here, which keeps the override below from
                           // replacing the reason, unless the account was kept. The dereference
                           // relies on a reason being present whenever the role is unavailable.
                           caption = OnboardingWording::displayAccountUnavailable(*s.availability.unavailableReason);
                       }
                   },
                   [&](const Status::Attention& s) {
                       // Neither attention case sets a caption, so the row has one only if a later
                       // step supplies it. The disk encryption button stays enabled even while the
                       // section is busy.
                       if (s.attention == DisplayAccountAttention::diskEncryptionOn) {
                           title = SettingsWording::displayAccountDiskEncryption();
                           buttons = {{Kind::turnOffDiskEncryption,
                                       DisplayAccountWording::turnOffDiskEncryptionTitle(settingsApp), true},
                                      stop};
                       } else {
                           title = SettingsWording::displayAccountBroken();
                           titleLines = 2;
                           buttons = {{Kind::setUpAgain, SettingsWording::setUpAgainTitle(), setUpEnabled}, stop};
                       }
                   },
                   [&](const Status::Ready&) {
                       title = SettingsWording::startsAsDisplay();
                       caption = SettingsWording::displayAccountReadyCaption();
                       captionLines = 2;
                       buttons = {stop};
                   },
                   [&](const Status::ThisIsTheDisplayAccount&) {
                       title = SettingsWording::startsAsDisplay();
                       caption = SettingsWording::displayAccountHereCaption();
                       buttons = {{Kind::logOut, StageWording::logOutAction(), true}};
                   },
               },
               d.status.value);

    // A kept account outranks the other captions, a failed stop included, and leaves stopping as
    // the only action; the title from the visit remains.
    if (d.accountKept && !isHere) {
        caption = SettingsWording::displayAccountKept();
        captionLines = 2;
        buttons = {stop};
    } else if (!isHere && !buttons.empty()) {
        // The first match wins: a failed stop, then the offer's own caption, then a connected
        // computer, then an account that cannot be stopped. The last one waits for isChecked, so
        // canStop has no say before the check is done.
        if (d.stopFailed) {
            caption = SettingsWording::stopFailed();
            captionLines = 1;
        } else if (isNotSetUp) {
            // The offer keeps its own caption.
        } else if (d.hasComputer) {
            caption = SettingsWording::displayAccountBusy();
            captionLines = 1;
        } else if (d.isChecked && !d.canStop) {
            caption = DisplayAccountWording::uncheckedTitle();
            captionLines = 1;
        }
    }

    if (d.oldAccount && !isHere) {
        oldAccount = DisplayAccountRequirementRow::oldAccountRow(*d.oldAccount);
    }
    // A missing caption takes no lines, and the old account's row is not counted. Ready gives 1 +
    // 2 = 3, but 1 + 1 = 2 once a connected computer replaces its caption, which is why the
    // branches above reset captionLines.
    lines = titleLines + (caption ? captionLines : 0);
}

} // namespace ov::presentation
