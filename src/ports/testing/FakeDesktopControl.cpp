#include "ports/testing/FakeDesktopControl.h"

namespace ov::testing {

void FakeDesktopInputPoster::post(std::vector<DesktopInputEvent> events) {
    const std::lock_guard lock(mutex_);
    posted_.insert(posted_.end(), events.begin(), events.end());
}

void FakeDesktopInputPoster::releaseHeldInput() {
    const std::lock_guard lock(mutex_);
    ++releases_;
}

std::vector<DesktopInputEvent> FakeDesktopInputPoster::posted() const {
    const std::lock_guard lock(mutex_);
    return posted_;
}

int FakeDesktopInputPoster::releases() const {
    const std::lock_guard lock(mutex_);
    return releases_;
}

asio::awaitable<AccessibilityPermission> FakeInputPostingPermission::permission() {
    const std::lock_guard lock(mutex_);
    co_return permission_;
}

asio::awaitable<void> FakeInputPostingPermission::requestPermission() {
    const std::lock_guard lock(mutex_);
    ++requests_;
    co_return;
}

void FakeInputPostingPermission::set(AccessibilityPermission permission) {
    const std::lock_guard lock(mutex_);
    permission_ = permission;
}

int FakeInputPostingPermission::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

asio::awaitable<std::vector<DesktopControlApproval>> FakeDesktopControlApprovalStore::approvals() {
    const std::lock_guard lock(mutex_);
    co_return approvals_;
}

asio::awaitable<void> FakeDesktopControlApprovalStore::setApprovals(std::vector<DesktopControlApproval> approvals) {
    const std::lock_guard lock(mutex_);
    approvals_ = std::move(approvals);
    co_return;
}

std::vector<DesktopControlApproval> FakeDesktopControlApprovalStore::stored() const {
    const std::lock_guard lock(mutex_);
    return approvals_;
}

} // namespace ov::testing
