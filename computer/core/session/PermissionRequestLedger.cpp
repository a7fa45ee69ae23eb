/*
 * Settles the outstanding permission requests in one pass, dropping the answered ones and
 * returning those to withdraw.
 */
#include "computer/core/session/PermissionRequestLedger.h"

#include "core/common/StoredForm.h"

namespace ov {

OV_DEFINE_STORED_ENUM(SecureScreenGrant)

std::set<InstallationID> PermissionRequestLedger::withdrawals(const std::set<InstallationID>& switchedOn,
                                                              const std::set<InstallationID>& unanswered) {
    std::set<InstallationID> withdrawn;
    for (auto it = outstanding_.begin(); it != outstanding_.end();) {
        // Tested first, so a request both answered and switched off is forgotten without being
        // returned as withdrawn.
        if (!unanswered.contains(*it)) {
            it = outstanding_.erase(it); // answered
        } else if (!switchedOn.contains(*it)) {
            withdrawn.insert(*it);
            it = outstanding_.erase(it);
        } else {
            ++it;
        }
    }
    return withdrawn;
}

} // namespace ov
