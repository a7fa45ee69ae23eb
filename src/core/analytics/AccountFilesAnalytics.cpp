/*
 * Maps the results of Display account changes, the screen lock reading and raw transfer counts to
 * the closed sets of cases that analytics reports. Both failure mappers take the same failure type
 * but keep different detail: set-up gives each failure its own case, while stopping folds four of
 * them into one. The transfer counts go through the shared bucket makers, so no exact number is
 * kept in the summary. Nothing here holds state, so the functions can be called in any order.
 */
#include "core/analytics/AccountFilesAnalytics.h"

#include "core/account/DisplayAccountStatus.h"
#include "core/common/StoredForm.h"

namespace ov {

// Never returns `done`, so a caller reports success by setting that case itself.
DisplayAccountSetUpOutcome displayAccountSetUpOutcome(DisplayAccountChangeFailure failure) noexcept {
    switch (failure) {
    case DisplayAccountChangeFailure::cancelled:
        return DisplayAccountSetUpOutcome::cancelled;
    case DisplayAccountChangeFailure::autoLoginRefused:
        return DisplayAccountSetUpOutcome::notAllowed;
    case DisplayAccountChangeFailure::failedAndUndone:
        return DisplayAccountSetUpOutcome::failedUndone;
    case DisplayAccountChangeFailure::failedPartly:
        return DisplayAccountSetUpOutcome::failedPartly;
    case DisplayAccountChangeFailure::accountKept:
        return DisplayAccountSetUpOutcome::accountKept;
    case DisplayAccountChangeFailure::damaged:
        return DisplayAccountSetUpOutcome::damaged;
    }
    // Reached only by a value outside the named cases; with no default label, a compiler can warn
    // when a new failure is not handled above.
    return DisplayAccountSetUpOutcome::damaged;
}

DisplayAccountStopOutcome displayAccountStopOutcome(DisplayAccountChangeFailure failure) noexcept {
    switch (failure) {
    case DisplayAccountChangeFailure::cancelled:
        return DisplayAccountStopOutcome::cancelled;
    case DisplayAccountChangeFailure::accountKept:
        return DisplayAccountStopOutcome::accountKept;
    // These four concern details the stop report does not tell apart, so they share one case.
    case DisplayAccountChangeFailure::autoLoginRefused:
    case DisplayAccountChangeFailure::failedAndUndone:
    case DisplayAccountChangeFailure::failedPartly:
    case DisplayAccountChangeFailure::damaged:
        return DisplayAccountStopOutcome::failed;
    }
    return DisplayAccountStopOutcome::failed;
}

ScreenLockState screenLockState(std::optional<bool> isOff) noexcept {
    if (!isOff) {
        return ScreenLockState::unknown;
    }
    // The flag says "off", so true means the lock is off, not on.
    return *isOff ? ScreenLockState::off : ScreenLockState::on;
}

FilesTransferSummary FilesTransferSummary::of(std::int64_t downloads, std::int64_t uploads, std::int64_t failures,
                                              LinkKind link, std::int64_t yieldedWindows,
                                              std::int64_t windowsWithContent) noexcept {
    // The values follow the field order of the struct; the first three share one type, so swapping
    // them would still compile. For example 0 downloads, 11 uploads and 1000 failures give `none`,
    // `upToHundred` and `upToThousand`.
    return {frameCountBucket(downloads), frameCountBucket(uploads), frameCountBucket(failures), link,
            yieldedShareBucket(yieldedWindows, windowsWithContent)};
}

OV_DEFINE_STORED_ENUM(DisplayAccountSetUpOutcome)
OV_DEFINE_STORED_ENUM(DisplayAccountStopOutcome)
OV_DEFINE_STORED_ENUM(DisplayAccountLogOutOrigin)
OV_DEFINE_STORED_ENUM(ScreenLockState)
OV_DEFINE_STORED_ENUM(FilesAskTrigger)
OV_DEFINE_STORED_ENUM(FilesAccessAnswer)
OV_DEFINE_STORED_ENUM(MobileFilesFolderAction)
OV_DEFINE_STORED_ENUM(FileTransferDirection)
OV_DEFINE_STORED_ENUM(TransfersWindowTrigger)

} // namespace ov
