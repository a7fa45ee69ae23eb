/*
 * Compares each snapshot's windows with what was last noted per computer and raises that
 * computer's sequence number when its toast has to start afresh.
 */
#include "application/stage/StageToastLedger.h"

#include <set>

namespace ov {

void StageToastLedger::record(const std::vector<StageWindow>& windows) {
    std::set<InstallationID> seen;
    for (const auto& window : windows) {
        const InstallationID computer = window.computer.installationID;
        seen.insert(computer);
        Entry& entry = entries_[computer];
        // Must be read before entry.phase is overwritten below. Toast A seen twice while connected
        // keeps sequence 1; if the phase turns to lost and the computer then connects with A
        // again, it becomes 2.
        const bool returnsConnected = window.phase.kind == StagePhase::Kind::connected &&
                                      !(entry.phase && entry.phase->kind == StagePhase::Kind::connected);
        const bool fresh = window.toast && (!entry.toast || *entry.toast != *window.toast || returnsConnected);
        if (fresh) {
            ++entry.sequence;
        }
        entry.toast = window.toast;
        entry.phase = window.phase;
    }
    // Clearing toast and phase makes the same toast fresh when the computer returns; the kept
    // sequence stops a number from being used twice.
    for (auto& [computer, entry] : entries_) {
        if (!seen.contains(computer)) {
            entry.toast.reset();
            entry.phase.reset();
        }
    }
}

std::int64_t StageToastLedger::sequence(InstallationID computer) const {
    const auto found = entries_.find(computer);
    return found == entries_.end() ? 0 : found->second.sequence;
}

// record() changes the stored state, so a second call with unchanged windows returns nothing.
std::vector<StageToast> StageToastLedger::freshToasts(const std::vector<StageWindow>& windows) {
    std::vector<std::int64_t> before;
    before.reserve(windows.size());
    for (const auto& window : windows) {
        before.push_back(sequence(window.computer.installationID));
    }
    record(windows);
    std::vector<StageToast> fresh;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (windows[index].toast && sequence(windows[index].computer.installationID) != before[index]) {
            fresh.push_back(*windows[index].toast);
        }
    }
    return fresh;
}

} // namespace ov
