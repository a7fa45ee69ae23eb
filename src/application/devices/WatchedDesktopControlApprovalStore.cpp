#include "application/devices/WatchedDesktopControlApprovalStore.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <utility>

namespace ov {

WatchedDesktopControlApprovalStore::WatchedDesktopControlApprovalStore(std::shared_ptr<DesktopControlApprovalStore> stored)
    : stored_(std::move(stored)) {}

void WatchedDesktopControlApprovalStore::start(const asio::any_io_executor& executor) {
    asio::co_spawn(
        executor,
        [self = shared_from_this()]() -> asio::awaitable<void> { co_await self->approvals(); },
        asio::detached);
}

asio::awaitable<std::vector<DesktopControlApproval>> WatchedDesktopControlApprovalStore::approvals() {
    auto approvals = co_await stored_->approvals();
    approved_.publish(approvals);
    co_return approvals;
}

asio::awaitable<void> WatchedDesktopControlApprovalStore::setApprovals(std::vector<DesktopControlApproval> approvals) {
    co_await stored_->setApprovals(std::move(approvals));
    // Read again rather than taken as written: a write that failed leaves the stored list as it was.
    co_await this->approvals();
}

} // namespace ov
