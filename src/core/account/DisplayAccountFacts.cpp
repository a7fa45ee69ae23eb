/*
 * Derives decisions from one snapshot of the machine's state. Ownership of an existing account is
 * settled first and then feeds the list of blockers, which is built in a fixed order. Facts that
 * could not be read become a blocker of their own instead of counting as harmless. The hash at the
 * end serves containers keyed by whole snapshots.
 */
#include "core/account/DisplayAccountFacts.h"

#include "core/common/HashCombine.h"

namespace ov {

std::string ApplicationPlacement::bundleName() const {
    std::string_view trimmed = path;
    // The size limit leaves a lone "/" standing, which then yields an empty name;
    // "/Applications/A.app/" yields "A.app".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    const auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

DisplayAccountOwnership displayAccountOwnership(const DisplayAccountFacts& facts) noexcept {
    // The record's id must be present before the comparison, because two absent ids would compare
    // equal and claim a stranger's account.
    if (facts.record && facts.record->account.generatedUID && facts.accountByName &&
        facts.accountByName->generatedUID == facts.record->account.generatedUID) {
        return DisplayAccountOwnership::ours;
    }
    if (facts.accountByName) {
        return DisplayAccountOwnership::foreign;
    }
    // An unknown count falls through to none, so callers need to check accountsAreKnown() first.
    if (facts.accountsWithFullName && *facts.accountsWithFullName > 0) {
        return DisplayAccountOwnership::foreign;
    }
    return DisplayAccountOwnership::none;
}

std::vector<DisplayAccountBlocker> DisplayAccountBlockers::of(const DisplayAccountFacts& facts) {
    std::vector<DisplayAccountBlocker> blockers;
    if (facts.recordProblem == DisplayAccountRecordProblem::unreadable) {
        blockers.push_back(DisplayAccountBlocker::recordUnreadable);
    } else if (facts.recordProblem == DisplayAccountRecordProblem::untrusted) {
        blockers.push_back(DisplayAccountBlocker::recordUntrusted);
    }
    if (!facts.diskEncryptionOn || !facts.accountsAreKnown()) {
        blockers.push_back(DisplayAccountBlocker::unreadable);
    }
    // An unknown state does not equal true, so it adds just the unreadable blocker above.
    if (facts.diskEncryptionOn == true) {
        blockers.push_back(DisplayAccountBlocker::diskEncryptionOn);
    }
    if (facts.accountsAreKnown()) {
        switch (displayAccountOwnership(facts)) {
        case DisplayAccountOwnership::ours: blockers.push_back(DisplayAccountBlocker::oldAccount); break;
        case DisplayAccountOwnership::foreign: blockers.push_back(DisplayAccountBlocker::nameTaken); break;
        case DisplayAccountOwnership::none: break;
        }
    }
    if (!facts.application.isInInstalledPlace && !facts.application.isInOwnFolder) {
        blockers.push_back(DisplayAccountBlocker::notInInstalledPlace);
    }
    return blockers;
}

} // namespace ov

// Leaves out some fields that equality compares, such as recordProblem. Equal snapshots still hash
// alike, and differing ones may merely collide; a field added here must also take part in
// operator==.
std::size_t std::hash<ov::DisplayAccountFacts>::operator()(const ov::DisplayAccountFacts& f) const noexcept {
    std::size_t seed = ov::hashValues(f.diskEncryptionOn, f.autoLoginDisallowedByManagement, f.accountsWithFullName,
                                      f.record, f.autoLoginUser, f.kcpasswordExists, f.bluetoothKeyboard,
                                      f.bluetoothPointing, f.application.path, f.originalApplicationPathTaken,
                                      f.systemVersion, f.systemBuild, f.currentUser.shortName, f.currentUser.uid);
    // The has_value flag keeps a missing account apart from one whose uid is 0.
    ov::hashCombine(seed, ov::hashValues(static_cast<int>(f.powerFailureRestart), static_cast<int>(f.firewall),
                                         static_cast<int>(f.screenSharing), f.accountByName.has_value(),
                                         f.accountByName ? f.accountByName->uid : 0));
    return seed;
}
