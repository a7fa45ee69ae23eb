#pragma once

#include "ports/store/PeerRecord.h"

#include <asio/awaitable.hpp>

#include <vector>

namespace ov {

/// The computers allowed to use this display's file sharing.
class FilesApprovalStore {
public:
    virtual ~FilesApprovalStore() = default;

    /// In stored order; empty when none is stored or the stored list cannot be read.
    virtual asio::awaitable<std::vector<FilesApproval>> approvals() = 0;
    /// Replaces the whole list, kept in the order given, duplicates and all.
    virtual asio::awaitable<void> setApprovals(std::vector<FilesApproval> approvals) = 0;
};

} // namespace ov
