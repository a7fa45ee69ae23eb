#pragma once

#include "ports/identity/ConnectionIdentity.h"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace ov {

/// One computer the user allowed to control this machine's desktop, known by the identity key it
/// proved over a sealed connection.
struct DesktopControlApproval {
    PeerIdentityKey computerKey;
    std::string name;

    friend bool operator==(const DesktopControlApproval&, const DesktopControlApproval&) = default;
};

/// The computers allowed to control this machine's desktop, kept as file-sharing approvals are.
class DesktopControlApprovalStore {
public:
    virtual ~DesktopControlApprovalStore() = default;
    /// In stored order; empty when none is stored or the stored list cannot be read.
    virtual asio::awaitable<std::vector<DesktopControlApproval>> approvals() = 0;
    /// Replaces the whole list.
    virtual asio::awaitable<void> setApprovals(std::vector<DesktopControlApproval> approvals) = 0;
};

} // namespace ov
