#pragma once

#include "core/logging/LogSink.h"
#include "ports/identity/ConnectionIdentity.h"
#include "platform/store/PreferencesDomain.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// One computer the user approved for something (file sharing, desktop control).
struct StoredComputerApproval {
    PeerIdentityKey computerKey;
    std::string name;
};

/// A list of approved computers as the defaults keep it: one array under `key` of
/// {"publicKey": Base64 of the 32 key bytes, "name": text}. `what` names the list in log lines
/// ("The <what> could not be read"). An entry whose key is not 32 bytes of strict Base64 is left
/// out and the count left out is logged; a list that cannot be read approves nobody.
std::vector<StoredComputerApproval> readComputerApprovals(const PreferencesDomain& domain, const std::string& key,
                                                          std::string_view what, LogSink& log);
void writeComputerApprovals(PreferencesDomain& domain, const std::string& key, std::string_view what,
                            const std::vector<StoredComputerApproval>& approvals, LogSink& log);

/// The same list in a port's own approval type (any type with `computerKey` and `name`).
template <class Approval>
std::vector<Approval> readComputerApprovalsAs(const PreferencesDomain& domain, const std::string& key,
                                              std::string_view what, LogSink& log) {
    std::vector<Approval> approvals;
    for (auto& kept : readComputerApprovals(domain, key, what, log)) {
        approvals.push_back(Approval{std::move(kept.computerKey), std::move(kept.name)});
    }
    return approvals;
}

template <class Approval>
void writeComputerApprovalsFrom(PreferencesDomain& domain, const std::string& key, std::string_view what,
                                const std::vector<Approval>& approvals, LogSink& log) {
    std::vector<StoredComputerApproval> kept;
    kept.reserve(approvals.size());
    for (const auto& approval : approvals) {
        kept.push_back(StoredComputerApproval{approval.computerKey, approval.name});
    }
    writeComputerApprovals(domain, key, what, kept, log);
}

} // namespace ov
