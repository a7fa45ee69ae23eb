/*
 * Works out which account the process is in, reduces the gathered facts to one status, and tells
 * which changes a set-up involves and which are already made. The result of classify() is what
 * assess() looks at first; after that, assess() goes by the record held in the facts. The list
 * built by of() can be handed to applied(), which filters it by the last batch step begun. The
 * functions keep no state between calls.
 */
#include "core/account/DisplayAccountStatus.h"

namespace ov {

DisplayAccountEnvironment DisplayAccountEnvironment::classify(const std::optional<DisplayAccountRecord>& record,
                                                              std::int64_t currentUID, std::string_view currentShortName) {
    if (record && record->account.uid == currentUID && record->account.shortName == currentShortName) {
        return {InDisplayAccount{*record}};
    }
    return {Ordinary{record}};
}

std::optional<DisplayAccountRecord> DisplayAccountEnvironment::record() const {
    if (const auto* inside = std::get_if<InDisplayAccount>(&value)) {
        return inside->record;
    }
    return std::get<Ordinary>(value).record;
}

DisplayAccountStatus DisplayAccountStatus::assess(const DisplayAccountEnvironment& environment,
                                                  const DisplayAccountFacts& facts) {
    if (environment.isDisplayAccount()) {
        return {ThisIsTheDisplayAccount{}};
    }
    if (!facts.record) {
        return {NotSetUp{DisplayAccountAvailability::assess(facts)}};
    }
    // The first match wins, so the order sets the priority: a lost account hides an encryption
    // problem, which in turn hides a changed login. The login check below also needs the record
    // that was tested for above.
    if (displayAccountOwnership(facts) != DisplayAccountOwnership::ours) {
        return {Attention{DisplayAccountAttention::accountMissing}};
    }
    if (facts.diskEncryptionOn == true) {
        return {Attention{DisplayAccountAttention::diskEncryptionOn}};
    }
    if (facts.autoLoginUser != facts.record->account.shortName) {
        return {Attention{DisplayAccountAttention::automaticLoginChanged}};
    }
    return {Ready{}};
}

std::vector<DisplayAccountChange> DisplayAccountChanges::of(const DisplayAccountFacts& facts) {
    std::vector<DisplayAccountChange> changes{DisplayAccountChange::account};
    if (facts.powerFailureRestart == PowerFailureRestart::off) {
        changes.push_back(DisplayAccountChange::powerFailureRestart);
    }
    // A key that was not set counts too, because opensAssistant() is true for an absent value.
    if (facts.bluetoothKeyboard.opensAssistant() || facts.bluetoothPointing.opensAssistant()) {
        changes.push_back(DisplayAccountChange::keyboardSetup);
    }
    changes.push_back(DisplayAccountChange::applicationFolder);
    changes.push_back(DisplayAccountChange::logOut);
    if (facts.systemVersion.major >= 15) {
        changes.push_back(DisplayAccountChange::localNetworkQuestion);
    }
    return changes;
}

bool DisplayAccountSetUpProgress::hasApplied(DisplayAccountChange change) const noexcept {
    switch (change) {
    // Strictly greater, since a step that has begun may not have finished: at startedStep 9,
    // account (9 > 7) and powerFailureRestart (9 > 8) count, but keyboardSetup (9 > 9) does not.
    case DisplayAccountChange::account: return startedStep > 7;
    case DisplayAccountChange::powerFailureRestart: return startedStep > 8;
    case DisplayAccountChange::keyboardSetup: return startedStep > 9;
    case DisplayAccountChange::applicationFolder: return startedStep > 10;
    case DisplayAccountChange::logOut:
    case DisplayAccountChange::localNetworkQuestion: return false;
    }
    return false;
}

std::set<DisplayAccountChange> DisplayAccountSetUpProgress::applied(std::span<const DisplayAccountChange> changes) const {
    std::set<DisplayAccountChange> result;
    // A change missing from the given list stays out whatever the step, and duplicates collapse in
    // the set.
    for (const auto change : changes) {
        if (hasApplied(change)) {
            result.insert(change);
        }
    }
    return result;
}

} // namespace ov
