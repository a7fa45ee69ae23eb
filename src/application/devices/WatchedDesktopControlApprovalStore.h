#pragma once

#include "application/services/StateBroadcast.h"
#include "ports/input/DesktopControlApprovalStore.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <vector>

namespace ov {

/// The store of desktop-control approvals as every part of the program reaches it, saying what it
/// holds: each list read from the store it wraps, or written through it, is published, so that
/// who comes first knows from the start of the run which computers the person approved for
/// control, and forgets an approval as soon as the person does (the hub, the settings and a reset
/// of every setting all write through here).
class WatchedDesktopControlApprovalStore final : public DesktopControlApprovalStore,
                                                 public std::enable_shared_from_this<WatchedDesktopControlApprovalStore> {
public:
    explicit WatchedDesktopControlApprovalStore(std::shared_ptr<DesktopControlApprovalStore> stored);

    /// Reads the stored list once on `executor`, so that the approvals published start with it.
    void start(const asio::any_io_executor& executor);

    asio::awaitable<std::vector<DesktopControlApproval>> approvals() override;
    asio::awaitable<void> setApprovals(std::vector<DesktopControlApproval> approvals) override;

    /// The approvals as last read or written: empty until the stored list is read.
    StateBroadcast<std::vector<DesktopControlApproval>>& approvedComputers() noexcept { return approved_; }

private:
    std::shared_ptr<DesktopControlApprovalStore> stored_;
    StateBroadcast<std::vector<DesktopControlApproval>> approved_{std::vector<DesktopControlApproval>{}};
};

} // namespace ov
